// SPDX-License-Identifier: MIT
// Key symbols and the characters they type, from libxkbcommon: the same for X11 and
// Wayland, whatever the layout.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/common/KeyNotation.h"

namespace desktop::keys {

using Keysym = std::uint32_t;

// The key symbol that types `c`: its usual one, or the Unicode keysym.
Keysym keysymOf(char32_t c);
// The character a key symbol types, 0 for none. Keypad keys count as none: in some
// programs they send other things than their character.
char32_t characterOf(Keysym ks);
// The key symbol of a named key of the notation, 0 for none.
Keysym namedKeysym(platform::NamedKey key);
// Caps Lock, Num Lock and the other keys that lock a modifier or a group.
bool isLockKeysym(Keysym ks);
// The symbols a lent key code holds for `ks`: a letter gets both cases, so that Caps
// Lock and Shift act on it as on any letter.
std::vector<Keysym> symbolsToLend(Keysym ks);
// The symbols of `syms` as key codes would be lent them: a letter's cases on one key
// code, and with a Shift key (`shift`) two symbols without case on one key code's two
// levels, so that a text lends as few key codes as it can. With `anyPairs` (no Caps Lock
// in force or typed, which would turn a letter beside another symbol to its capital)
// any two symbols share a key code.
std::vector<std::vector<Keysym>> lendingGroups(const std::vector<Keysym>& syms, bool shift, bool anyPairs = false);

}  // namespace desktop::keys

// SPDX-License-Identifier: MIT
// Keymaps made for the text at hand: the virtual keyboard carries one key for each key
// symbol the strokes need, so that any character types on any layout the user has,
// with no key of the user's own keyboard changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/common/KeyNotation.h"

namespace desktop {

// One stroke on a keymap: the key (an xkb key code; the wire takes it less 8) and the
// modifier mask held for it, Shift included where the symbol is on the key's second level.
struct VirtualPress {
    std::uint32_t keycode;
    std::uint32_t mods;
};

// A keymap and the strokes typed with it, in order.
struct VirtualBatch {
    std::string keymap;  // xkb keymap text
    std::vector<VirtualPress> presses;
};

// Modifier masks and keys, the same on every keymap made here.
inline constexpr std::uint32_t modShift = 1u << 0, modControl = 1u << 2, modAlt = 1u << 3;
inline constexpr std::uint32_t shiftKeycode = 9, controlKeycode = 10, altKeycode = 11;
// A stroke's modifiers (platform::keyShift, ...) as a mask of the above.
std::uint32_t modifierMask(std::uint8_t mods);
// X clients under XWayland read key codes up to 255 only. GTK 3 looks a key symbol up
// among the key codes below a keymap's highest one, so a key after the last symbol's
// holds none: the highest key code is never one that types.
inline constexpr std::uint32_t firstSymbolKeycode = 12, lastSymbolKeycode = 254, lastKeycode = 255;

// The strokes cut into batches, each with a keymap that holds every symbol its strokes
// need; a new batch starts where the next symbol would not fit. Nothing, with why,
// when a stroke has no key symbol.
std::optional<std::vector<VirtualBatch>> planKeymaps(const std::vector<platform::KeyStroke>& strokes,
                                                     std::string* why = nullptr);

}  // namespace desktop

// SPDX-License-Identifier: MIT
// What to type for key strokes, independent of any keyboard map: for each stroke one key
// symbol and the modifiers the stroke itself holds. Each back end finds (or makes) the
// key and level that give the symbol on its own keyboard.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/common/KeyNotation.h"
#include "platform/desktop/keys/KeySymbols.h"

namespace desktop::keys {

struct PlannedKey {
    // The key symbol to type: the character's plain one, which is what programs read.
    Keysym keysym = 0;
    // The character to type; 0 for a named key.
    char32_t ch = 0;
    // platform::keyShift, keyCtrl, keyAlt: held for this key. Shift on a letter is its
    // capital instead, whatever Caps Lock says.
    std::uint8_t mods = 0;
    bool operator==(const PlannedKey&) const = default;
};

PlannedKey planKey(const platform::KeyStroke& stroke);
std::vector<PlannedKey> planKeys(const std::vector<platform::KeyStroke>& strokes);

}  // namespace desktop::keys

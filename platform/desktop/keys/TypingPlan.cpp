// SPDX-License-Identifier: MIT
#include "platform/desktop/keys/TypingPlan.h"

#include <xkbcommon/xkbcommon.h>

namespace desktop::keys {

// Turns a stroke into the key symbol to type, its character and the modifiers still to hold;
// planKeys() does so for a whole list, one result per stroke in the same order.
PlannedKey planKey(const platform::KeyStroke& s)
{
    if (s.key != platform::NamedKey::Character)
        return {namedKeysym(s.key), 0, s.mods};
    std::uint8_t mods = s.mods;
    char32_t ch = s.ch;
    Keysym ks = keysymOf(ch);
    if (mods & platform::keyShift) {
        const Keysym upper = xkb_keysym_to_upper(ks);
        // Shift with a becomes A and drops Shift; Shift with 1 stays as it is, since 1 has no
        // capital.
        if (upper != xkb_keysym_to_lower(ks) && characterOf(upper)) {
            ks = upper;
            ch = characterOf(upper);
            mods &= static_cast<std::uint8_t>(~platform::keyShift);
        }
    }
    return {ks, ch, mods};
}

std::vector<PlannedKey> planKeys(const std::vector<platform::KeyStroke>& strokes)
{
    std::vector<PlannedKey> out;
    out.reserve(strokes.size());
    for (const auto& s : strokes)
        out.push_back(planKey(s));
    return out;
}

}  // namespace desktop::keys

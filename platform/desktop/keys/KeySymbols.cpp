// SPDX-License-Identifier: MIT
#include "platform/desktop/keys/KeySymbols.h"

#include <algorithm>
#include <cstdint>

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

namespace desktop::keys {

// Translates between characters, named keys and key symbols through libxkbcommon, without state
// and without a keyboard map. Where no symbol or character fits, the lookups return 0, so callers
// must test for it before they look for a key.
Keysym keysymOf(char32_t c) { return xkb_utf32_to_keysym(static_cast<std::uint32_t>(c)); }

char32_t characterOf(Keysym ks)
{
    if (ks >= XKB_KEY_KP_Space && ks <= XKB_KEY_KP_Equal)
        return 0;
    const char32_t c = xkb_keysym_to_utf32(ks);
    // Control characters count as none: the symbol of Return converts to 0x0D, which is below
    // 0x20, so it is matched by symbol and not as text.
    return c < 0x20 || c == 0x7F ? 0 : c;
}

Keysym namedKeysym(platform::NamedKey key)
{
    using platform::NamedKey;
    // Relies on F1 to F16 being consecutive in both enumerations: F3 is two after F1 in the
    // notation, so it gives XKB_KEY_F1 + 2.
    if (key >= NamedKey::F1 && key <= NamedKey::F16)
        return XKB_KEY_F1 + static_cast<Keysym>(static_cast<int>(key) - static_cast<int>(NamedKey::F1));
    switch (key) {
    case NamedKey::Backspace: return XKB_KEY_BackSpace;
    case NamedKey::Break: return XKB_KEY_Break;
    case NamedKey::CapsLock: return XKB_KEY_Caps_Lock;
    case NamedKey::Clear: return XKB_KEY_Clear;
    case NamedKey::Delete: return XKB_KEY_Delete;
    case NamedKey::Down: return XKB_KEY_Down;
    case NamedKey::End: return XKB_KEY_End;
    case NamedKey::Enter: return XKB_KEY_Return;
    case NamedKey::Escape: return XKB_KEY_Escape;
    case NamedKey::Help: return XKB_KEY_Help;
    case NamedKey::Home: return XKB_KEY_Home;
    case NamedKey::Insert: return XKB_KEY_Insert;
    case NamedKey::Left: return XKB_KEY_Left;
    case NamedKey::NumLock: return XKB_KEY_Num_Lock;
    case NamedKey::PageDown: return XKB_KEY_Next;
    case NamedKey::PageUp: return XKB_KEY_Prior;
    case NamedKey::PrintScreen: return XKB_KEY_Print;
    case NamedKey::Right: return XKB_KEY_Right;
    case NamedKey::ScrollLock: return XKB_KEY_Scroll_Lock;
    case NamedKey::Tab: return XKB_KEY_Tab;
    case NamedKey::Up: return XKB_KEY_Up;
    case NamedKey::Add: return XKB_KEY_KP_Add;
    case NamedKey::Subtract: return XKB_KEY_KP_Subtract;
    case NamedKey::Multiply: return XKB_KEY_KP_Multiply;
    case NamedKey::Divide: return XKB_KEY_KP_Divide;
    default: return 0;
    }
}

bool isLockKeysym(Keysym ks)
{
    switch (ks) {
    case XKB_KEY_Caps_Lock:
    case XKB_KEY_Shift_Lock:
    case XKB_KEY_Num_Lock:
    case XKB_KEY_Scroll_Lock:
    case XKB_KEY_ISO_Lock:
    case XKB_KEY_ISO_Level3_Lock:
    case XKB_KEY_ISO_Level5_Lock:
    case XKB_KEY_ISO_Group_Lock: return true;
    default: return false;
    }
}

std::vector<Keysym> symbolsToLend(Keysym ks)
{
    const Keysym lower = xkb_keysym_to_lower(ks), upper = xkb_keysym_to_upper(ks);
    // Both a and A give {a, A}, lower case first for the unshifted level; 1 has no case and gives
    // {1}.
    return lower != upper ? std::vector<Keysym>{lower, upper} : std::vector<Keysym>{ks};
}

std::vector<std::vector<Keysym>> lendingGroups(const std::vector<Keysym>& syms, bool shift, bool anyPairs)
{
    std::vector<std::vector<Keysym>> groups;
    std::size_t open = SIZE_MAX;  // the group with a level free for a symbol without case
    for (Keysym ks : syms) {
        if (std::any_of(groups.begin(), groups.end(),
                        [&](const auto& g) { return std::find(g.begin(), g.end(), ks) != g.end(); }))
            continue;
        if (anyPairs && shift) {
            if (!groups.empty() && groups.back().size() == 1)
                groups.back().push_back(ks);
            else
                groups.push_back({ks});
            continue;
        }
        std::vector<Keysym> own = shift ? symbolsToLend(ks) : std::vector<Keysym>{ks};
        if (own.size() == 1 && open != SIZE_MAX) {
            groups[open].push_back(ks);
            open = SIZE_MAX;
        } else {
            if (shift && own.size() == 1)
                open = groups.size();
            groups.push_back(std::move(own));
        }
    }
    // A letter alone on a key code is given its other case by the server: lent so.
    if (anyPairs && shift && !groups.empty() && groups.back().size() == 1)
        groups.back() = symbolsToLend(groups.back().front());
    return groups;
}

}  // namespace desktop::keys

// SPDX-License-Identifier: MIT
// The user's keyboard layout as the portal's keys need it: the desktop finds a key for
// a key symbol itself, but not always its level (GNOME types "Z" as "z"), so the level's
// modifier keys are pressed explicitly, as the layout has them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/desktop/keys/TypingPlan.h"

namespace desktop {

namespace keys {
class XDisplay;
}

struct PortalKey {
    std::uint32_t keysym = 0;
    std::vector<std::uint32_t> held;  // modifier key symbols held around it, in press order
    // Where the desktop may type the symbol: it may pick another key than ours, holding
    // that key's level modifiers until its release. Unknown without a layout.
    struct Anywhere {
        std::vector<unsigned> keycodes;   // every key that has the symbol
        std::vector<std::uint32_t> held;  // the modifier key symbols of their levels
        bool operator==(const Anywhere&) const = default;
    };
    std::optional<Anywhere> anywhere;
    bool operator==(const PortalKey&) const = default;
};

// The planned keys on the layout in force now, one for one; nothing for a key the layout
// has none for.
using PortalLayout = std::function<std::vector<std::optional<PortalKey>>(const std::vector<keys::PlannedKey>&)>;

// The compositor's layout as XWayland holds it (its XKB map is the seat's keymap);
// null when there is no X display to read it from.
PortalLayout layoutOf(const std::shared_ptr<keys::XDisplay>& display);

// Without a layout: the stroke's own modifiers, and Shift for a capital letter.
std::optional<PortalKey> withoutLayout(const keys::PlannedKey& key);
std::vector<std::optional<PortalKey>> withoutLayout(const std::vector<keys::PlannedKey>& planned);

}  // namespace desktop

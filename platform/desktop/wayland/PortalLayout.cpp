// SPDX-License-Identifier: MIT
#include "platform/desktop/wayland/PortalLayout.h"

#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/desktop/keys/XDisplay.h"
#include "platform/desktop/keys/XKeymap.h"

namespace desktop {

PortalLayout layoutOf(const std::shared_ptr<keys::XDisplay>& display)
{
    if (!display || !display->connected())
        return {};
    auto map = std::make_shared<keys::XKeymap>(*display, nullptr);
    return [display, map](const std::vector<keys::PlannedKey>& planned) {
        // Read afresh for every text: the user may have switched layouts since the last.
        if (!map->load())
            return withoutLayout(planned);
        map->loadState();
        std::vector<std::optional<PortalKey>> out;
        for (const keys::PlannedKey& key : planned) {
            const auto press = map->find(key);
            if (!press) {
                out.emplace_back();
                continue;
            }
            auto keysyms = [&](unsigned mods) {
                std::vector<std::uint32_t> syms;
                for (int bit = 0; bit < 8; ++bit)
                    if (mods & (1u << bit))
                        if (const unsigned kc = map->modifierKey(bit))
                            syms.push_back(map->keysymOf(kc));
                return syms;
            };
            const keys::XKeymap::Carriers carriers = map->carriersOf(key.keysym);
            out.push_back(PortalKey{key.keysym, keysyms(press->mods | map->modifierMask(key.mods)),
                                    PortalKey::Anywhere{carriers.keycodes, keysyms(carriers.mods)}});
        }
        return out;
    };
}

std::vector<std::optional<PortalKey>> withoutLayout(const std::vector<keys::PlannedKey>& planned)
{
    std::vector<std::optional<PortalKey>> out;
    out.reserve(planned.size());
    for (const keys::PlannedKey& key : planned)
        out.push_back(withoutLayout(key));
    return out;
}

std::optional<PortalKey> withoutLayout(const keys::PlannedKey& key)
{
    PortalKey out{key.keysym, {}, std::nullopt};
    if ((key.mods & platform::keyShift) ||
        (xkb_keysym_to_upper(key.keysym) == key.keysym && xkb_keysym_to_lower(key.keysym) != key.keysym))
        out.held.push_back(XK_Shift_L);
    if (key.mods & platform::keyCtrl)
        out.held.push_back(XK_Control_L);
    if (key.mods & platform::keyAlt)
        out.held.push_back(XK_Alt_L);
    return out;
}

}  // namespace desktop

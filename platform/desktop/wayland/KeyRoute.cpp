// SPDX-License-Identifier: MIT
#include "platform/desktop/wayland/KeyRoute.h"

#include <cstdlib>

#include "platform/desktop/wayland/PortalKeys.h"
#include "platform/desktop/wayland/WaylandKeys.h"

namespace desktop {

// Picks the Wayland way to type and puts the result into words. The virtual keyboard is tried
// before the portal, and the first that connects is moved into the route; if neither does, the
// route carries both reasons. describeKeyRoute builds its sentence from a chosen sender or such a
// reason, together with the state of the X11 sender.
WaylandRoute chooseWaylandKeys(const std::shared_ptr<keys::XDisplay>& display)
{
    WaylandRoute route;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!wayland || !*wayland)
        return route;
    auto virtualKeyboard = std::make_unique<WaylandKeys>();
    if (virtualKeyboard->connected()) {
        route.sender = std::move(virtualKeyboard);
        return route;
    }
    // Made only once the virtual keyboard has failed, as its constructor waits on D-Bus calls.
    auto portal = std::make_unique<PortalKeys>(layoutOf(display));
    if (portal->connected()) {
        route.sender = std::move(portal);
        return route;
    }
    route.why = virtualKeyboard->whyNot() + ", and " + portal->whyNot();
    return route;
}

std::string describeKeyRoute(const KeySender* chosen, const std::string& whyNoWayland, const KeySender& x11)
{
    if (chosen && x11.connected())
        return std::string("Keys are typed through the ") + chosen->name() + ", and into X programs through " +
               x11.name() + " on XWayland.";
    if (chosen)
        return std::string("Keys are typed through the ") + chosen->name() + ".";
    // An empty reason is what chooseWaylandKeys leaves when WAYLAND_DISPLAY is unset, so X11 alone
    // decides here.
    if (whyNoWayland.empty())
        return x11.connected() ? std::string("Keys are typed through ") + x11.name() + "."
                               : "Keys are not sent: " + x11.whyNot() + ".";
    if (x11.connected())
        return "Keys reach X programs only (" + std::string(x11.name()) + " on XWayland): " + whyNoWayland + ".";
    return "Keys are not sent: " + whyNoWayland + ", and " + x11.whyNot() + ".";
}

}  // namespace desktop

// SPDX-License-Identifier: MIT
// Which way the host types, chosen once at start from what the session offers: the
// compositor's virtual keyboard where there is one, else the desktop's RemoteDesktop
// portal, else X Test on $DISPLAY (X11, or XWayland's X programs only). Whichever it is,
// an X program with the focus under XWayland is typed into through X Test.
#pragma once

#include <memory>
#include <string>

#include "platform/desktop/keys/KeySender.h"
#include "platform/desktop/keys/XDisplay.h"

namespace desktop {

struct WaylandRoute {
    std::unique_ptr<KeySender> sender;  // null: no Wayland way to type
    std::string why;                    // what was tried and why it cannot type, for the user
};

// The Wayland way to type, when the session is a Wayland one ($WAYLAND_DISPLAY); the
// portal reads the user's layout from XWayland's `display`.
WaylandRoute chooseWaylandKeys(const std::shared_ptr<keys::XDisplay>& display);

// One line for `--help` and the status line: the way keys are typed here, or why none.
std::string describeKeyRoute(const KeySender* chosen, const std::string& whyNoWayland, const KeySender& x11);

}  // namespace desktop

// SPDX-License-Identifier: MIT
// Before Qt starts: is there a display to open the host's windows on? Qt aborts with
// its plug-in text when there is none; the host says what it needs instead.
#pragma once

#include <optional>
#include <string>

namespace desktop {

// Nothing when the host can open its windows; else one line for the user. Where
// QT_QPA_PLATFORM says nothing, it is set to the display that answers, xcb first: in a
// Wayland session the bar's windows go on XWayland, where they can stay above and off
// the focus, while keys take the Wayland route.
std::optional<std::string> checkDisplay();

}  // namespace desktop

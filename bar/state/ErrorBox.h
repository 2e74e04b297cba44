// SPDX-License-Identifier: MIT
// How the bar tells its user that something could not be done: every problem it
// reports goes through here, in an information box under its title.
#pragma once

#include "host/HostServices.h"

namespace bar {

inline constexpr const char* errorTitle = "Error";

// The box, then the one yield to the host that follows every box.
inline void reportError(host::HostServices& host, const host::String& text, const host::String& title = errorTitle)
{
    host.msgInfo(title, text);
    host.sleep();
}

}  // namespace bar

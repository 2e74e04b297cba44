// SPDX-License-Identifier: MIT
// Which program the Wayland compositor is: where compositors differ in what they show
// and no protocol says so, the host asks the one it runs in.
#pragma once

#include <string>

namespace desktop {

// The process that serves $WAYLAND_DISPLAY, or 0 outside a Wayland session or where it
// cannot be told.
int compositorPid();

// The program name (as /proc has it) of that process, or "" where there is none.
std::string compositorProgram();

// True where the compositor shows only one window at a time, filling the output, and
// draws no window that bypasses it (cage): the bar can only be seen inside the host's
// window.
bool showsOneWindow();

}  // namespace desktop

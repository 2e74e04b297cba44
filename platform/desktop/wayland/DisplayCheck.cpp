// SPDX-License-Identifier: MIT
#include "platform/desktop/wayland/DisplayCheck.h"

#include <X11/Xlib.h>
#include <wayland-client.h>

#include <cstdlib>

namespace desktop {

namespace {

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Empty when an X server answers on $DISPLAY; else why not.
std::string xProblem()
{
    const std::string name = env("DISPLAY");
    if (name.empty())
        return "DISPLAY is not set";
    // Kept open: an X server with no other client resets when the last one leaves,
    // and would refuse Qt's connection that comes next while it does.
    static Display* kept = XOpenDisplay(name.c_str());
    if (!kept)
        return "no X server answers on DISPLAY \"" + name + "\"";
    return "";
}

std::string waylandProblem()
{
    const std::string name = env("WAYLAND_DISPLAY");
    if (name.empty())
        return "WAYLAND_DISPLAY is not set";
    if (name.front() != '/' && env("XDG_RUNTIME_DIR").empty())
        return "WAYLAND_DISPLAY \"" + name + "\" is not found: XDG_RUNTIME_DIR is not set";
    wl_display* d = wl_display_connect(nullptr);
    if (!d)
        return "no Wayland compositor answers on WAYLAND_DISPLAY \"" + name + "\"";
    wl_display_disconnect(d);
    return "";
}

}  // namespace

std::optional<std::string> checkDisplay()
{
    const std::string platform = env("QT_QPA_PLATFORM");
    const bool wantsX = platform.rfind("xcb", 0) == 0, wantsWayland = platform.rfind("wayland", 0) == 0;
    if (!platform.empty() && !wantsX && !wantsWayland)
        return std::nullopt;  // offscreen and the like need no display
    const std::string x = wantsWayland ? "not tried" : xProblem();
    const std::string wayland = wantsX ? "not tried" : waylandProblem();
    if ((wantsX && x.empty()) || (wantsWayland && wayland.empty()))
        return std::nullopt;
    if (platform.empty() && (x.empty() || wayland.empty())) {
        ::setenv("QT_QPA_PLATFORM", x.empty() ? "xcb" : "wayland", 1);
        return std::nullopt;
    }
    return "zenthost: the bar needs an X display or a Wayland session to open on, and has neither (" +
           (wantsWayland ? wayland
            : wantsX     ? x
                         : x + "; " + wayland) +
           ")";
}

}  // namespace desktop

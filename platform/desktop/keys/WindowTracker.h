// SPDX-License-Identifier: MIT
// The windows keys go to on X: the other program's window the user was in, and the
// window of a program the host starts (or the one that program hands over to).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/desktop/keys/XDisplay.h"

namespace desktop::keys {

class WindowTracker {
public:
    // `xwayland`: the X server is a Wayland compositor's XWayland, which also has native
    // programs that the X focus does not name.
    explicit WindowTracker(std::shared_ptr<XDisplay> x, bool xwayland = inWaylandSession());
    static bool inWaylandSession();
    bool connected() const { return x_->connected(); }

    // When the focus is on one of the host's own windows, gives it back to the other
    // program's window that had it last, if that is still shown.
    void giveBackFocus();

    // Who has the keyboard focus among the X windows now. On XWayland nobody has it
    // while a native Wayland program has it: the compositor then says no X window is
    // active, or parks the X focus on a window of its own that no program draws.
    enum class Focus { Nobody, Host, OtherProgram };
    Focus focused();

    // Before a program starts: notes the windows already there and the one with the focus.
    void programStarting();
    // After it started, with its process id.
    void programStarted(pid_t pid);
    // One step of waiting for the started program: true once a window of it has the
    // focus. Its window is a top-level window with its _NET_WM_PID, else the newest one
    // shown since the start (a launcher's program), else one that was there before and
    // took the focus since (a running instance the program handed over to); never the
    // one the user was in. The focus is given to a new window when there is no window
    // manager, or when the window manager has not given it within a moment.
    bool programFocused();

private:
    using Window = unsigned long;
    void noteFocus();
    Window focus();
    Window parent(Window w);
    Window topOf(Window w);
    pid_t pidOf(Window w);
    bool hasProperty(Window w, unsigned long property);
    bool isOwn(Window w);
    bool viewable(Window w);
    bool hasFocus(Window target);
    Window underPointer();
    bool wmRunning();
    bool nativeProgramActive(Window focus);
    std::vector<Window> topLevels();
    Window clientOf(Window w, int depth);

    std::shared_ptr<XDisplay> x_;
    Display* dpy_ = nullptr;
    Window root_ = 0;
    bool xwayland_ = false;
    unsigned long netWmPid_ = 0, wmState_ = 0, wmSelection_ = 0, netActiveWindow_ = 0;
    Window lastForeign_ = 0;  // the other program's window that had the focus last

    pid_t programPid_ = 0;
    Window userWindow_ = 0;  // the top-level window the user was in at the start
    std::vector<Window> before_, appeared_;
    Window programWindow_ = 0;
    std::chrono::steady_clock::time_point programSeen_;
    Window handedTo_ = 0;  // a window there before the start that took the focus since
    std::chrono::steady_clock::time_point handedSeen_;
};

}  // namespace desktop::keys

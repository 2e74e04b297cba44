// SPDX-License-Identifier: MIT
// The windows keys go to on X: the other program's window the user was in, and the
// window of a program the host starts (or the one that program hands over to).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/keys/XDisplay.h"
#include "platform/linux/StartedProgram.h"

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

    // Before a program starts: notes the window with the focus.
    void programStarting();
    // After it started, with its process and session and the startup id it was handed
    // ($DESKTOP_STARTUP_ID).
    void programStarted(const platform::linux_host::StartedProgram& program, const std::string& startupId);
    // One step of waiting for the started program: true once a window of it has the
    // focus. Its window is a top-level window whose _NET_WM_PID is the program or a
    // process of its session (a launcher's child), or one that carries its startup id
    // (_NET_STARTUP_ID: a new window of a program that does not say its pid, or the
    // running instance the program handed over to); never the one the user was in, one
    // the user switched to, or any other. The focus is given to the program's window
    // when there is no window manager, or when the window manager has not given it
    // within a moment.
    bool programFocused();

private:
    using Window = unsigned long;
    void noteFocus();
    Window focus();
    Window parent(Window w) { return parentWindow(dpy_, w); }
    Window topOf(Window w);
    pid_t pidOf(Window w);
    bool hasProperty(Window w, unsigned long property) { return hasWindowProperty(dpy_, w, property); }
    bool isOwn(Window w);
    bool viewable(Window w);
    bool hasFocus(Window target);
    Window underPointer();
    bool wmRunning();
    bool nativeProgramActive(Window focus);
    bool ofTheProgram(Window w);
    std::string textProperty(Window w, unsigned long property);
    std::vector<Window> topLevels();
    Window clientOf(Window w, int depth);

    std::shared_ptr<XDisplay> x_;
    Display* dpy_ = nullptr;
    Window root_ = 0;
    bool xwayland_ = false;
    unsigned long netWmPid_ = 0, wmState_ = 0, wmSelection_ = 0, netActiveWindow_ = 0, netStartupId_ = 0;
    Window lastForeign_ = 0;  // the other program's window that had the focus last

    platform::linux_host::StartedProgram program_;
    std::string startupId_;
    Window userWindow_ = 0;  // the top-level window the user was in at the start
    Window programWindow_ = 0;
    std::chrono::steady_clock::time_point programSeen_;
};

}  // namespace desktop::keys

// SPDX-License-Identifier: MIT
// The toplevel windows of a Wayland session, each with the process it belongs to, as
// the compositor tells them: sway's IPC ($SWAYSOCK), which names the process of native
// Wayland windows and XWayland's alike. (The foreign-toplevel protocol of the other
// compositors built on wlroots names no process, so a window there cannot be told to be
// a started program's.) The host waits on them for the window of a program it started
// before typing the keys that follow the start.
#pragma once

#include <memory>
#include <string>

#include "platform/linux/StartedProgram.h"

namespace desktop {

class Toplevels {
public:
    // The compositor of `socket` (else $SWAYSOCK); windows whose app_id or X class is
    // `ownAppId` (any case), or of this process, are the host's own.
    explicit Toplevels(std::string ownAppId, const char* socket = nullptr);
    ~Toplevels();
    Toplevels(const Toplevels&) = delete;
    Toplevels& operator=(const Toplevels&) = delete;

    // Whether the compositor tells its windows' processes; if not, why.
    bool connected() const;
    const std::string& whyNot() const;

    // Before a program starts: notes the windows there are.
    void programStarting();
    // One step of waiting for the started program: true once a window of it has the
    // focus: one of its process, its children or its session, or a new one of a running
    // instance it handed its request to (a process it holds a connected socket to);
    // never the one the user was in, one the user switched to or opened, nor the host's.
    // The program's window is given the focus when the compositor has not given it
    // within a moment.
    bool programFocused(const platform::linux_host::StartedProgram& program);
    // The app_id (or X class) of the window programFocused() found; else of the last
    // other window that had the focus during the wait, "" if none.
    const std::string& focusedAppId() const;
    const std::string& otherFocusedAppId() const;
    // Whether an XWayland window had the keyboard focus at the last step: X Test keys sent
    // to an X window before the compositor has moved the seat's focus there can be lost.
    bool xWindowFocused() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace desktop

// SPDX-License-Identifier: MIT
// The toplevel windows of a Wayland session as the compositor lists them (the
// foreign-toplevel protocol of sway and the other compositors built on wlroots): native
// Wayland windows and XWayland's alike. The host waits on them for the window of a
// program it started before typing the keys that follow the start.
#pragma once

#include <memory>
#include <string>

namespace desktop {

class Toplevels {
public:
    // The compositor of $WAYLAND_DISPLAY; windows whose app_id is `ownAppId` (any case)
    // are the host's own and never taken for a started program's.
    explicit Toplevels(std::string ownAppId, const char* display = nullptr);
    ~Toplevels();
    Toplevels(const Toplevels&) = delete;
    Toplevels& operator=(const Toplevels&) = delete;

    // Whether the compositor lists its windows; if not, why.
    bool connected() const;
    const std::string& whyNot() const;

    // Before a program starts: notes the window with the focus, the user's.
    void programStarting();
    // One step of waiting for the started program: true once a window that is not the
    // user's nor the host's has the focus: a new one, or one that was there and took the
    // focus since (a running instance the program handed over to).
    bool programFocused();
    // The app_id of the window programFocused() found.
    const std::string& focusedAppId() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace desktop

// Key strokes typed into other programs through the X Test extension, on the keyboard
// layout in force, over an X connection of its own.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/KeyNotation.h"
#include "platform/desktop/keys/KeySender.h"

namespace desktop {

// The host's key settings, from the environment: ZENTHOST_KEY_PAUSE, the pause in ms
// after every key (0 by default), and ZENTHOST_KEY_WAIT, how long in ms the keys that
// follow a program start wait for that program's window (2000 by default).
struct KeySettings {
    int pauseMs = 0;
    int programWaitMs = 2000;
    // A value that is not a whole number in range is reported on the log and not used.
    static KeySettings fromEnvironment();
};

class XKeys : public KeySender {
public:
    // The X display the host's own windows are on: Qt's under X11, $DISPLAY under
    // Wayland; no connection on other Qt platforms.
    XKeys();
    // The display by name, such as ":72".
    explicit XKeys(const std::string& display);
    ~XKeys() override;
    XKeys(const XKeys&) = delete;
    XKeys& operator=(const XKeys&) = delete;

    bool connected() const override;
    const std::string& whyNot() const override;
    const char* name() const override { return "X Test"; }

    // Types `strokes` into the window that has the focus; when the focus is on one of
    // the host's own windows, into the other program's window that had it last, if one
    // is still there. Modifiers the user holds are released first and not pressed again;
    // those the strokes press are released at the end. A character the layout lacks is
    // typed through a spare key code that holds it for the moment. False, with nothing
    // sent, when the keyboard cannot type the strokes (no spare key code, no Alt key).
    bool send(const std::vector<platform::KeyStroke>& strokes, int pauseMs, const Wait& wait,
              std::string* why) override;
    void stop() override;

    // Before a program starts: notes the windows already there.
    void programStarting();
    // After it started, with its process id.
    void programStarted(pid_t pid);
    // One step of waiting for the started program: true once a top-level window of it
    // (by _NET_WM_PID, or else the newest one mapped since the start) has the focus. The
    // focus is given to that window when there is no window manager, or when the window
    // manager has not given it within a moment.
    bool programFocused();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace desktop

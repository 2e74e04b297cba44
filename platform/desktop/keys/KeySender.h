// SPDX-License-Identifier: MIT
// What the host needs of a way to type into other programs: one interface for every
// back end (X Test on X11, a virtual keyboard or a portal on Wayland).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/common/KeyNotation.h"

namespace desktop {

class KeySender {
public:
    // Waits `ms` milliseconds while the host keeps running (its event loop turns).
    using Wait = std::function<void(int ms)>;

    virtual ~KeySender() = default;

    // Whether it can type at all, and if not why, in words for the user.
    virtual bool connected() const = 0;
    virtual const std::string& whyNot() const = 0;
    // The back end, for the log and --help: "X Test", "virtual keyboard", ...
    virtual const char* name() const = 0;

    // Types the strokes into the window with the keyboard focus, `pauseMs` after every
    // key; false, with why, when they cannot all be typed or the typing was stopped.
    virtual bool send(const std::vector<platform::KeyStroke>& strokes, int pauseMs, const Wait& wait,
                      std::string* why) = 0;

    // Stops a send in progress at its next key and releases everything held or lent.
    // Safe to call from the event loop while send() waits (inside `wait`). `who` stopped
    // it, for the reason send() gives: "the host", "a click", ...
    void stop() { stopBy("the host"); }
    virtual void stopBy(const char* who) = 0;
};

}  // namespace desktop

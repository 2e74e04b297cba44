// SPDX-License-Identifier: MIT
#include "platform/desktop/keys/UserStop.h"

#include <cstring>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace desktop::keys {

namespace {

// Long enough not to slow the typing, short beside the shortest press of a key by hand.
constexpr std::chrono::milliseconds lookEvery{25};

}  // namespace

UserStop::UserStop(std::shared_ptr<XDisplay> x) : x_(std::move(x))
{
    if (!watching())
        return;
    Display* dpy = x_->get();
    int event = 0, error = 0, major = 2, minor = 0;
    if (XQueryExtension(dpy, "XInputExtension", &xiOpcode_, &event, &error) &&
        XIQueryVersion(dpy, &major, &minor) == Success) {
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawButtonPress);
        XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
        XISelectEvents(dpy, DefaultRootWindow(dpy), &mask, 1);
    } else {
        xiOpcode_ = -1;
    }
    x_->listen([this](const XEvent& e) {
        if (active_ && e.type == GenericEvent && e.xcookie.extension == xiOpcode_ &&
            e.xcookie.evtype == XI_RawButtonPress)
            clicked_ = true;
    });
}

void UserStop::start()
{
    if (!watching())
        return;
    XQueryKeymap(x_->get(), baseline_);
    x_->drain();
    std::memset(lastDown_, 0, sizeof lastDown_);
    clicked_ = false;
    active_ = true;
    lastLook_ = std::chrono::steady_clock::now();
}

bool UserStop::due() const
{
    return watching() && active_ && std::chrono::steady_clock::now() - lastLook_ >= lookEvery;
}

const char* UserStop::check(const std::vector<unsigned>& own, bool* looked)
{
    if (!due())
        return nullptr;
    char keys[32] = {};
    XQueryKeymap(x_->get(), keys);
    x_->drain();
    lastLook_ = std::chrono::steady_clock::now();
    if (looked)
        *looked = true;
    for (unsigned kc : own)
        if (kc < 256)
            keys[kc / 8] &= static_cast<char>(~(1 << (kc % 8)));
    // A key counts once it is down at two looks in a row: a sender's own press and
    // release may be seen half done (XWayland hands them on as they come), a hand's
    // press lasts far longer than one look.
    bool userKey = false;
    for (int i = 0; i < 32; ++i) {
        const char down = static_cast<char>(keys[i] & ~baseline_[i]);
        userKey = userKey || (down & lastDown_[i]);
        lastDown_[i] = down;
    }
    if (userKey)
        return "a key on the keyboard";
    return clicked_ ? "a click" : nullptr;
}

}  // namespace desktop::keys

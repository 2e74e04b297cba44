// SPDX-License-Identifier: MIT
// One X connection of the key code, shared by the window tracking and the X Test sender:
// errors counted rather than fatal, and its events handed to whoever listens.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

class QSocketNotifier;

namespace desktop::keys {

class XDisplay {
public:
    // The display by name, such as ":72"; check connected().
    explicit XDisplay(const std::string& name);
    // The X display the host's own windows are on: Qt's under X11, $DISPLAY under
    // Wayland; none on other Qt platforms.
    static std::shared_ptr<XDisplay> forHost();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool connected() const { return dpy_ != nullptr; }
    const std::string& whyNot() const { return why_; }
    const std::string& name() const { return name_; }
    Display* get() const { return dpy_; }

    // Whether every request so far went through.
    bool synced();

    // Hands every event read so far to the listeners; also when the event loop sees the
    // connection readable. Xlib reads events while it waits for replies, so whoever makes
    // requests outside the event loop calls this afterwards.
    void drain();
    void listen(std::function<void(const XEvent&)> listener) { listeners_.push_back(std::move(listener)); }
    // Adds `mask` to the events this connection takes from the root window: each
    // listener asks for its own, none takes another's away.
    void selectOnRoot(long mask);

private:
    XDisplay() = default;
    void open(const std::string& name);

    Display* dpy_ = nullptr;
    std::string why_, name_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<std::function<void(const XEvent&)>> listeners_;
    long rootMask_ = 0;
};

// The window that holds `w`; 0 when the server does not say (`w` is gone).
unsigned long parentWindow(Display* dpy, unsigned long w);
// Whether `w` has `property` set, of any type.
bool hasWindowProperty(Display* dpy, unsigned long w, unsigned long property);

}  // namespace desktop::keys

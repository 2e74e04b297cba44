// SPDX-License-Identifier: MIT
#include "platform/desktop/keys/WindowTracker.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace desktop::keys {

namespace {
using Clock = std::chrono::steady_clock;
// How long a window manager is given to focus a started program's window itself.
constexpr std::chrono::milliseconds windowManagerGrace{300};
}  // namespace

bool WindowTracker::inWaylandSession()
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland && *wayland;
}

WindowTracker::WindowTracker(std::shared_ptr<XDisplay> x, bool xwayland)
    : x_(std::move(x)), dpy_(x_->get()), xwayland_(xwayland)
{
    if (!dpy_)
        return;
    root_ = DefaultRootWindow(dpy_);
    netWmPid_ = XInternAtom(dpy_, "_NET_WM_PID", False);
    netActiveWindow_ = XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False);
    netStartupId_ = XInternAtom(dpy_, "_NET_STARTUP_ID", False);
    wmState_ = XInternAtom(dpy_, "WM_STATE", False);
    wmSelection_ = XInternAtom(dpy_, ("WM_S" + std::to_string(DefaultScreen(dpy_))).c_str(), False);
    x_->listen([this](const XEvent& e) {
        if (e.type == FocusIn || e.type == FocusOut)
            noteFocus();
    });
    x_->selectOnRoot(FocusChangeMask);
    noteFocus();
    x_->drain();
}

WindowTracker::Window WindowTracker::focus()
{
    Window f = None;
    int revert = 0;
    XGetInputFocus(dpy_, &f, &revert);
    return f;
}

// The child of the root that holds `w`.
WindowTracker::Window WindowTracker::topOf(Window w)
{
    for (Window cur = w; cur && cur != root_;) {
        Window p = parent(cur);
        if (p == root_)
            return cur;
        cur = p;
    }
    return 0;
}

pid_t WindowTracker::pidOf(Window w)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(dpy_, w, netWmPid_, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        // Xlib hands out format 32 items as longs, even where a long has 64 bits, hence the cast.
        if (type == XA_CARDINAL && format == 32 && count == 1)
            pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

// A window of the host itself, or inside one.
bool WindowTracker::isOwn(Window w)
{
    for (Window cur = w; cur && cur != root_; cur = parent(cur))
        if (pidOf(cur) == ::getpid())
            return true;
    return false;
}

bool WindowTracker::viewable(Window w)
{
    XWindowAttributes a{};
    return XGetWindowAttributes(dpy_, w, &a) && a.map_state == IsViewable;
}

WindowTracker::Window WindowTracker::underPointer()
{
    Window r = 0, child = 0, deepest = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    // Goes one level down per query until no child holds the pointer; 0 when it is over the bare
    // root.
    for (Window cur = root_; XQueryPointer(dpy_, cur, &r, &child, &rx, &ry, &wx, &wy, &mask) && child; cur = child)
        deepest = child;
    return deepest;
}

WindowTracker::Focus WindowTracker::focused()
{
    if (!dpy_)
        return Focus::Nobody;
    const Window f = focus();
    if (f == None || f == PointerRoot || f == root_)
        return Focus::Nobody;
    if (isOwn(f))
        return Focus::Host;
    return nativeProgramActive(f) ? Focus::Nobody : Focus::OtherProgram;
}

// On XWayland, whether the X focus `f` stands for a native program: it is on a window
// no program draws in (override-redirect, no WM_STATE), such as the 1x1 one KWin focuses
// while a native window is active; or the compositor, as XWayland's window manager,
// names no active X window.
bool WindowTracker::nativeProgramActive(Window f)
{
    if (!xwayland_)
        return false;
    const Window top = topOf(f);
    XWindowAttributes a{};
    if (top && XGetWindowAttributes(dpy_, top, &a) && a.override_redirect && !hasProperty(top, wmState_) &&
        !hasProperty(f, wmState_))
        return true;
    if (!wmRunning())
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy_, root_, netActiveWindow_, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) != Success)
        return false;
    const bool none =
        type == XA_WINDOW && format == 32 && count == 1 && data && *reinterpret_cast<Window*>(data) == None;
    if (data)
        XFree(data);
    return none;
}

bool WindowTracker::wmRunning() { return XGetSelectionOwner(dpy_, wmSelection_) != None; }

// Watches the top-level window with the focus, so that its losing the focus is seen,
// and remembers the last window of another program that had it.
void WindowTracker::noteFocus()
{
    const Window f = focus();
    if (f == None || f == PointerRoot)
        return;
    if (Window top = topOf(f))
        XSelectInput(dpy_, top, FocusChangeMask);
    if (isOwn(f) || nativeProgramActive(f))
        return;
    lastForeign_ = f;
}

bool WindowTracker::hasFocus(Window target)
{
    const Window f = focus();
    if (f == None || f == PointerRoot)
        return false;
    for (Window cur = f; cur && cur != root_; cur = parent(cur))
        if (cur == target)
            return true;
    for (Window cur = parent(target); cur && cur != root_; cur = parent(cur))
        if (cur == f)
            return true;  // the window manager's frame around it
    return false;
}

// Top-level windows that are shown: client windows under a window manager's frames
// (those with WM_STATE), or the root's children when there is none.
std::vector<WindowTracker::Window> WindowTracker::topLevels()
{
    std::vector<Window> out;
    Window r = 0, p = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy_, root_, &r, &p, &children, &n))
        return out;
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(dpy_, children[i], &a) || a.map_state != IsViewable || a.override_redirect ||
            a.c_class == InputOnly)
            continue;
        // Depth 2 reaches a frame's grandchildren: in frame, wrapper, client the client is found;
        // one level deeper it is not, and the frame itself is listed.
        const Window client = clientOf(children[i], 2);
        out.push_back(client ? client : children[i]);
    }
    if (children)
        XFree(children);
    return out;
}

WindowTracker::Window WindowTracker::clientOf(Window w, int depth)
{
    if (hasProperty(w, wmState_))
        return w;
    if (depth == 0)
        return 0;
    Window r = 0, p = 0, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(dpy_, w, &r, &p, &children, &n)) {
        for (unsigned i = 0; i < n && !found; ++i)
            found = clientOf(children[i], depth - 1);
        if (children)
            XFree(children);
    }
    return found;
}

void WindowTracker::giveBackFocus()
{
    if (!dpy_)
        return;
    const Window f = focus();
    // With PointerRoot, keys go to the window under the pointer, so that window decides whether
    // the host has them.
    const bool own = f == None || (f == PointerRoot ? isOwn(underPointer()) : isOwn(f));
    if (own && lastForeign_) {
        // Focusing a window that is not viewable is an X error, so a hidden one is forgotten
        // instead.
        if (viewable(lastForeign_)) {
            XSetInputFocus(dpy_, lastForeign_, RevertToParent, CurrentTime);
            x_->synced();
        } else {
            lastForeign_ = 0;
        }
    }
    x_->drain();
}

void WindowTracker::programStarting()
{
    program_ = {};
    startupId_.clear();
    programWindow_ = 0;
    userWindow_ = 0;
    if (!dpy_)
        return;
    x_->drain();
    // On XWayland the last X window with the focus is not the user's while a native
    // program has it.
    if (lastForeign_ && !(xwayland_ && focused() == Focus::Nobody))
        userWindow_ = topOf(lastForeign_);
}

void WindowTracker::programStarted(const platform::linux_host::StartedProgram& program, const std::string& startupId)
{
    program_ = program;
    startupId_ = startupId;
}

std::string WindowTracker::textProperty(Window w, unsigned long property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(dpy_, w, property, 0, 256, False, AnyPropertyType, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        if (format == 8)
            text.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return text;
}

// A window of the started program: by its process, or by the startup id handed to it.
// (The host's own windows are neither: the program runs in a session of its own.)
bool WindowTracker::ofTheProgram(Window w)
{
    if (program_.owns(pidOf(w)))
        return true;
    return !startupId_.empty() && textProperty(w, netStartupId_) == startupId_;
}

bool WindowTracker::programFocused()
{
    if (!dpy_ || !program_.pid)
        return false;
    noteFocus();
    Window target = 0;
    for (Window w : topLevels())
        if (w != userWindow_ && ofTheProgram(w))
            target = w;  // the last, the topmost
    bool focused = false;
    if (target) {
        if (target != programWindow_) {
            programWindow_ = target;
            programSeen_ = Clock::now();
        }
        focused = hasFocus(target);
        if (focused)
            lastForeign_ = focus();
        else if (!wmRunning() || Clock::now() - programSeen_ > windowManagerGrace)
            XSetInputFocus(dpy_, target, RevertToParent, CurrentTime);
        x_->synced();
    }
    x_->drain();
    return focused;
}

}  // namespace desktop::keys

// SPDX-License-Identifier: MIT
#include "platform/desktop/keys/ReadReceipt.h"

#include <algorithm>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/desktop/keys/XDisplay.h"

namespace desktop::keys {

namespace {
// Window managers ping with server times, or count from 1: ids of ours are kept clear of
// both, and never 0 (CurrentTime), which some refuse.
constexpr long idBase = 0x60000000;
}  // namespace

ReadReceipt::ReadReceipt(XDisplay& x) : x_(x), dpy_(x.get())
{
    root_ = DefaultRootWindow(dpy_);
    wmProtocols_ = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    netWmPing_ = XInternAtom(dpy_, "_NET_WM_PING", False);
    wmState_ = XInternAtom(dpy_, "WM_STATE", False);
    xembedInfo_ = XInternAtom(dpy_, "_XEMBED_INFO", False);
    ours_ = XInternAtom(dpy_, "_ZENTROVA_KEYS_READ", False);
    x_.listen(
        [state = state_, root = root_, protocols = wmProtocols_, ping = netWmPing_, ours = ours_](const XEvent& e) {
            const XClientMessageEvent& m = e.xclient;
            if (e.type == ClientMessage && m.window == root && m.message_type == protocols && m.format == 32 &&
                static_cast<unsigned long>(m.data.l[0]) == ping && m.data.l[1] == state->id &&
                static_cast<Window>(m.data.l[2]) == state->window && static_cast<unsigned long>(m.data.l[3]) == ours)
                state->answered = true;
        });
}

// Whether `w` lists _NET_WM_PING among its protocols; `client`: whether it is a program's
// top-level window at all (it has protocols or a window manager's state).
bool ReadReceipt::answersPings(Window w, bool* client)
{
    Atom* protocols = nullptr;
    int n = 0;
    bool pings = false;
    *client = false;
    if (XGetWMProtocols(dpy_, w, &protocols, &n)) {
        *client = true;
        pings = std::find(protocols, protocols + n, netWmPing_) != protocols + n;
        XFree(protocols);
    }
    *client = *client || hasProperty(w, wmState_);
    return pings;
}

// Whether a program is embedded in `w`: it gets its keys from the one it is embedded in,
// which may answer before it has read them.
bool ReadReceipt::embedsAnother(Window w)
{
    Window r = 0, p = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy_, w, &r, &p, &children, &n))
        return true;
    const std::vector<Window> inside(children, children + n);
    if (children)
        XFree(children);
    return std::any_of(inside.begin(), inside.end(),
                       [&](Window c) { return hasProperty(c, xembedInfo_) || embedsAnother(c); });
}

// The window key events go to now: the one under the pointer where it is inside the
// window with the focus (or the focus follows the pointer), else the focus.
ReadReceipt::Window ReadReceipt::receiver()
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(dpy_, &focus, &revert);
    if (focus == None)
        return 0;
    std::vector<Window> path{root_};
    for (;;) {
        Window r = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        if (!XQueryPointer(dpy_, path.back(), &r, &child, &rx, &ry, &wx, &wy, &mask) || !child)
            break;
        path.push_back(child);
    }
    if (focus == PointerRoot || std::find(path.begin(), path.end(), focus) != path.end())
        return path.back();
    return focus;
}

bool ReadReceipt::ask()
{
    Window w = receiver();
    for (; w && w != root_; w = parent(w)) {
        bool client = false;
        if (answersPings(w, &client))
            break;
        if (client)
            return false;
    }
    if (!w || w == root_ || w == silent_ || embedsAnother(w))
        return false;
    // Answers go to the root for the window manager (SubstructureRedirectMask) and with
    // SubstructureNotifyMask (GTK, Xlib programs) or StructureNotifyMask (Qt).
    if (!selected_) {
        x_.selectOnRoot(SubstructureNotifyMask | StructureNotifyMask);
        selected_ = true;
    }
    state_->window = w;
    state_->id = idBase + static_cast<long>(++asked_ % 0x10000000);
    state_->answered = false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = wmProtocols_;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(netWmPing_);
    e.xclient.data.l[1] = state_->id;
    e.xclient.data.l[2] = static_cast<long>(w);
    e.xclient.data.l[3] = static_cast<long>(ours_);
    XSendEvent(dpy_, w, False, NoEventMask, &e);
    XFlush(dpy_);
    return true;
}

void ReadReceipt::unanswered() { silent_ = state_->window; }

}  // namespace desktop::keys

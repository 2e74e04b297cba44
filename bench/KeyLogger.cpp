// SPDX-License-Identifier: MIT
// key_logger OUT [IDLE_SECONDS]: an X client that takes the keyboard focus and
// appends the text of every key it receives to OUT, as an ordinary program reads
// its keys (the keyboard mapping of the moment, through an input context). Prints
// "ready" once it has the focus, and exits after IDLE_SECONDS (default 10) without
// a key, or on SIGTERM; then prints "keys N us T": N key presses that gave text, the
// first and last of all key presses T microseconds apart as they were read.
// With KEY_LOGGER_DEBUG set, presses that give no text are told on standard error.
// Like a toolkit it answers _NET_WM_PING when it reads it, after the keys before it;
// with KEY_LOGGER_NO_PING set it does not list the protocol, as xterm does not.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/common/KeyNotation.h"

namespace {

volatile std::sig_atomic_t stop = 0;

void onTerm(int) { stop = 1; }

// What a key means when no input context can be had: Latin-1 and Unicode keysyms.
std::string fromKeysym(KeySym ks)
{
    unsigned long cp = 0;
    if ((ks >= 0x20 && ks <= 0x7e) || (ks >= 0xa0 && ks <= 0xff))
        cp = ks;
    else if ((ks & 0xff000000) == 0x01000000)
        cp = ks & 0x00ffffff;
    else if (ks == XK_Return || ks == XK_KP_Enter)
        cp = '\n';
    else if (ks == XK_Tab)
        cp = '\t';
    else
        return {};
    return platform::utf8(static_cast<char32_t>(cp));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: key_logger OUT [IDLE_SECONDS]\n");
        return 2;
    }
    const int idleMs = argc > 2 ? std::atoi(argv[2]) * 1000 : 10000;
    const int out = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        std::perror(argv[1]);
        return 2;
    }
    std::signal(SIGTERM, onTerm);
    std::signal(SIGINT, onTerm);

    std::setlocale(LC_ALL, "C.UTF-8");
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "key_logger: no X display\n");
        return 2;
    }
    const int screen = DefaultScreen(dpy);
    Window win = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0, 400, 100, 0, BlackPixel(dpy, screen),
                                     WhitePixel(dpy, screen));
    XStoreName(dpy, win, "key_logger");
    XSelectInput(dpy, win, KeyPressMask | StructureNotifyMask | FocusChangeMask);
    const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False), netWmPing = XInternAtom(dpy, "_NET_WM_PING", False);
    if (!std::getenv("KEY_LOGGER_NO_PING")) {
        Atom list[] = {netWmPing};
        XSetWMProtocols(dpy, win, list, 1);
    }

    XSetLocaleModifiers("@im=none");
    XIM im = XOpenIM(dpy, nullptr, nullptr, nullptr);
    XIC ic = im ? XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, win, XNFocusWindow,
                            win, nullptr)
                : nullptr;

    XMapRaised(dpy, win);
    for (XEvent e;;) {
        XNextEvent(dpy, &e);
        if (e.type == MapNotify)
            break;
    }
    XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
    XSync(dpy, False);
    if (ic)
        XSetICFocus(ic);
    std::printf("ready\n");
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    long keys = 0;
    std::optional<Clock::time_point> first;
    Clock::time_point last;
    const int fd = ConnectionNumber(dpy);
    while (!stop) {
        if (!XPending(dpy)) {
            pollfd p{fd, POLLIN, 0};
            int r = ::poll(&p, 1, idleMs);
            if (r == 0)
                break;
            if (r < 0)
                continue;
        }
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type == MappingNotify) {
            XRefreshKeyboardMapping(&e.xmapping);
            continue;
        }
        if (e.type == ClientMessage && e.xclient.message_type == protocols &&
            static_cast<Atom>(e.xclient.data.l[0]) == netWmPing) {
            e.xclient.window = RootWindow(dpy, screen);
            XSendEvent(dpy, e.xclient.window, False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
            XFlush(dpy);
            continue;
        }
        if (XFilterEvent(&e, None) || e.type != KeyPress)
            continue;
        last = Clock::now();
        if (!first)
            first = last;
        char buf[64];
        KeySym ks = NoSymbol;
        std::string text;
        if (ic) {
            Status status = 0;
            int n = Xutf8LookupString(ic, &e.xkey, buf, sizeof buf, &ks, &status);
            if (status == XLookupChars || status == XLookupBoth)
                text.assign(buf, static_cast<std::size_t>(n));
            else if (status == XLookupKeySym)
                text = fromKeysym(ks);
        } else {
            XLookupString(&e.xkey, buf, sizeof buf, &ks, nullptr);
            text = fromKeysym(ks);
        }
        if (text == "\r")
            text = "\n";
        if (text.empty()) {
            if (std::getenv("KEY_LOGGER_DEBUG"))
                std::fprintf(stderr, "key_logger: keycode %u keysym 0x%lx gives no text\n", e.xkey.keycode, ks);
            continue;
        }
        ++keys;
        if (::write(out, text.data(), text.size()) < 0)
            break;
    }
    ::close(out);
    const auto us = first ? std::chrono::duration_cast<std::chrono::microseconds>(last - *first).count() : 0;
    std::printf("keys %ld us %lld\n", keys, static_cast<long long>(us));
    if (ic)
        XDestroyIC(ic);
    if (im)
        XCloseIM(im);
    XCloseDisplay(dpy);
    return 0;
}

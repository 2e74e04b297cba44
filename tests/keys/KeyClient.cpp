// SPDX-License-Identifier: MIT
// zent_keyclient --out FILE [--take-focus] [--no-pid] [--lag MS] [--ping gtk|qt]: a window that writes every key
// it receives to FILE, one line a key press:
//   press KEYSYM MODS TEXT   MODS from "SCA" (Shift, Ctrl, Alt) or "-"; TEXT in hex or "-"
// and "mapped" once shown, "focus" whenever it gets the focus, "blur" whenever it loses it.
// --take-focus: it takes the focus itself once mapped; --no-pid: no _NET_WM_PID. Like
// the toolkits, it puts the startup id it was started with ($DESKTOP_STARTUP_ID) on its
// window (_NET_STARTUP_ID). --lag: it reads each key MS milliseconds after the one before,
// as a busy program falls behind. --ping: it lists _NET_WM_PING among its protocols and
// answers a ping when it reads it, after the keys before it, as the toolkits do; the
// answer goes to the root with the mask that toolkit sends it with.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

void line(std::FILE* out, const std::string& text)
{
    std::fputs((text + "\n").c_str(), out);
    std::fflush(out);
}

std::string hex(const char* bytes, int n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        s += digits[b >> 4];
        s += digits[b & 0xF];
    }
    return s.empty() ? "-" : s;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* outPath = nullptr;
    bool takeFocus = false, setPid = true;
    long pongMask = 0;
    int lagMs = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
            outPath = argv[++i];
        else if (!std::strcmp(argv[i], "--take-focus"))
            takeFocus = true;
        else if (!std::strcmp(argv[i], "--no-pid"))
            setPid = false;
        else if (!std::strcmp(argv[i], "--ping") && i + 1 < argc)
            pongMask = (std::strcmp(argv[++i], "qt") ? SubstructureNotifyMask : StructureNotifyMask) |
                       SubstructureRedirectMask;
        else if (!std::strcmp(argv[i], "--lag") && i + 1 < argc)
            lagMs = std::atoi(argv[++i]);
        else
            return 2;
    }
    if (!outPath)
        return 2;
    // Key text in UTF-8, whatever the environment's locale.
    if (!std::setlocale(LC_ALL, "C.UTF-8"))
        std::setlocale(LC_ALL, "");
    std::FILE* out = std::fopen(outPath, "a");
    Display* dpy = out ? XOpenDisplay(nullptr) : nullptr;
    if (!dpy)
        return 1;
    const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 600, 400, 300, 100, 0, 0, 0xFFFFFF);
    XStoreName(dpy, w, "Zentrova key client");
    if (setPid) {
        const unsigned long pid = static_cast<unsigned long>(::getpid());
        XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
    }
    if (const char* id = std::getenv("DESKTOP_STARTUP_ID"); id && *id)
        XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_STARTUP_ID", False), XInternAtom(dpy, "UTF8_STRING", False), 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(id), static_cast<int>(std::strlen(id)));
    const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False), netWmPing = XInternAtom(dpy, "_NET_WM_PING", False);
    if (pongMask) {
        Atom list[] = {netWmPing};
        XSetWMProtocols(dpy, w, list, 1);
    }
    XSelectInput(dpy, w, KeyPressMask | FocusChangeMask | StructureNotifyMask);
    XMapWindow(dpy, w);
    for (;;) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type == MapNotify) {
            if (takeFocus)
                XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
            line(out, "mapped");
        } else if (e.type == FocusIn && e.xfocus.detail != NotifyPointer) {
            line(out, "focus");
        } else if (e.type == FocusOut && e.xfocus.detail != NotifyPointer) {
            line(out, "blur");
        } else if (e.type == ClientMessage && e.xclient.message_type == protocols &&
                   static_cast<Atom>(e.xclient.data.l[0]) == netWmPing) {
            const Window root = DefaultRootWindow(dpy);
            e.xclient.window = root;
            XSendEvent(dpy, root, False, pongMask, &e);
            XFlush(dpy);
        } else if (e.type == KeyPress) {
            if (lagMs > 0)
                ::usleep(static_cast<useconds_t>(lagMs) * 1000);
            char text[32] = {};
            KeySym ks = NoSymbol;
            const int n = XLookupString(&e.xkey, text, sizeof text - 1, &ks, nullptr);
            const char* name = XKeysymToString(ks);
            std::string mods;
            if (e.xkey.state & ShiftMask)
                mods += 'S';
            if (e.xkey.state & ControlMask)
                mods += 'C';
            if (e.xkey.state & Mod1Mask)
                mods += 'A';
            line(out, std::string("press ") + (name ? name : "NoSymbol") + " " + (mods.empty() ? "-" : mods) + " " +
                          hex(text, n));
        }
    }
}

// SPDX-License-Identifier: MIT
// An X session of the test's own: an Xvfb, a connection to it, and the questions tests
// ask of its windows and keyboard.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/OwnX.h"
#include "tests/common/Watching.h"

namespace zent_test {

class XSession {
public:
    XSession() = default;
    ~XSession()
    {
        if (dpy)
            XCloseDisplay(dpy);
    }
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // Starts the Xvfb with a screen of WIDTHxHEIGHTxDEPTH, its output in `log`, and
    // connects to it; false when it did not start.
    bool startX(const std::string& screen = "1024x768x24", const std::string& log = "/dev/null")
    {
        server_ = std::make_unique<OwnX>(std::string(), screen, log);
        if (server_->display().empty())
            return false;
        display = server_->display();
        // Other programs' windows come and go while they are looked at: a window gone
        // reads as empty, it does not end the test.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        dpy = XOpenDisplay(display.c_str());
        return dpy != nullptr;
    }

    // Where a window of the root's stands among its siblings, bottom first; -1 when not there.
    int stackingIndex(Window w)
    {
        Window r = 0, p = 0, *kids = nullptr;
        unsigned n = 0;
        int at = -1;
        if (XQueryTree(dpy, DefaultRootWindow(dpy), &r, &p, &kids, &n)) {
            for (unsigned i = 0; i < n; ++i)
                if (kids[i] == w)
                    at = static_cast<int>(i);
            if (kids)
                XFree(kids);
        }
        return at;
    }

    // The viewable windows of that title below `from`, each before those inside it.
    std::vector<Window> viewableWindows(const std::string& title, Window from = 0)
    {
        if (!from)
            from = DefaultRootWindow(dpy);
        std::vector<Window> found;
        Window r = 0, p = 0, *kids = nullptr;
        unsigned n = 0;
        if (XQueryTree(dpy, from, &r, &p, &kids, &n)) {
            for (unsigned i = 0; i < n; ++i) {
                XWindowAttributes a{};
                if (name(kids[i]) == title && XGetWindowAttributes(dpy, kids[i], &a) && a.map_state == IsViewable)
                    found.push_back(kids[i]);
                const std::vector<Window> inside = viewableWindows(title, kids[i]);
                found.insert(found.end(), inside.begin(), inside.end());
            }
            if (kids)
                XFree(kids);
        }
        return found;
    }

    int countWindows(const std::string& title) { return static_cast<int>(viewableWindows(title).size()); }

    std::string name(Window w)
    {
        char* text = nullptr;
        std::string s;
        if (XFetchName(dpy, w, &text) && text) {
            s = text;
            XFree(text);
        }
        return s;
    }

    Window findWindow(const std::string& title)
    {
        const std::vector<Window> found = viewableWindows(title);
        return found.empty() ? 0 : found.front();
    }

    pid_t windowPid(Window w)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        pid_t pid = 0;
        if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data) == Success &&
            data) {
            if (count == 1)
                pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
            XFree(data);
        }
        return pid;
    }

    // The top-level window with the program's _NET_WM_PID.
    Window windowOf(pid_t pid)
    {
        Window r = 0, p = 0, *kids = nullptr, found = 0;
        unsigned n = 0;
        if (XQueryTree(dpy, DefaultRootWindow(dpy), &r, &p, &kids, &n)) {
            for (unsigned i = 0; i < n && !found; ++i)
                if (windowPid(kids[i]) == pid)
                    found = kids[i];
            if (kids)
                XFree(kids);
        }
        return found;
    }

    Window waitForWindow(const std::string& title)
    {
        Window w = 0;
        waitUntil([&] { return (w = findWindow(title)) != 0; });
        return w;
    }

    // A window named by a property of the root window, or 0.
    Window rootWindow(const char* property)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window w = 0;
        if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, property, False), 0, 1, False, XA_WINDOW,
                               &type, &format, &count, &after, &data) == Success &&
            data) {
            if (format == 32 && count == 1)
                w = *reinterpret_cast<unsigned long*>(data);
            XFree(data);
        }
        return w;
    }

    std::vector<unsigned long> property(Window w, const char* name, Atom type)
    {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 1024, False, type, &actual, &format, &count,
                               &after, &data) == Success &&
            data) {
            if (format == 32)
                values.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
            XFree(data);
        }
        return values;
    }
    std::vector<std::string> atoms(Window w, const char* name)
    {
        std::vector<std::string> names;
        for (unsigned long a : property(w, name, XA_ATOM)) {
            char* text = XGetAtomName(dpy, a);
            names.emplace_back(text ? text : "");
            XFree(text);
        }
        return names;
    }
    static bool has(const std::vector<std::string>& names, const std::string& name)
    {
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    // The innermost window under the pointer.
    Window underPointer()
    {
        Window w = DefaultRootWindow(dpy), rootReturn = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        while (XQueryPointer(dpy, w, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask) && child)
            w = child;
        return w;
    }

    // Whether another program holds a device, told by trying to grab it.
    static std::string grabbedBy(int status)
    {
        return status == GrabSuccess      ? "free"
               : status == AlreadyGrabbed ? "grabbed by another program"
               : status == GrabFrozen     ? "frozen by another program's grab"
                                          : "not grabbable (" + std::to_string(status) + ")";
    }

    // The root window as a binary PPM; the path, or why there is none.
    std::string screenshot(const std::string& path)
    {
        XWindowAttributes root{};
        XGetWindowAttributes(dpy, DefaultRootWindow(dpy), &root);
        XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, root.width, root.height, AllPlanes, ZPixmap);
        if (!image)
            return "(the screen could not be read)";
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << image->width << " " << image->height << "\n255\n";
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                for (unsigned long mask : {image->red_mask, image->green_mask, image->blue_mask})
                    out.put(static_cast<char>((pixel & mask) >> std::countr_zero(mask)));
            }
        XDestroyImage(image);
        return out ? path : "(" + path + " could not be written)";
    }

    std::vector<int> modifiersDown()
    {
        XModifierKeymap* map = XGetModifierMapping(dpy);
        char keys[32] = {};
        XQueryKeymap(dpy, keys);
        std::vector<int> down;
        for (int mod = 0; mod < 8; ++mod) {
            if (mod == LockMapIndex || mod == Mod2MapIndex)
                continue;  // Caps Lock and Num Lock are locks, not held keys
            for (int k = 0; k < map->max_keypermod; ++k) {
                const int kc = map->modifiermap[mod * map->max_keypermod + k];
                if (kc && (keys[kc / 8] & (1 << (kc % 8))))
                    down.push_back(kc);
            }
        }
        XFreeModifiermap(map);
        return down;
    }

    std::vector<KeySym> keyboardMapping()
    {
        int lo = 0, hi = 0, per = 0;
        XDisplayKeycodes(dpy, &lo, &hi);
        KeySym* syms = XGetKeyboardMapping(dpy, static_cast<KeyCode>(lo), hi - lo + 1, &per);
        std::vector<KeySym> v(syms, syms + static_cast<std::ptrdiff_t>(hi - lo + 1) * per);
        XFree(syms);
        return v;
    }

    // Every key code down on the server.
    std::vector<int> keysDown()
    {
        char keys[32] = {};
        XQueryKeymap(dpy, keys);
        std::vector<int> down;
        for (int kc = 0; kc < 256; ++kc)
            if (keys[kc / 8] & (1 << (kc % 8)))
                down.push_back(kc);
        return down;
    }

    // The key codes down with what they type now, for a failure message: a lent key
    // code shows its lent symbol, or none once given back.
    std::string keysDownText()
    {
        std::string s;
        for (int kc : keysDown()) {
            int per = 0;
            KeySym* syms = XGetKeyboardMapping(dpy, static_cast<KeyCode>(kc), 1, &per);
            const char* sym = syms && per > 0 ? XKeysymToString(syms[0]) : nullptr;
            s += " " + std::to_string(kc) + " (" + (sym ? sym : "no symbol") + ")";
            if (syms)
                XFree(syms);
        }
        return s.empty() ? " none" : s;
    }

    // Key codes with no symbol in the layout, from the highest down.
    std::vector<int> emptyKeycodes()
    {
        const auto layout = keyboardMapping();
        int lo = 0, hi = 0;
        XDisplayKeycodes(dpy, &lo, &hi);
        const std::ptrdiff_t per = std::ssize(layout) / (hi - lo + 1);
        std::vector<int> empty;
        for (int kc = hi; kc >= lo; --kc)
            if (std::all_of(layout.begin() + (kc - lo) * per, layout.begin() + (kc - lo + 1) * per,
                            [](KeySym k) { return k == NoSymbol; }))
                empty.push_back(kc);
        return empty;
    }

    Window focus()
    {
        Window f = 0;
        int revert = 0;
        XGetInputFocus(dpy, &f, &revert);
        return f;
    }

    std::string display;  // ":N", once started
    Display* dpy = nullptr;

private:
    std::unique_ptr<OwnX> server_;
};

}  // namespace zent_test

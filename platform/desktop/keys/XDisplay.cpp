// SPDX-License-Identifier: MIT
#include "platform/desktop/keys/XDisplay.h"

// Qt first: the X headers define macros (None, Bool, KeyPress, ...) that clash with Qt.
#include <QGuiApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XKB.h>
#include <X11/extensions/XTest.h>

namespace desktop::keys {

namespace {

// X errors on our connections are counted, not fatal (a window may go away at any
// time); errors on any other connection go to the handler that was there before.
std::vector<Display*> ourDisplays;
XErrorHandler previousHandler = nullptr;
int errorCount = 0;

int onXError(Display* d, XErrorEvent* e)
{
    if (std::find(ourDisplays.begin(), ourDisplays.end(), d) != ourDisplays.end()) {
        ++errorCount;
        return 0;
    }
    return previousHandler ? previousHandler(d, e) : 0;
}

void installErrorHandler(Display* d)
{
    // The handler is process-wide and must be set once: a second XSetErrorHandler would return
    // onXError itself as previousHandler, and an error on a foreign connection would then call it
    // without end.
    static bool installed = false;
    if (!installed) {
        previousHandler = XSetErrorHandler(onXError);
        installed = true;
    }
    ourDisplays.push_back(d);
}

// On success `why` stays untouched; forHost() passes in why_, which open() needs to find empty.
std::optional<std::string> hostDisplayName(std::string& why)
{
    if (!qGuiApp) {
        why = "no application";
        return std::nullopt;
    }
    const QString platform = QGuiApplication::platformName();
    const char* env = std::getenv("DISPLAY");
    if (platform == "xcb") {
        // Qt may be connected to another display than $DISPLAY names, so its own connection is
        // asked first and the variable is the fallback.
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            if (Display* d = x11->display())
                return std::string(DisplayString(d));
        if (env && *env)
            return std::string(env);
        why = "no X display";
        return std::nullopt;
    }
    if (platform.startsWith("wayland")) {
        if (env && *env)
            return std::string(env);
        why = "a Wayland session without X";
        return std::nullopt;
    }
    why = "the host is not on an X display (Qt platform \"" + platform.toStdString() + "\")";
    return std::nullopt;
}

}  // namespace

XDisplay::XDisplay(const std::string& name) { open(name); }

std::shared_ptr<XDisplay> XDisplay::forHost()
{
    std::shared_ptr<XDisplay> x(new XDisplay);
    if (auto name = hostDisplayName(x->why_))
        x->open(*name);
    return x;
}

void XDisplay::open(const std::string& name)
{
    name_ = name;
    Display* d = XOpenDisplay(name.c_str());
    if (!d) {
        why_ = "cannot open the X display \"" + name + "\"";
        return;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    int op = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    if (!XTestQueryExtension(d, &event, &error, &major, &minor))
        why_ = "the X display \"" + name + "\" has no X Test extension";
    else if (!XkbQueryExtension(d, &op, &event, &error, &xkbMajor, &xkbMinor))
        why_ = "the X display \"" + name + "\" has no keyboard extension";
    // why_ doubles as the failure flag, so it must be empty on entry. A connection that fails here
    // is closed before the error handler and the notifier know of it.
    if (!why_.empty()) {
        XCloseDisplay(d);
        return;
    }
    dpy_ = d;
    installErrorHandler(dpy_);
    // The notifier needs Qt's event loop; without an application, events are read only when
    // drain() is called directly.
    if (QCoreApplication::instance()) {
        notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(dpy_), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { drain(); });
    }
}

XDisplay::~XDisplay()
{
    if (!dpy_)
        return;
    // The notifier goes before the socket it watches. The display leaves ourDisplays only after
    // XCloseDisplay, whose final sync can still bring errors that onXError must recognize.
    notifier_.reset();
    XCloseDisplay(dpy_);
    std::erase(ourDisplays, dpy_);
}

bool XDisplay::synced()
{
    // XSync returns once the server has handled the requests sent, so their errors are counted by
    // the second reading. Errors that came in before this call are already in `before`.
    const int before = errorCount;
    XSync(dpy_, False);
    return errorCount == before;
}

void XDisplay::selectOnRoot(long mask)
{
    rootMask_ |= mask;
    XSelectInput(dpy_, DefaultRootWindow(dpy_), rootMask_);
}

void XDisplay::drain()
{
    // XPending also counts events Xlib queued while waiting for replies, which the socket notifier
    // would not report.
    while (XPending(dpy_)) {
        XEvent e;
        XNextEvent(dpy_, &e);
        for (const auto& listener : listeners_)
            listener(e);
    }
}

unsigned long parentWindow(Display* dpy, unsigned long w)
{
    Window r = 0, p = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, w, &r, &p, &children, &n))
        return 0;
    if (children)
        XFree(children);
    return p;
}

bool hasWindowProperty(Display* dpy, unsigned long w, unsigned long property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(dpy, w, property, 0, 0, False, AnyPropertyType, &type, &format, &count,
                                          &after, &data) == Success &&
                       type != None;
    if (data)
        XFree(data);
    return found;
}

}  // namespace desktop::keys

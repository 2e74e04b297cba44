// SPDX-License-Identifier: MIT
#include "platform/desktop/WindowFocus.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/desktop/wayland/Compositor.h"

namespace desktop {

namespace {

xcb_connection_t* connection()
{
    if (QGuiApplication::platformName() != "xcb")
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* c)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return screen ? screen->root : 0;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : 0;
}

// The 32-bit values of a property, empty when it is not there.
std::vector<uint32_t> property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type)
{
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, 1024), nullptr), &std::free);
    if (!reply || reply->format != 32 || reply->type != type)
        return {};
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return {data, data + xcb_get_property_value_length(reply.get()) / 4};
}

// A window manager that follows the desktop conventions names its check window on the root.
bool windowManagerRuns(xcb_connection_t* c)
{
    const auto check = property(c, rootWindow(c), atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    return !check.empty() && check[0] != 0;
}

bool viewable(xcb_connection_t* c, xcb_window_t w)
{
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr), &std::free);
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

void sendState(xcb_connection_t* c, xcb_window_t w, uint32_t action, const char* state)
{
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = w;
    e.type = atom(c, "_NET_WM_STATE");
    e.data.data32[0] = action;
    e.data.data32[1] = atom(c, state);
    e.data.data32[3] = 2;  // asked for by a program, not a pager
    xcb_send_event(c, 0, rootWindow(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&e));
}

// xfwm4 files a transient window in its parent's layer when it maps either of them,
// whatever the transient's states say, so another program's window covers it; asked again
// once both are mapped, it is put in the layer above. Asked at each map, as a withdrawn
// window loses it.
class AboveOnceMapped : public QObject, public QAbstractNativeEventFilter {
public:
    explicit AboveOnceMapped(QWidget* window) : QObject(window), window_(window)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~AboveOnceMapped() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || !window_)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY)
            return false;
        const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        const QWidget* parent = window_->parentWidget() ? window_->parentWidget()->window() : nullptr;
        const bool ours = map->window == window_->winId() || (parent && map->window == parent->winId());
        xcb_connection_t* c = connection();
        if (!ours || !window_->isVisible() || !c || !windowManagerRuns(c))
            return false;
        const auto id = static_cast<xcb_window_t>(window_->winId());
        // Already in the state, "add" alone would change nothing.
        sendState(c, id, 0, "_NET_WM_STATE_ABOVE");
        sendState(c, id, 1, "_NET_WM_STATE_ABOVE");
        xcb_flush(c);
        return false;
    }

private:
    QPointer<QWidget> window_;
};

}  // namespace

bool bypassesWindowManager()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && QGuiApplication::platformName() == "xcb";
}

bool barInsideHostWindow() { return QGuiApplication::platformName().startsWith("wayland") || showsOneWindow(); }

void keepOffFocus(QWidget* window)
{
    Qt::WindowFlags flags =
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint;
    if (bypassesWindowManager())
        flags |= Qt::X11BypassWindowManagerHint;
    else if (connection())
        new AboveOnceMapped(window);
    window->setWindowFlags(flags);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
}

void acceptFocus(QWidget* window, bool accept)
{
    if (!window->isWindow()) {
        if (accept)
            window->setFocus();
        else
            window->clearFocus();
        return;
    }
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowDoesNotAcceptFocus, !accept);
    // Told to the shown window directly: QWidget::setWindowFlags would hide it.
    window->overrideWindowFlags(flags);
    if (QWindow* handle = window->windowHandle())
        handle->setFlags(flags);
    window->setAttribute(Qt::WA_ShowWithoutActivating, !accept);
    if (!accept || !window->isVisible())
        return;
    window->activateWindow();
    // Qt asks with the time of the last event it saw, which a later focus change by
    // another program overrules; with no window manager to ask, the focus is set now.
    xcb_connection_t* c = connection();
    if (c && (!windowManagerRuns(c) || bypassesWindowManager())) {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(window->winId()), XCB_CURRENT_TIME);
        xcb_flush(c);
    }
}

void markSkipTaskbar(QWidget* window)
{
    xcb_connection_t* c = connection();
    if (!c)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    std::vector<uint32_t> states = property(c, id, state, XCB_ATOM_ATOM);
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t a = atom(c, name);
        if (std::find(states.begin(), states.end(), a) == states.end())
            states.push_back(a);
    }
    // Qt adds its own states (above, modal) to these when it maps the window.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, static_cast<uint32_t>(states.size()),
                        states.data());
    xcb_flush(c);
}

bool activeElsewhere(const QWidget* window)
{
    if (!window->isWindow())
        return activeElsewhere(window->window());
    xcb_connection_t* c = connection();
    if (!c || !windowManagerRuns(c))
        return false;
    const auto active = property(c, rootWindow(c), atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (active.empty())
        return false;
    const QWidget* under = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    return active[0] != window->winId() && !(under && active[0] == under->winId());
}

void FocusReturn::remember()
{
    window_ = 0;
    xcb_connection_t* c = connection();
    if (!c)
        return;
    if (windowManagerRuns(c)) {
        const auto active = property(c, rootWindow(c), atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
        if (!active.empty())
            window_ = active[0];
        return;
    }
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
    // None and PointerRoot name no window to go back to.
    if (reply && reply->focus > XCB_INPUT_FOCUS_POINTER_ROOT)
        window_ = reply->focus;
}

void FocusReturn::giveBack()
{
    const auto w = static_cast<xcb_window_t>(std::exchange(window_, 0));
    xcb_connection_t* c = w ? connection() : nullptr;
    if (!c || !viewable(c, w))
        return;
    if (windowManagerRuns(c) && !bypassesWindowManager()) {
        // Asked of the window manager as a pager would, so that it does not refuse it.
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = w;
        e.type = atom(c, "_NET_ACTIVE_WINDOW");
        e.data.data32[0] = 2;
        e.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, rootWindow(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&e));
    } else {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME);
    }
    xcb_flush(c);
}

}  // namespace desktop

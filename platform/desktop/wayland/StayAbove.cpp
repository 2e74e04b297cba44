// SPDX-License-Identifier: MIT
#include "platform/desktop/wayland/StayAbove.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace desktop {

namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

class Restacked : public QObject, public QAbstractNativeEventFilter {
public:
    Restacked(QWidget& bar, QWidget& host) : QObject(&bar), bar_(&bar), host_(&host)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
        // A window manager that frames the host window restacks the frame, not the host
        // window: the root's children tell of that. Qt's own choice of the root's events
        // stays as it is.
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            c_ = x11->connection();
        if (!c_)
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, root_), nullptr), &std::free);
        const uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
    }
    ~Restacked() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || !bar_ || !host_ || !bar_->isVisible())
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        xcb_window_t window = 0;
        if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY)
            window = reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window;
        else if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY)
            window = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
        if (!window || window == bar_->winId())
            return false;
        // The host window, or the frame that holds it, was mapped (on top of its siblings),
        // moved or moved up the stacking order: the bar goes on top again (which restacks
        // the bar alone, so no new notice of the host's follows).
        if (window == host_->winId() || window == topLevelOf(host_->winId()))
            bar_->raise();
        return false;
    }

private:
    // The child of the root that holds `w`: a window manager's frame, or `w` itself.
    xcb_window_t topLevelOf(WId w) const
    {
        auto window = static_cast<xcb_window_t>(w);
        while (c_ && window) {
            const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr),
                                                     &std::free);
            if (!tree || tree->parent == root_ || tree->parent == XCB_WINDOW_NONE)
                return window;
            window = tree->parent;
        }
        return window;
    }

    QPointer<QWidget> bar_, host_;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
};

}  // namespace

void keepAbove(QWidget& bar, QWidget& host) { new Restacked(bar, host); }

}  // namespace desktop

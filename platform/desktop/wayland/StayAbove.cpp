// SPDX-License-Identifier: MIT
#include "platform/desktop/wayland/StayAbove.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <xcb/xcb.h>

namespace desktop {

namespace {

class Restacked : public QObject, public QAbstractNativeEventFilter {
public:
    Restacked(QWidget& bar, QWidget& host) : QObject(&bar), bar_(&bar), host_(&host)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~Restacked() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || !bar_ || !host_ || !bar_->isVisible())
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY)
            return false;
        const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        // The host window moved, or moved up the stacking order: the bar goes on top
        // again (which restacks the bar alone, so no new notice of the host's follows).
        if (configure->window == host_->winId())
            bar_->raise();
        return false;
    }

private:
    QPointer<QWidget> bar_, host_;
};

}  // namespace

void keepAbove(QWidget& bar, QWidget& host) { new Restacked(bar, host); }

}  // namespace desktop

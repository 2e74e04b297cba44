// SPDX-License-Identifier: MIT
#include "platform/desktop/DesktopArea.h"

#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace desktop {

namespace {

// The desktop area: on X a window of its own whose background the server paints, so
// that the host window's backing store (1024 x 768 x 4 bytes on a 1024 x 768 screen)
// is written, and so resident, only where the menu bar, the SpeedBar, the status line
// and the icons are. Elsewhere it is painted as any widget.
class DesktopArea : public QWidget {
public:
    explicit DesktopArea(QWidget* parent) : QWidget(parent)
    {
        QPalette p = palette();
        p.setColor(QPalette::Window, desktopColour);
        setPalette(p);
        setAutoFillBackground(true);
        // The server's pixel is the colour's own value on a true-colour screen only; under
        // XWayland (which names its outputs so) cage showed no such background.
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (QGuiApplication::platformName() != "xcb" || !screen || screen->depth() < 24 ||
            screen->name().startsWith("XWAYLAND"))
            return;
        // Its siblings (the menu bar, the SpeedBar, the status line) stay in the window's.
        QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    // None on X: nothing paints it there but the server.
    QPaintEngine* paintEngine() const override
    {
        return testAttribute(Qt::WA_PaintOnScreen) ? nullptr : QWidget::paintEngine();
    }

protected:
    bool event(QEvent* e) override
    {
        auto* x = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x && testAttribute(Qt::WA_PaintOnScreen) &&
            (e->type() == QEvent::WinIdChange || e->type() == QEvent::Show)) {
            const std::uint32_t pixel = desktopColour.rgb() & 0xffffff;
            const auto id = static_cast<xcb_window_t>(winId());
            xcb_change_window_attributes(x->connection(), id, XCB_CW_BACK_PIXEL, &pixel);
            xcb_clear_area(x->connection(), 0, id, 0, 0, 0, 0);
            xcb_flush(x->connection());
        }
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent* e) override
    {
        if (!testAttribute(Qt::WA_PaintOnScreen))
            QWidget::paintEvent(e);
    }

private:
    static constexpr QColor desktopColour{0, 128, 128};
};

}  // namespace

QWidget* makeDesktopArea(QWidget* parent) { return new DesktopArea(parent); }

}  // namespace desktop

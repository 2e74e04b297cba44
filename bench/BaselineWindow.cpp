// The least a Qt Widgets program can do to show the bar: one window of the bar's
// size holding one plain widget for each object of the bar's layout, in the same
// tree and at the same places, painted once; then it exits.
#include <QApplication>
#include <QGuiApplication>
#include <QMap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <iostream>

#include "bar/layout/BarLayout.h"

namespace {

int px(host::LongInt twips) { return static_cast<int>((twips + 7) / 15); }

// Quits after the first paint of the window has been flushed to the screen, as
// zenthost --exit-after-paint does.
class QuitAfterFirstPaint : public QObject {
public:
    explicit QuitAfterFirstPaint(const QWidget& window) : window_(window) {}
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (!painted_ && event->type() == QEvent::Paint && target->isWidgetType() &&
            static_cast<QWidget*>(target)->window() == &window_) {
            painted_ = true;
            QTimer::singleShot(0, qApp, &QApplication::quit);
        }
        return false;
    }

private:
    const QWidget& window_;
    bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const host::Layout& layout = bar::barLayout();
    if (app.arguments().contains("--count")) {
        std::cout << layout.objects.size() << "\n";
        return 0;
    }

    QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    QuitAfterFirstPaint quit(window);
    app.installEventFilter(&quit);
    QMap<QString, QWidget*> made;
    const QString frontPage = QString::fromStdString(layout.objects.at(1).name);
    for (const host::ObjectSpec& spec : layout.objects) {
        const QString parent = QString::fromStdString(spec.parent);
        QWidget* w = new QWidget(parent.isEmpty() ? &window : made.value(parent, &window));
        w->setGeometry(px(spec.pos.x), px(spec.pos.y), px(spec.pos.w), px(spec.pos.h));
        w->setAutoFillBackground(true);
        const QString name = QString::fromStdString(spec.name);
        const QString path = parent.isEmpty() ? name : parent + "." + name;
        // As in a stack of pages, only the front page shows.
        w->setVisible(spec.visible && (!parent.isEmpty() || path == frontPage));
        if (!spec.name.empty())
            made.insert(path, w);
    }
    // The bar's place and size: 15360 × 450 twips just below the SpeedBar.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    window.setGeometry(screen.x(), screen.y() + px(1584), px(15360), px(450));
    window.show();
    return app.exec();
}

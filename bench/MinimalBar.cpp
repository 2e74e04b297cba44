// SPDX-License-Identifier: MIT
// The least a Qt bar can be: a frameless 1024 × 30 window holding 20 push buttons,
// which quits on the loop turn after its first paint, as zenthost --exit-after-paint
// does. Start-up time and memory of zenthost are taken against it. With --stay it runs
// until it is ended, for the memory of a running bar.
#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace {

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
    const bool stay = app.arguments().contains(QStringLiteral("--stay"));
    QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    QuitAfterFirstPaint quit(window);
    if (!stay)
        app.installEventFilter(&quit);
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 1; i <= 20; ++i)
        row->addWidget(new QPushButton(QString::number(i), &window));
    window.setGeometry(0, 0, 1024, 30);
    window.show();
    return app.exec();
}

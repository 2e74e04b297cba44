#include "platform/desktop/HostWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace desktop {

namespace {

// An iconized form: its title under a small picture; a double-click restores it.
class FormIcon : public QToolButton {
public:
    FormIcon(const QString& title, std::function<void()> restore, QWidget* parent)
        : QToolButton(parent), restore_(std::move(restore))
    {
        setText(title);
        setIcon(style()->standardIcon(QStyle::SP_TitleBarNormalButton));
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        setAutoRaise(true);
        setFixedSize(96, 64);
        setToolTip("Double-click to restore " + title);
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && restore_)
            restore_();
    }

private:
    std::function<void()> restore_;
};

}  // namespace

HostWindow::HostWindow()
{
    setWindowTitle("Zentrova host");
    QMenu* file = menuBar()->addMenu("&File");
    QAction* openForm = file->addAction("&Open Form...");
    QAction* runScript = file->addAction("&Run Script...");
    file->addSeparator();
    QAction* exit = file->addAction("E&xit");
    connect(openForm, &QAction::triggered, this, [this] { if (onOpenForm) onOpenForm(); });
    connect(runScript, &QAction::triggered, this, [this] { if (onRunScript) onRunScript(); });
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QToolBar* speedBar = addToolBar("SpeedBar");
    speedBar->setObjectName("SpeedBar");
    speedBar->setMovable(false);
    speedBar->setIconSize(QSize(24, 24));
    openForm->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    runScript->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    exit->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    speedBar->addAction(openForm);
    speedBar->addAction(runScript);
    speedBar->addAction(exit);

    desktop_ = new QWidget(this);
    desktop_->setObjectName("Desktop");
    desktop_->setAutoFillBackground(true);
    QPalette p = desktop_->palette();
    p.setColor(QPalette::Window, QColor(0, 128, 128));
    desktop_->setPalette(p);
    auto* icons = new QHBoxLayout(desktop_);
    icons->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    setCentralWidget(desktop_);

    status_ = new QLabel(this);
    status_->setObjectName("StatusLine");
    statusBar()->addWidget(status_, 1);
}

void HostWindow::setStatus(const QString& text) { status_->setText(text); }

QString HostWindow::status() const { return status_->text(); }

void HostWindow::restoreMenu() { menuBar()->show(); }

QPoint HostWindow::origin() const { return mapToGlobal(QPoint(0, 0)); }

QToolButton* HostWindow::addIcon(const QString& title, std::function<void()> restore)
{
    auto* icon = new FormIcon(title, std::move(restore), desktop_);
    desktop_->layout()->addWidget(icon);
    icon->show();
    return icon;
}

void HostWindow::closeEvent(QCloseEvent* event)
{
    if (onClose && !onClose())
        event->ignore();
    else
        event->accept();
}

}  // namespace desktop

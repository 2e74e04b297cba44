// SPDX-License-Identifier: MIT
#include "platform/desktop/HostWindow.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <map>

#include "platform/common/PluginLoader.h"
#include "platform/desktop/Autostart.h"
#include "platform/desktop/DesktopArea.h"
#include "platform/desktop/Dialogs.h"
#include "platform/desktop/FileIcon.h"
#include "platform/desktop/HelpPages.h"

namespace desktop {

namespace {

// The SpeedBar's pictures come from the desktop's icon theme; these drawn ones stand in
// where the theme has none. They carry their own light outline, so that they stay
// visible on a dark palette as on a light one.
QIcon drawnIcon(const std::function<void(QPainter&)>& draw)
{
    // The drawing functions below give their coordinates in this square of 24 by 24, the same size
    // as the SpeedBar's icons.
    QPixmap pm(24, 24);
    // A new pixmap starts with undefined pixels, so it is cleared before the painter begins; what
    // a drawing leaves untouched then shows the background.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return QIcon(pm);
}

QIcon openIcon()
{
    return drawnIcon([](QPainter& p) {
        p.setPen(QColor(120, 90, 20));
        p.setBrush(QColor(240, 200, 90));
        p.drawRect(3, 7, 18, 13);
        p.drawRect(3, 5, 8, 3);
    });
}

QIcon runIcon()
{
    return drawnIcon([](QPainter& p) {
        p.setPen(QPen(QColor(255, 255, 255), 1.5));
        p.setBrush(QColor(30, 120, 40));
        const QPointF tri[] = {{7, 4}, {20, 12}, {7, 20}};
        p.drawPolygon(tri, 3);
    });
}

QIcon exitIcon()
{
    return drawnIcon([](QPainter& p) {
        p.setPen(QPen(QColor(170, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(6, 6, 18, 18);
        p.drawLine(18, 6, 6, 18);
    });
}

QIcon formIcon()
{
    return drawnIcon([](QPainter& p) {
        p.setPen(Qt::black);
        p.setBrush(QColor(192, 192, 192));
        p.drawRect(2, 8, 20, 8);
        p.setBrush(QColor(0, 0, 128));
        p.drawRect(2, 8, 20, 2);
    });
}

// An iconized form: its title under a small picture; a double-click restores it.
class FormIcon : public QToolButton {
public:
    FormIcon(const QString& title, std::function<void()> restore, QWidget* parent)
        : QToolButton(parent), restore_(std::move(restore))
    {
        setText(title);
        setIcon(formIcon());
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        setAutoRaise(true);
        setFixedSize(96, 64);
        setToolTip("Double-click to restore " + title);
        setAccessibleName(title);
        setAccessibleDescription("minimized: double-click, or press Space, to restore");
        // Strong focus takes the keyboard by Tab and by a click, so that Space and Enter reach
        // keyPressEvent after either.
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && restore_)
            restore_();
    }
    // A single click does nothing, as on the desktop it stands for; the keyboard restores.
    void keyPressEvent(QKeyEvent* e) override
    {
        // The restore runs on the press of the key, not on its release. With an empty restore_
        // these keys go to the button like any others.
        if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && restore_)
            restore_();
        else
            QToolButton::keyPressEvent(e);
    }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        // The press of Space is taken by keyPressEvent above, so its release is kept from the
        // button too; the base class would otherwise get half of a key stroke.
        if (e->key() != Qt::Key_Space)
            QToolButton::keyReleaseEvent(e);
    }

private:
    std::function<void()> restore_;
};

// The status line and the host's message place are notifications in the status bar: a
// screen reader speaks each as it is shown, so every new text is shown afresh.
class SpokenLabel : public QAccessibleWidget {
public:
    explicit SpokenLabel(QLabel* label) : QAccessibleWidget(label, QAccessible::Notification), label_(label) {}
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? label_->text() : QAccessibleWidget::text(t);
    }

private:
    QLabel* label_;
};

constexpr const char* spokenProperty = "zentSpoken";

QAccessibleInterface* spokenFactory(const QString&, QObject* object)
{
    auto* label = qobject_cast<QLabel*>(object);
    return label && label->property(spokenProperty).toBool() ? new SpokenLabel(label) : nullptr;
}

QLabel* spokenLabel(const QString& text, QWidget* parent)
{
    static const bool installed = (QAccessible::installFactory(spokenFactory), true);
    (void)installed;
    auto* label = new QLabel(parent);
    label->setProperty(spokenProperty, true);
    label->setText(text);
    return label;
}

void say(QLabel* label, const QString& text)
{
    if (text == label->text())
        return;
    const bool shown = label->isVisible() && !text.isEmpty();
    if (shown)
        label->hide();
    label->setText(text);
    label->setToolTip(text);  // the whole of a text too long for the window
    if (shown)
        label->show();
}

}  // namespace

HostWindow::HostWindow(Chrome chrome)
{
    setWindowTitle("Zentrova host");
    desktop_ = makeDesktopArea(this);
    desktop_->setObjectName("Desktop");
    auto* icons = new QHBoxLayout(desktop_);
    icons->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    setCentralWidget(desktop_);
    if (chrome == Chrome::Now)
        buildChrome();
}

void HostWindow::buildChrome()
{
    if (status_)
        return;
    // The theme's icon once installed; the drawn one beside the program otherwise.
    const QString icons = QString::fromStdString(platform::dataDirectory()) + "/../icons/hicolor/";
    std::map<int, QString> files;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        files[size] = icons + QString("%1x%1/apps/zentrova.png").arg(size);
    QApplication::setWindowIcon(QIcon::fromTheme("zentrova", iconFromFiles(std::move(files))));

    QMenu* file = menuBar()->addMenu("&File");
    QAction* openForm = file->addAction("&Open Form...");
    QAction* runScript = file->addAction("&Run Script...");
    file->addSeparator();
    QAction* session = file->addAction("Start with the &Session");
    session->setObjectName("StartWithSession");
    session->setCheckable(true);
    session->setChecked(autostartEnabled());
    connect(session, &QAction::toggled, this, [this, session](bool on) {
        QString why;
        QStringList command{QString::fromStdString(platform::programPath())};
        if (!privDir_.isEmpty())
            command << "--priv" << privDir_;
        if (setAutostart(on, command, &why))
            return;
        QSignalBlocker keep(session);
        session->setChecked(!on);
        dialogs_.showBox(this, DialogKind::Stop, "Zentrova", "Could not change the start with the session:\n" + why);
    });
    file->addSeparator();
    QAction* exit = file->addAction("E&xit");
    connect(openForm, &QAction::triggered, this, &HostWindow::openFormRequested);
    connect(runScript, &QAction::triggered, this, &HostWindow::runScriptRequested);
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* help = menuBar()->addMenu("&Help");
    const std::pair<const char*, const char*> pages[] = {
        {"HelpGettingStarted", "&Getting Started"},
        {"HelpKeyboard", "The &Keyboard Path"},
        {"HelpSettings", "Where the &Settings Live"},
        {"HelpAbout", "&About Zentrova"},
    };
    for (const auto& [name, text] : pages) {
        QAction* page = help->addAction(text);
        page->setObjectName(name);
        const QString title = QString(text).remove('&');
        connect(page, &QAction::triggered, this, [this, name = QString(name), title] {
            const QString body = name == "HelpGettingStarted" ? gettingStartedPage()
                                 : name == "HelpKeyboard"     ? keyboardPage(shortcut_)
                                 : name == "HelpSettings"     ? settingsPage(privDir_, autostartPath())
                                                              : aboutPage();
            dialogs_.showBox(this, DialogKind::Info, title, body);
        });
    }

    QToolBar* speedBar = addToolBar("SpeedBar");
    speedBar->setObjectName("SpeedBar");
    speedBar->setMovable(false);
    speedBar->setIconSize(QSize(24, 24));
    openForm->setIcon(QIcon::fromTheme("document-open", openIcon()));
    runScript->setIcon(QIcon::fromTheme("system-run", runIcon()));
    exit->setIcon(QIcon::fromTheme("application-exit", exitIcon()));
    speedBar->addAction(openForm);
    speedBar->addAction(runScript);
    speedBar->addAction(exit);

    status_ = spokenLabel(statusText_, this);
    status_->setObjectName("StatusLine");
    statusBar()->addWidget(status_, 1);
    hostMessage_ = spokenLabel(hostMessageText_, this);
    hostMessage_->setObjectName("HostMessage");
    statusBar()->addPermanentWidget(hostMessage_);
}

void HostWindow::setStatus(const QString& text)
{
    statusText_ = text;
    if (status_)
        say(status_, text);
}

QString HostWindow::status() const { return statusText_; }

void HostWindow::setHostMessage(const QString& text)
{
    hostMessageText_ = text;
    if (hostMessage_)
        say(hostMessage_, text);
}

QString HostWindow::hostMessage() const { return hostMessageText_; }

// A menu bar still to be built comes up shown.
void HostWindow::restoreMenu()
{
    // menuBar() creates an empty bar when there is none, so it is not called before buildChrome
    // has run.
    if (status_)
        menuBar()->show();
}

// Maps the corner of the window's inside, below any title bar and frame, so the point changes when
// the window manager adds a frame.
QPoint HostWindow::origin() const { return mapToGlobal(QPoint(0, 0)); }

QToolButton* HostWindow::addIcon(const QString& title, std::function<void()> restore)
{
    auto* icon = new FormIcon(title, std::move(restore), desktop_);
    // The desktop under it is the X server's to paint, not the window's.
    icon->setBackgroundRole(QPalette::Window);
    icon->setAutoFillBackground(true);
    desktop_->layout()->addWidget(icon);
    icon->show();
    return icon;
}

void HostWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    emit placeChanged();
}

void HostWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    emit placeChanged();
}

void HostWindow::closeEvent(QCloseEvent* event)
{
    emit closing();
    // Accepted whatever the receivers did: closing carries no event, so they can finish their work
    // but cannot refuse the close.
    event->accept();
}

}  // namespace desktop

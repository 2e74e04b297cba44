// SPDX-License-Identifier: MIT
#include "platform/desktop/KeyDelivery.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/common/KeyNotation.h"
#include "platform/desktop/keys/XTestSender.h"

namespace desktop {

namespace {

// While keys wait or go, the host's windows keep painting, but what the user does on them
// is not run once the keys are done: a click or a key there stops the keys, and is
// dropped. (Held back, it came long after, or ran the button just stopped once more.)
class UserInputHeld : public QObject {
public:
    explicit UserInputHeld(std::function<void(const char* who)> stop) : stop_(std::move(stop))
    {
        qApp->installEventFilter(this);
    }
    ~UserInputHeld() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: stop_("a click"); return true;
        case QEvent::KeyPress: stop_("a key"); return true;
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::HoverEnter:
        case QEvent::HoverLeave:
        case QEvent::HoverMove:
        case QEvent::ContextMenu:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: return true;
        default: return false;
        }
    }

private:
    std::function<void(const char* who)> stop_;
};

}  // namespace

KeyDelivery::KeyDelivery(Report report) : report_(std::move(report))
{
    // The windows are followed from the start, to know which one the user was in.
    display_ = keys::XDisplay::forHost();
    windows_ = std::make_unique<keys::WindowTracker>(display_);
    wayland_ = chooseWaylandKeys(display_);
    if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) {
        toplevels_ = std::make_unique<Toplevels>(QCoreApplication::applicationName().toStdString());
        if (!toplevels_->connected()) {
            toplevelsWhyNot_ = toplevels_->whyNot();
            // Without an X display there are no X programs for the keys to reach either.
            qWarning().noquote() << (display_->connected() ? "keys after a program start reach X programs only:"
                                                           : "keys after a program start are not sent:")
                                 << QString::fromStdString(toplevelsWhyNot_);
            toplevels_.reset();
        }
    }
}

KeyDelivery::~KeyDelivery() = default;

void KeyDelivery::start()
{
    if (x_)
        return;
    x_ = std::make_unique<keys::XTestSender>(display_);
    if (const std::string why = x_->unguarded(); x_->connected() && !why.empty()) {
        standing_ = "The keyboard is not guarded: if the host ends while it types, keys may stay held down (" +
                    QString::fromStdString(why) + ")";
        tell(standing_);
    }
}

std::vector<std::string> KeyDelivery::programStarting()
{
    report_(standing_);
    started_.reset();
    windows_->programStarting();
    if (toplevels_)
        toplevels_->programStarting();
    static unsigned starts = 0;
    startupId_ = "zentrova-" + std::to_string(::getpid()) + "-" + std::to_string(++starts);
    return {"DESKTOP_STARTUP_ID=" + startupId_};
}

void KeyDelivery::programStarted(const platform::linux_host::StartedProgram& program, const std::string& name)
{
    windows_->programStarted(program, startupId_);
    started_ = StartedProgram{program, name, std::chrono::steady_clock::now()};
}

void KeyDelivery::programNotStarted() { started_.reset(); }

void KeyDelivery::wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(std::max(0, ms), &loop, &QEventLoop::quit);
    loop.exec();
}

void KeyDelivery::stop(const char* who)
{
    // Either route may be typing: the one chosen for the focus at the send.
    if (x_)
        x_->stopBy(who);
    if (wayland_.sender)
        wayland_.sender->stopBy(who);
}

void KeyDelivery::tell(const QString& reason)
{
    qWarning().noquote() << reason;
    report_(reason);
}

// An X program under XWayland reads the Wayland keys through XWayland's own keymap, not
// the one uploaded for the text: it is typed into through X Test on XWayland's display,
// which lends key codes there as on X11.
KeySender& KeyDelivery::sender()
{
    start();
    if (!wayland_.sender)
        return *x_;
    return x_->connected() && windows_->focused() == keys::WindowTracker::Focus::OtherProgram ? *x_ : *wayland_.sender;
}

// What the session lacks is said once, whether keys cannot go at all or reach X
// programs only.
void KeyDelivery::sayRouteOnce()
{
    if (saidRoute_ || (sender().connected() && wayland_.why.empty()))
        return;
    saidRoute_ = true;
    tell(QString::fromStdString(describeKeyRoute(wayland_.sender.get(), wayland_.why, *x_)));
}

// Keys sent just after a program start are meant for that program, which seldom has a
// window yet: they wait for one, with the event loop running (a click or key on the host
// stops the wait), and are not typed at all when none comes: never into the window the
// user was in.
bool KeyDelivery::waitForProgram()
{
    const auto started = std::exchange(started_, std::nullopt);
    if (!started || !(toplevels_ || windows_->connected())) {
        // (On XWayland no X focus means a native program has it: nothing to give back.)
        if (!wayland_.sender || windows_->focused() != keys::WindowTracker::Focus::Nobody)
            windows_->giveBackFocus();
        return true;
    }
    const auto deadline = started->at + std::chrono::milliseconds(settings_.programWaitMs);
    // (An X program's running instance is known by the startup id on its X window, which
    // only the X side sees; it counts once the compositor has the seat's focus there too.)
    auto programFocused = [&] {
        if (!toplevels_)
            return windows_->programFocused();
        return toplevels_->programFocused(started->processes) ||
               (windows_->programFocused() && toplevels_->xWindowFocused());
    };
    bool focused = false;
    while (!stoppedBy_ && !(focused = programFocused()) && std::chrono::steady_clock::now() < deadline)
        wait(20);
    const QString name = QString::fromStdString(started->name);
    if (stoppedBy_) {
        tell(QString("Keys are not sent: stopped by %1 on the host while waiting for %2's window")
                 .arg(stoppedBy_, name));
    } else if (!focused) {
        QString why = QString("Keys are not sent: %1 showed no window within %2 s (ZENTHOST_KEY_WAIT)")
                          .arg(name)
                          .arg(settings_.programWaitMs / 1000.0);
        if (toplevels_ && !toplevels_->otherFocusedAppId().empty())
            why += QString("; the new window with the focus (%1) is not of %2, nor of a program it handed over to")
                       .arg(QString::fromStdString(toplevels_->otherFocusedAppId()), name);
        else if (!toplevelsWhyNot_.empty())
            why +=
                QString("%1; a native Wayland window cannot be told to be its: %2")
                    .arg(display_->connected() ? " among the X windows" : "", QString::fromStdString(toplevelsWhyNot_));
        tell(why);
    }
    return focused && !stoppedBy_;
}

void KeyDelivery::send(const std::string& keys)
{
    if (!started_)
        report_(standing_);
    // The text itself is never told: a button may type a password.
    const platform::ParsedKeys parsed = platform::parseKeys(keys);
    if (parsed.error) {
        tell("Keys are not sent: " + QString::fromStdString(parsed.error->message));
        started_.reset();
        return;
    }
    start();
    sayRouteOnce();
    if (!sender().connected() || parsed.strokes.empty()) {
        started_.reset();
        return;
    }
    stoppedBy_ = nullptr;
    UserInputHeld held([this](const char* who) {
        if (stoppedBy_)
            return;
        stoppedBy_ = who;
        stop(who);
    });
    if (!waitForProgram())
        return;
    std::string why;
    if (!sender().send(
            parsed.strokes, settings_.pauseMs, [this](int ms) { wait(ms); }, &why))
        tell("Keys: " + QString::fromStdString(why));
}

}  // namespace desktop

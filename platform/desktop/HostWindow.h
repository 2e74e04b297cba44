// SPDX-License-Identifier: MIT
// The host's own window: a menu bar, the SpeedBar, a desktop area on which forms are
// iconized, and a status line.
#pragma once

#include <QMainWindow>
#include <functional>

#include "platform/desktop/Dialogs.h"

class QLabel;
class QToolButton;

namespace desktop {

class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    // Later: the menu bar, SpeedBar and status line wait for buildChrome(), so that a
    // host starting with a bar shows the bar first and pays for the rest after.
    enum class Chrome { Now, Later };
    explicit HostWindow(Chrome chrome = Chrome::Now);

    void buildChrome();

    void setStatus(const QString& text);
    QString status() const;
    // The host's own message place, at the right of the status bar: what the host says of
    // its keys and programs stays there until the next press, whatever the bar shows.
    void setHostMessage(const QString& text);
    QString hostMessage() const;
    // The private folder the host uses, which a start with the session opens again.
    void setPrivateFolder(const QString& dir) { privDir_ = dir; }
    // The key grabbed for the bar, which the Help menu names; empty for none.
    void setBarShortcut(const QString& keys) { shortcut_ = keys; }
    // Shows the host's own menu bar again, whatever a form did to it.
    void restoreMenu();
    // The point from which forms are placed: the window's top-left corner on screen.
    QPoint origin() const;
    // An icon on the desktop area for an iconized form; double-clicking it calls `restore`.
    QToolButton* addIcon(const QString& title, std::function<void()> restore);
    // Every dialog of the host goes through here.
    Dialogs& dialogs() { return dialogs_; }

signals:
    // The File menu's or the SpeedBar's "Open Form..." and "Run Script...".
    void openFormRequested();
    void runScriptRequested();
    // The window is closing, by its menu, its frame or the session; it closes once the
    // receivers return.
    void closing();
    // The origin moved or the size changed: the window manager framed, maximized or moved
    // the window.
    void placeChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* status_ = nullptr;
    QString statusText_;  // kept while there is no status line yet
    QLabel* hostMessage_ = nullptr;
    QString hostMessageText_;
    QWidget* desktop_;
    QString privDir_;
    QString shortcut_;
    Dialogs dialogs_;
};

}  // namespace desktop

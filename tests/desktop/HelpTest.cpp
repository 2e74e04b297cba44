// SPDX-License-Identifier: MIT
// What the host teaches a new user: the Help menu's pages, and a ZentroKey's tooltip that
// names the gestures that program it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QToolTip>

#include "platform/desktop/DesktopHost.h"
#include "platform/desktop/FormView.h"
#include "platform/desktop/HostWindow.h"
#include "platform/desktop/ObjectWidget.h"

namespace {

// The text of the box an action of the Help menu opens.
QString pageOf(desktop::HostWindow& window, const QString& objectName)
{
    // Looks the action up by its Qt object name. When there is none, the returned text names the
    // missing action, so the caller's word checks fail with a readable message instead of a null
    // pointer being triggered.
    auto* action = window.findChild<QAction*>(objectName);
    if (!action)
        return "no action " + objectName;
    QString shown;
    // The hook has to be in place before the trigger, because the box opens and is answered while
    // trigger() runs. A dialog that is no message box is still accepted, but leaves the result
    // empty.
    window.dialogs().setHook([&](QDialog& d, desktop::DialogKind) {
        if (auto* box = qobject_cast<QMessageBox*>(&d))
            shown = d.windowTitle() + "\n" + box->text();
        d.accept();
    });
    action->trigger();
    // The hook holds a reference to the local string, so it must be gone before this function
    // returns.
    window.dialogs().setHook(nullptr);
    return shown;
}

TEST(HelpMenu, EachPageSaysWhatANewUserNeeds)
{
    desktop::HostWindow window;
    window.setPrivateFolder("/home/ann/.local/share/zentrova/priv");
    window.setBarShortcut("Super+Z");
    // Each action's object name is paired with words its page must contain. The settings path
    // expected below is the private folder set above plus "/Zentrova.ini".
    const std::pair<const char*, std::vector<const char*>> pages[] = {
        {"HelpGettingStarted", {"Ctrl+right-click", "Shift+right-click", "Right-click", "Tools"}},
        {"HelpKeyboard", {"Super+Z", "Tab", "Space", "Menu", "Escape", "zenthost --focus-bar"}},
        {"HelpSettings", {"/home/ann/.local/share/zentrova/priv/Zentrova.ini", "Mcrolist.txt", "autostart"}},
        {"HelpAbout", {"Zentrova " ZENT_VERSION, "MIT"}},
    };
    for (const auto& [action, words] : pages) {
        const QString page = pageOf(window, action);
        for (const char* word : words)
            EXPECT_TRUE(page.contains(word)) << action << " lacks " << word << ":\n" << page.toStdString();
    }
    // Without a grabbed key the keyboard page says how to get one.
    window.setBarShortcut("");
    // The same window is asked again, so the page has to follow the shortcut as it is now, not as
    // it was at the first opening.
    const QString page = pageOf(window, "HelpKeyboard");
    EXPECT_FALSE(page.contains("Super+Z")) << page.toStdString();
    EXPECT_TRUE(page.contains("ZENTHOST_SHORTCUT")) << page.toStdString();
}

TEST(HelpMenu, AZentroKeyShowsTheMouseItsRightClickGestures)
{
    QTemporaryDir dir;
    desktop::DesktopHost host({dir.path(), ZENT_PLUGIN_DIR, {ZENT_PLUGIN_DIR}, ZENT_PICTURE_DIR});
    host.window().dialogs().setHook([](QDialog& d, desktop::DialogKind) { d.accept(); });
    desktop::FormView* bar = host.openForm("zentform");
    ASSERT_NE(bar, nullptr);
    // Sends the tooltip event straight to the widget, so no real hovering or delay is involved. No
    // visible tip gives an empty string.
    auto tipOf = [&](const char* object) {
        desktop::ObjectWidget* w = bar->widget(bar->runtime().resolve(object));
        QHelpEvent e(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(w, &e);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // This comes before the ZentroKey because QToolTip is shared by the whole application: a tip
    // already showing would be read here as MOVER's own.
    EXPECT_EQ(tipOf("MOVER"), "");
    const QString tip = tipOf("ZENTRKEY5");
    for (const char* gesture : {"Right-click: choose its picture", "Ctrl+right-click: program its command",
                                "Shift+right-click: enter its message"})
        EXPECT_TRUE(tip.contains(gesture)) << tip.toStdString();
    host.window().dialogs().setHook(nullptr);
    host.closeAll();
}

}  // namespace

// SPDX-License-Identifier: MIT
// The bar without a mouse: its objects as a screen reader sees them, and the keyboard
// path's mark, presses and menu gestures, on the real widgets (offscreen).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <fstream>

#include "platform/desktop/DesktopHost.h"
#include "platform/desktop/Dialogs.h"
#include "platform/desktop/FormView.h"
#include "platform/desktop/ObjectWidget.h"
#include "tests/common/SettingsFile.h"
#include "tests/desktop/HostFixture.h"

namespace {

using desktop::DialogKind;

// Opens the bar on prepared settings and drives it by key events sent to its window. The helpers
// take object names, resolve them to the runtime's indexes and read back either the accessible
// interface or the keyboard mark.
class KeyboardPath : public zent_test::DesktopHostFixture {
protected:
    void SetUp() override
    {
        // A fatal assertion in the base SetUp returns only from that function, so the check after
        // it keeps the lines below from using a host that was never made.
        DesktopHostFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Both files are written before the bar opens, so that it comes up with them. The message
        // "Say hello" of key 2 is what the tests later find in that button's accessible name.
        write("Zentrova.ini", zent_test::settingsFile({{2, "ZENTRKEY2|M|ab||Say hello|"}}, "RECORDER|Recorder.exe|x"));
        write("Mcrolist.txt", "blank\n");
        openBar();
    }

    int index(const char* name) const { return bar->runtime().resolve(name); }
    // The interface belongs to Qt's accessibility cache, so callers use the pointer without
    // deleting it.
    QAccessibleInterface* accessible(const char* name) const
    {
        return QAccessible::queryAccessibleInterface(bar->widget(index(name)));
    }
    std::string name(const char* object) const { return accessible(object)->text(QAccessible::Name).toStdString(); }
    // Sends a press without a release, directly to the bar's window whatever has the focus.
    // sendEvent returns after the event is handled, so a test can check the outcome on the next
    // line.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, k, mods);
        QApplication::sendEvent(bar->window(), &press);
    }
    std::string marked() const
    {
        // A negative cursor means that no button is marked, which the tests see as an empty name.
        const int i = bar->keyCursor();
        return i < 0 ? "" : bar->runtime().object(i).name();
    }
};

TEST_F(KeyboardPath, WhatAPersonCanPressIsANamedPushButtonAndTheRestCarriesItsOwnRole)
{
    // A key with a message has it after its number, as ZENTRKEY2 does; a key without one has the
    // number alone.
    const std::pair<const char*, const char*> named[] = {
        {"ZENTRKEY2", "ZentroKey 2: Say hello"},
        {"ZENTRKEY3", "ZentroKey 3"},
        {"ZENTRKEY16", "ZentroKey 16"},
        {"INFO", "System information and quick help"},
        {"RECORDER", "Recorder and macro list"},
        {"BARPAGE.TOOLS", "Tools: edit or clear a button"},
        {"MOVER", "Move the bar"},
        {"SAVECLOSE", "Close Zentrova"},
        {"MINIMBTN", "Save and minimize"},
        {"DOIT", "Do it!"},
        {"DONT", "Cancel"},
    };
    for (const auto& [object, expected] : named) {
        SCOPED_TRACE(object);
        EXPECT_EQ(accessible(object)->role(), QAccessible::PushButton);
        EXPECT_EQ(name(object), expected);
    }
    EXPECT_EQ(accessible("SEND")->role(), QAccessible::RadioButton);
    EXPECT_EQ(name("SEND"), "+ SENDKEYS..");
    EXPECT_EQ(accessible("ZENTRKEY3.NUMBER")->role(), QAccessible::Graphic);
    EXPECT_EQ(accessible("DISKCHAR")->role(), QAccessible::StaticText);
    // A picture, a symbol and a group say nothing of their internal names.
    for (const char* unnamed : {"ZENTRKEY3.NUMBER", "DISKCHAR", "CMDBOX", "BARPAGE"})
        EXPECT_EQ(name(unnamed), "") << unnamed;
    // Nothing has changed yet, so the save button has no description. The menu gesture test checks
    // the text it gets after a change.
    EXPECT_EQ(accessible("MINIMBTN")->text(QAccessible::Description), "");
}

// A screen reader's next and previous go the way the eye does, whatever order the
// widgets were made or raised in.
TEST_F(KeyboardPath, TheBarsObjectsStandInScreenOrder)
{
    QAccessibleInterface* page = accessible("BARPAGE");
    std::vector<std::string> buttons;
    // Starts below zero so that a first child at x = 0 passes. Equal positions pass too, since
    // objects may stand above one another.
    int lastX = -1;
    for (int i = 0; i < page->childCount(); ++i) {
        QAccessibleInterface* child = page->child(i);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(page->indexOfChild(child), i);
        EXPECT_GE(child->rect().x(), lastX) << child->text(QAccessible::Name).toStdString();
        lastX = child->rect().x();
        if (child->role() == QAccessible::PushButton)
            buttons.push_back(child->text(QAccessible::Name).toStdString());
    }
    // Has to be fatal: the range of three taken below would run past the end of a shorter list.
    ASSERT_GE(buttons.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(buttons.begin(), buttons.begin() + 3),
              (std::vector<std::string>{"ZentroKey 1", "ZentroKey 2: Say hello", "ZentroKey 3"}));
}

TEST_F(KeyboardPath, TheMarkMovesFromLeftToRightAndAroundAndEscapeTakesItAway)
{
    EXPECT_EQ(marked(), "");
    bar->enterKeyboard();
    EXPECT_EQ(marked(), "ZENTRKEY1");
    EXPECT_TRUE(accessible("ZENTRKEY1")->state().focused);
    key(Qt::Key_Tab);
    EXPECT_EQ(marked(), "ZENTRKEY2");
    // Right and Down both step forward: from ZENTRKEY2 to 3, then to 4.
    key(Qt::Key_Right);
    key(Qt::Key_Down);
    EXPECT_EQ(marked(), "ZENTRKEY4");
    // Backtab, Left and Up each step back, from ZENTRKEY4 over 3 and 2 to 1.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    key(Qt::Key_Left);
    key(Qt::Key_Up);
    EXPECT_EQ(marked(), "ZENTRKEY1");
    // Stepping back from the first button wraps round to the last one.
    key(Qt::Key_Left);
    EXPECT_EQ(marked(), "MINIMBTN");
    key(Qt::Key_Left);
    EXPECT_EQ(marked(), "SAVECLOSE");
    key(Qt::Key_Escape);
    EXPECT_EQ(marked(), "");
    EXPECT_FALSE(accessible("SAVECLOSE")->state().focused);
}

TEST_F(KeyboardPath, EnterOrSpacePressesAsAClickDoesAndEndsThePath)
{
    for (const Qt::Key press : {Qt::Key_Return, Qt::Key_Space}) {
        // Emptied in each round, so that the message left by Return cannot satisfy the check for
        // Space.
        host->window().setStatus("");
        bar->enterKeyboard();
        key(press);  // ZENTRKEY1 has no command
        EXPECT_EQ(host->window().status(), "This button not programmed for commands") << press;
        EXPECT_EQ(marked(), "") << press;
        // The mark is gone after the press, but the runtime's focus stays on the button pressed.
        EXPECT_EQ(bar->runtime().object(bar->runtime().focus()).name(), "ZENTRKEY1") << press;
    }
}

// The Menu key (or Shift+F10) with Ctrl and Shift as for the mouse's right-click.
TEST_F(KeyboardPath, TheMenuKeyMakesTheRightClickGesturesOfTheMarkedButton)
{
    // Hides the fixture's member of the same name. The hook is set directly here instead of
    // through answerWith, so only this list is filled.
    std::vector<std::string> seen;
    host->window().dialogs().setHook([&](QDialog& d, DialogKind kind) {
        seen.push_back(d.windowTitle().toStdString());
        // Only the text dialog is filled in and accepted. The picture dialog is rejected, so the
        // message is the only change these dialogs make.
        if (kind == DialogKind::Text) {
            d.findChild<QLineEdit*>(desktop::valueEditName)->setText("Open the mail");
            d.accept();
        } else {
            d.reject();
        }
    });
    bar->enterKeyboard();
    key(Qt::Key_Menu);
    EXPECT_EQ(seen, std::vector<std::string>{"Select a picture"});
    // The message becomes the button's name, and the save button tells the change.
    key(Qt::Key_Menu, Qt::ShiftModifier);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(name("ZENTRKEY1"), "ZentroKey 1: Open the mail");
    EXPECT_EQ(accessible("MINIMBTN")->text(QAccessible::Description), "unsaved changes");
    // Unlike Return or Space, a menu gesture leaves the mark in place, so the next gesture acts on
    // the same button.
    EXPECT_EQ(marked(), "ZENTRKEY1");
    // Ctrl+Shift+F10 is Ctrl with the Menu key: the command page, its first option marked.
    key(Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier);
    // The runtime has switched pages, and the mark has moved along to an object of the new page.
    EXPECT_EQ(bar->runtime().object(bar->runtime().currentPage()).name(), "CMDPAGE");
    EXPECT_EQ(marked(), "MENU");
    key(Qt::Key_Tab);
    EXPECT_EQ(marked(), "EXEC");
}

TEST_F(KeyboardPath, TheMinimizedBarIsAButtonThatTheKeyboardRestores)
{
    bar->enterKeyboard();
    key(Qt::Key_Left);  // the save and minimize button, last on the bar
    key(Qt::Key_Return);
    ASSERT_TRUE(bar->runtime().isMinimized());
    QToolButton* icon = bar->icon();
    ASSERT_NE(icon, nullptr);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(icon);
    EXPECT_EQ(a->role(), QAccessible::PushButton);
    EXPECT_EQ(a->text(QAccessible::Name), "Zentrova");
    EXPECT_NE(a->text(QAccessible::Description), "");
    // Goes to the icon itself, since the key() helper sends to the bar's window.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(icon, &space);
    EXPECT_FALSE(bar->runtime().isMinimized());

    // The shortcut's way in restores an iconized bar before it marks a button.
    bar->gesture([&] { bar->runtime().minimize(); });
    // Makes sure the bar really is minimized again; otherwise the checks after focusBar() would
    // pass without any restoring.
    ASSERT_TRUE(bar->runtime().isMinimized());
    host->focusBar();
    EXPECT_FALSE(bar->runtime().isMinimized());
    EXPECT_TRUE(bar->window()->isVisible());
    // Asks only that some button is marked, not which one.
    EXPECT_NE(marked(), "");
}

}  // namespace

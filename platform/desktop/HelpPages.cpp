// SPDX-License-Identifier: MIT
#include "platform/desktop/HelpPages.h"

namespace desktop {

QString gettingStartedPage()
{
    return "The sixteen numbered buttons on the bar, the ZentroKeys, are yours to program:\n\n"
           "Right-click: choose its picture\n"
           "Ctrl+right-click: program its command: keys to send, a program to start, a program and then "
           "keys, or a script\n"
           "Shift+right-click: enter its message, which the status line shows while the mouse is over it\n\n"
           "A left click runs the button's command. The Tools button edits or clears a button, the Info "
           "button tells about the system, the Recorder button starts a macro recorder and keeps your list "
           "of macros, and the Mover button moves the bar.";
}

QString keyboardPage(const QString& shortcut)
{
    const QString reach = shortcut.isEmpty()
                              ? "No key is grabbed for the bar here. Set ZENTHOST_SHORTCUT to a key before the "
                                "host starts, or bind `zenthost --focus-bar` to a key in your "
                                "desktop's settings."
                              : shortcut + " takes the keyboard to the bar; `zenthost --focus-bar` does the same.";
    return reach +
           "\n\nOn the bar, Tab or the arrow keys move the mark from button to button. Space or Enter presses "
           "the marked button, and its keys go to the program you were in. The Menu key (or Shift+F10) is "
           "a right-click, with Ctrl and Shift as for the mouse. Escape gives the keyboard back.";
}

QString settingsPage(const QString& privDir, const QString& autostartEntry)
{
    return "Your buttons and your list of macros live in two plain-text files:\n\n" + privDir + "/Zentrova.ini\n" +
           privDir +
           "/Mcrolist.txt\n\n"
           "They are written when you save and minimize the bar or close it. "
           "Start with the Session, on the File menu, writes the autostart entry " +
           autostartEntry + ".";
}

QString aboutPage()
{
    return "Zentrova " ZENT_VERSION "\n\nA programmable button bar for the desktop.\nReleased under the MIT licence.";
}

}  // namespace desktop

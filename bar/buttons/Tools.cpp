// SPDX-License-Identifier: MIT
#include "bar/buttons/Tools.h"

#include "bar/buttons/StorableText.h"
#include "bar/layout/Names.h"
#include "bar/state/BarPage.h"
#include "bar/state/CommandCodes.h"
#include "bar/state/ErrorBox.h"
#include "host/Objects.h"

namespace bar {

namespace {
// Edits or clears one entry of the page's button table: a plain click leads to FixCmd, a
// shift-click to ClearBtn. Both let chooseButton ask for a number into the page's hot, work on
// that entry and put hot back to 0 at the end. Code, command, picture path and message sit in
// separate arrays under the same number, counted from 1, so they have to be changed together.
// Changes are announced through recordButtonChange.
constexpr const char* hint = "Edit a custom command/+[Shift] to clear button settings.";
constexpr const char* clearTitle = "Clear which button? 1..";
constexpr const char* editTitle = "Edit which button? 1..";
constexpr const char* outOfRange = "Number is out of range. ";
constexpr const char* enterInRange = "Please enter an integer from 1 to ";
constexpr const char* confirmTitle = "Confirm";
constexpr const char* clearQuestion = "Clear settings for Button ";
constexpr const char* clearedBefore = "Custom settings for Button ";
constexpr const char* clearedAfter = " have been cleared.";
constexpr const char* clearCancelled = "Operation cancelled.  Custom settings retained.";
constexpr const char* noCommands = "This button has no commands attached to it";
constexpr const char* keysTitle = "sendKeys.. to Desktop";
constexpr const char* executeTitle = "Execute..";
constexpr const char* sendTitle = "Sendkeys..";
constexpr const char* playTitle = "Play (script)..";
}  // namespace

void Tools::bind(host::HandlerTable& handlers)
{
    host::bind(handlers, names::tools, *this,
               {{host::EventKind::mouseEnter, &Tools::mouseEnter},
                {host::EventKind::mouseExit, &Tools::mouseExit},
                {host::EventKind::mouseClick, &Tools::mouseClick}});
}

void Tools::mouseEnter(host::Event& event)
{
    event.doDefault();
    host_.message(hint);
}

void Tools::mouseExit(host::Event& event)
{
    event.doDefault();
    host_.message("");
}

void Tools::mouseClick(host::Event& event)
{
    event.doDefault();
    if (event.isShiftKeyDown())
        ClearBtn();
    else
        FixCmd();
}

// 0 is also what a cancelled dialog leaves, so it and anything below end quietly.
bool Tools::chooseButton(const host::String& title)
{
    BarPage& p = page_;
    p.hot = 0;
    // The upper limit completes the title: with nbtns at 10 it ends in "1..10".
    host_.view(title + std::to_string(p.nbtns), p.hot);
    host_.sleep();
    if (p.hot > p.nbtns) {
        // The inner parentheses make a string first; two character pointers could not be added.
        // The number too high stays in hot, and both callers reset it.
        reportError(host_, outOfRange + (enterInRange + std::to_string(p.nbtns)));
        return false;
    }
    return p.hot >= 1;
}

void Tools::ClearBtn()
{
    BarPage& p = page_;
    if (chooseButton(clearTitle)) {
        const host::SmallInt n = p.hot;
        const host::String number = std::to_string(n);
        // Stays done whatever the answer: the question shows them as empty lines.
        for (auto* field : {&p.bttncmd, &p.bttnpic, &p.bttnmsg})
            if (!field->isAssigned(n))
                field->set(n, "");
        // The loop above has made sure that all three fields are assigned before they are indexed
        // here.
        const host::String answer = host_.msgQuestion(
            confirmTitle, clearQuestion + number + ":\n" + p.bttncmd[n] + "\n" + p.bttnpic[n] + "\n" + p.bttnmsg[n]);
        host_.sleep();
        // Any other answer keeps the settings.
        if (answer == "Yes") {
            // With this code a push of the key only shows that it is not programmed.
            p.cmdcode.set(n, codes::none);
            p.bttncmd.set(n, "");
            p.bttnpic.set(n, "");
            p.bttnobj.attach(host_, p.objname[n]);
            // Reverses what setPic did. ZentroKey::visiblePicture goes by the number's visibility
            // to choose which of the two to invert, so exactly one should show.
            p.bttnobj.child(host_, names::number).setVisible(true);
            p.bttnobj.child(host_, names::userPic).setVisible(false);
            // The message becomes empty, not unset: entering the key now clears the status line,
            // and setMsg starts from an empty text instead of its prompt.
            p.bttnmsg.set(n, "");
            p.recordButtonChange();
            host_.message(clearedBefore + number + clearedAfter);
        } else {
            host_.message(clearCancelled);
        }
    }
    // With hot at 0, setCmd stores nothing until a button is named again.
    p.hot = 0;
}

// The dialogs start from the present command; a cancelled one gives it back as it
// was. Once a button was named the settings count as changed, unless a typed text
// was refused: then the button and the flags stay exactly as they were.
void Tools::FixCmd()
{
    BarPage& p = page_;
    if (chooseButton(editTitle)) {
        const host::SmallInt n = p.hot;
        // A button whose code was never set counts as one without a command.
        const host::String code = p.cmdcode.valueOr(n, codes::none);
        p.cmd = p.bttncmd.valueOr(n, "");
        auto ask = [this](const char* title, host::String& text) {
            host_.view(title, text);
            host_.sleep();
            return storable(host_, text);
        };
        bool refused = false;
        if (code == codes::keys || code == codes::program || code == codes::script) {
            refused = !ask(code == codes::keys ? keysTitle : code == codes::program ? executeTitle : playTitle, p.cmd);
            if (!refused)
                p.bttncmd.set(n, p.cmd);
        } else if (code == codes::programThenKeys) {
            // "calc]abc" gives the program "calc" and the keys "abc". Only two parts are read, so
            // a third one is lost when the entry is put together again.
            host::Array<host::String> parts = host_.breakApart(p.cmd, codes::programAndKeys);
            host::String program = parts.valueOr(1, ""), keys = parts.valueOr(2, "");
            refused = !ask(executeTitle, program);
            // Without a program there is nothing to send keys to, so the second dialog is skipped
            // and the whole command is stored as empty.
            if (!refused && !program.empty())
                refused = !ask(sendTitle, keys);
            if (!refused)
                p.bttncmd.set(n, program.empty() ? "" : program + codes::programAndKeys + keys);
        } else {
            host_.message(noCommands);
        }
        if (!refused) {
            // An emptied command takes the message with it; the picture stays.
            if (p.bttncmd.valueOr(n, "").empty()) {
                // Code and command are emptied together, so no key keeps a code with nothing to
                // run.
                p.cmdcode.set(n, codes::none);
                p.bttnmsg.set(n, "");
            }
            p.recordButtonChange();
        }
    }
    p.hot = 0;
    // cmd is working space shared with the key's punchIt and the programmer's setCmd, which also
    // leave it empty.
    p.cmd = "";
}

}  // namespace bar

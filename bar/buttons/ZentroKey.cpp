// SPDX-License-Identifier: MIT
#include "bar/buttons/ZentroKey.h"

#include <string_view>

#include "bar/buttons/ButtonProgrammer.h"
#include "bar/buttons/CmdOpts.h"
#include "bar/layout/Names.h"
#include "bar/state/BarPage.h"
#include "bar/state/CommandCodes.h"
#include "bar/state/Variables.h"

namespace bar {

namespace {
constexpr const char* notProgrammed = "This button not programmed for commands";
constexpr const char* mouseGestures =
    "Right-click: choose its picture\nCtrl+right-click: program its command\nShift+right-click: enter its message";
constexpr const char* keyGestures =
    "Menu: choose its picture, Ctrl+Menu: program its command, Shift+Menu: enter its message";
}  // namespace

void ZentroKey::bind(host::HandlerTable& handlers, const host::String& name)
{
    host::bind(handlers, name, *this,
               {{host::EventKind::open, &ZentroKey::open},
                {host::EventKind::pushButton, &ZentroKey::pushButton},
                {host::EventKind::mouseEnter, &ZentroKey::mouseEnter},
                {host::EventKind::mouseExit, &ZentroKey::mouseExit},
                {host::EventKind::mouseRightDown, &ZentroKey::mouseRightDown},
                {host::EventKind::mouseRightUp, &ZentroKey::mouseRightUp}});
}

// The number is the text after the button names' common prefix.
void ZentroKey::open(host::Event& event)
{
    event.doDefault();
    const host::String name = host::UIObject(host_, event.target()).name();
    n = static_cast<host::SmallInt>(std::stoi(name.substr(std::string_view(names::keyPrefix).size(), 2)));
}

void ZentroKey::pushButton(host::Event& event)
{
    event.doDefault();
    host_.sleep(500);
    if (page_.cmdcode.valueOr(n, codes::none) == codes::none)
        host_.message(notProgrammed);
    else
        punchIt();
}

// Only a program with keys looks at whether the program started: its keys are meant
// for that program. Parts after the second "]" are dropped; an empty key part sends
// nothing at all.
void ZentroKey::punchIt()
{
    BarPage& p = page_;
    p.cmd = p.bttncmd.valueOr(n, "");
    const host::String code = p.cmdcode.valueOr(n, codes::none);
    if (code == codes::keys) {
        host_.sendKeys(p.cmd);
    } else if (code == codes::program) {
        host_.execute(p.cmd);
    } else if (code == codes::programThenKeys) {
        host::Array<host::String> parts = host_.breakApart(p.cmd, codes::programAndKeys);
        const host::String keys = parts.valueOr(2, "");
        if (host_.execute(parts.valueOr(1, "")) && !keys.empty())
            host_.sendKeys(keys);
    } else if (code == codes::script) {
        host_.play(p.cmd);
    }
    p.cmd = "";
}

// A message never set leaves the status line alone; an empty one clears it.
void ZentroKey::mouseEnter(host::Event&)
{
    if (page_.bttnmsg.isAssigned(n))
        host_.message(page_.bttnmsg[n]);
}

void ZentroKey::mouseExit(host::Event&) { host_.message(""); }

void ZentroKey::mouseRightDown(host::Event& event)
{
    event.doDefault();
    visiblePicture().setRasterOperation(host::RasterOperation::SourceInvert);
    page_.ctrlkey = false;
    page_.shiftkey = false;
    // Shift wins: Ctrl+Shift enters a message, not a command.
    if (event.isShiftKeyDown())
        page_.shiftkey = true;
    else if (event.isControlKeyDown())
        page_.ctrlkey = true;
}

void ZentroKey::mouseRightUp(host::Event& event)
{
    visiblePicture().setRasterOperation(host::RasterOperation::SourceCopy);
    if (!event.isInside())
        return;
    if (!page_.ctrlkey && !page_.shiftkey) {
        programmer_.setPic(n);
    } else if (page_.ctrlkey && !page_.shiftkey) {
        page_.hot = n;
        host::Form form;
        if (form.attach(host_))
            form->moveTo(commandOptions[0].path);
    } else if (page_.shiftkey && !page_.ctrlkey) {
        programmer_.setMsg(n);
    }
}

host::AccessibleText ZentroKey::accessible(int n, const host::String& message)
{
    const host::String number = "ZentroKey " + std::to_string(n);
    return {message.empty() ? number : number + ": " + message, keyGestures, mouseGestures};
}

host::UIObject ZentroKey::visiblePicture() const
{
    const host::UIObject self(host_, page_.objname[n]);
    host::UIObject number = self.child(host_, names::number);
    return number.visible() ? number : self.child(host_, names::userPic);
}

std::optional<host::PropValue> ZentroKey::variable(const host::String& name) const
{
    if (name == "n")
        return asValue(n);
    return std::nullopt;
}

}  // namespace bar

// SPDX-License-Identifier: MIT
#include "bar/startup/BarForm.h"

#include "bar/layout/Names.h"
#include "bar/state/Variables.h"

namespace bar {

namespace {
constexpr const char* objectsTitle = "Zentrova Objects";

// The form sees every object's event in its preview pass and again, as a container,
// when the event bubbles up to it; its guards act only in the pass named for each.
bool isOwnPass(const host::Event& event) { return !event.isPreFilter() && event.target() == names::form; }
}  // namespace

void BarForm::bind(host::HandlerTable& handlers)
{
    host::bind(handlers, names::form, *this,
               {{host::EventKind::menuAction, &BarForm::menuAction},
                {host::EventKind::keyPhysical, &BarForm::keyPhysical},
                {host::EventKind::mouseRightDouble, &BarForm::mouseRightDouble}});
}

// The bar may have been minimized from the command page; it always comes back on
// the bar page.
void BarForm::menuAction(host::Event& event)
{
    if (!isOwnPass(event) || event.id() != host::MenuCommand::MenuControlRestore)
        return;
    f->delayScreenUpdates(true);
    event.doDefault();
    f->moveToPage(2);
}

// Shift+F3 and Shift+F4 would switch pages; the command page is reached only by
// its gesture and left only through its two buttons.
void BarForm::keyPhysical(host::Event& event)
{
    if (!event.isPreFilter())
        return;
    if (event.isShiftKeyDown() && (event.vCharCode() == host::VK_F3 || event.vCharCode() == host::VK_F4))
        event.disableDefault();
}

// Only for a request from code, as the object-list script sends; a user's right
// double-click never lists the objects. The list is built afresh for each request
// and kept no longer than its dialog.
void BarForm::mouseRightDouble(host::Event& event)
{
    if (!isOwnPass(event) || event.isFromUI())
        return;
    host::Array<host::String> names;
    for (const host::String& name : f->enumObjectNames())
        names.append(name);
    host_.view(objectsTitle, names);
    host_.sleep();
}

void BarForm::placeBar()
{
    host_.message("");
    f->delayScreenUpdates(true);
    f->setPosition({bx, by, bw, bh});
    f->removeMenu();
    f->moveTo(names::barPage);
}

std::optional<host::PropValue> BarForm::variable(const host::String& name) const
{
    if (name == "ny")
        return asValue(ny);
    if (name == "cy")
        return asValue(cy);
    if (name == "sy")
        return asValue(sy);
    if (name == "by")
        return asValue(by);
    return std::nullopt;
}

}  // namespace bar

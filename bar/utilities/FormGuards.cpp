// SPDX-License-Identifier: MIT
// The form's guards and its object list. The form sees every object's event in its
// preview pass and again, as a container, when the event bubbles up to it; these
// handlers act only in the pass named for each.
#include "bar/startup/BarForm.h"

#include "bar/layout/Names.h"

namespace bar {

namespace {
constexpr const char* formName = names::form;
constexpr const char* objectsTitle = "Zentrova Objects";

bool isOwnPass(const host::Event& event) { return !event.isPreFilter() && event.target() == formName; }
}  // namespace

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

}  // namespace bar

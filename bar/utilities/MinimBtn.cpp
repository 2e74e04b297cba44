// SPDX-License-Identifier: MIT
#include "bar/utilities/MinimBtn.h"

#include "bar/layout/Names.h"
#include "bar/startup/BarForm.h"
#include "bar/state/BarPage.h"
#include "bar/utilities/SaveClose.h"
#include "host/Objects.h"

namespace bar {

namespace {
constexpr const char* hint = "Save changes / Reduce Zentrova to an icon";
}  // namespace

void MinimBtn::bind(host::HandlerTable& handlers)
{
    host::bind(handlers, names::minimBtn, *this,
               {{host::EventKind::pushButton, &MinimBtn::pushButton},
                {host::EventKind::mouseEnter, &MinimBtn::mouseEnter},
                {host::EventKind::mouseExit, &MinimBtn::mouseExit}});
}

// With something unsaved a press saves; only a press with nothing unsaved
// minimizes. A write that failed leaves its flag false, so the next press tries
// it again instead of minimizing.
void MinimBtn::pushButton(host::Event& event)
{
    event.doDefault();
    host_.sleep(100);
    host::Form& f = form_.f;
    if (page_.btnsaved && page_.macsaved) {
        f->delayScreenUpdates(true);
        // Leaving the bar page first lets the restore come back to it with a clean repaint.
        f->menuAction(host::MenuCommand::MenuFormPageFirst, names::minimBtn);
        f->delayScreenUpdates(true);
        f->minimize();
        return;
    }
    if (!page_.btnsaved)
        saveClose_.saveSettings();
    if (!page_.macsaved)
        saveClose_.saveMacList();
    // Each writer shows the indicator when it succeeds; it may only stay shown
    // when both files are saved.
    host::UIObject minchar = page_.saveIndicator();
    if (page_.btnsaved && page_.macsaved)
        minchar.setVisible(true);
    else if (minchar.visible())
        minchar.setVisible(false);
}

void MinimBtn::mouseEnter(host::Event& event)
{
    event.doDefault();
    host_.message(hint);
}

void MinimBtn::mouseExit(host::Event&) { host_.message(""); }

}  // namespace bar

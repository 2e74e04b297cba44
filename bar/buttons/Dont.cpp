// SPDX-License-Identifier: MIT
#include "bar/buttons/Dont.h"

#include "bar/buttons/BoxFrame.h"
#include "bar/buttons/CmdOpts.h"
#include "bar/layout/Names.h"
#include "host/Objects.h"

namespace bar {

// Leaves the command page without calling the programmer, and colours the button's box red while
// it has the focus and white afterwards.
void Dont::bind(host::HandlerTable& handlers)
{
    host::bind(handlers, names::dont, *this,
               {{host::EventKind::pushButton, &Dont::pushButton},
                {host::EventKind::arrive, &Dont::arrive},
                {host::EventKind::depart, &Dont::depart}});
}

// Nothing is stored and hot keeps its button; only the choice is taken back.
void Dont::pushButton(host::Event& event)
{
    event.doDefault();
    host_.sleep(100);
    host::Form form;
    // This exit comes before screen updates are delayed, so the delay is never left switched on.
    if (!form.attach(host_))
        return;
    // Holds back drawing until the option is cleared and the bar page is in front.
    form->delayScreenUpdates(true);
    CmdOpts::clearChoice(host_);
    form->moveTo(names::barPage);
    form->delayScreenUpdates(false);
}

void Dont::arrive(host::Event&) { frameBox(host_, names::dontBox, host::colors::Red); }

void Dont::depart(host::Event&) { frameBox(host_, names::dontBox, host::colors::White); }

}  // namespace bar

// SPDX-License-Identifier: MIT
#include "bar/buttons/Doit.h"

#include "bar/buttons/BoxFrame.h"
#include "bar/buttons/ButtonProgrammer.h"
#include "bar/buttons/CmdOpts.h"
#include "bar/layout/Names.h"
#include "host/Objects.h"

namespace bar {

void Doit::bind(host::HandlerTable& handlers)
{
    host::bind(handlers, names::doit, *this,
               {{host::EventKind::pushButton, &Doit::pushButton},
                {host::EventKind::setFocus, &Doit::setFocus},
                {host::EventKind::removeFocus, &Doit::removeFocus}});
}

// The page is left with no option chosen and the focus on MENU, so the next visit
// starts where the first did; the entry's dialogs then stand over the bar page.
void Doit::pushButton(host::Event& event)
{
    event.doDefault();
    host_.sleep(100);
    std::optional<host::String> opt = CmdOpts::clearChoice(host_);
    frameBox(host_, names::doitBox, host::colors::White);
    host::Form form;
    if (form.attach(host_)) {
        form->moveTo(commandOptions[0].path);
        form->moveTo(names::barPage);
    }
    programmer_.setCmd(opt);
}

void Doit::setFocus(host::Event&) { frameBox(host_, names::doitBox, host::colors::Green); }

void Doit::removeFocus(host::Event&) { frameBox(host_, names::doitBox, host::colors::White); }

}  // namespace bar

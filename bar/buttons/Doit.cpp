#include "bar/buttons/Doit.h"

#include "bar/buttons/CmdOpts.h"
#include "bar/state/BarPage.h"
#include "host/Objects.h"

namespace bar {

namespace {
constexpr const char* doitPath = "CMDPAGE.CMDBOX.DOITBOX.DOIT";
constexpr const char* doitBoxPath = "CMDPAGE.CMDBOX.DOITBOX";
}  // namespace

void Doit::bind(host::HandlerTable& handlers)
{
    host::bind(handlers, doitPath, *this,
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
    frame(host::colors::White);
    host::Form form;
    if (form.attach(host_)) {
        form->moveTo(commandOptions[0].path);
        form->moveTo("BARPAGE");
    }
    page_.setCmd(opt);
}

void Doit::setFocus(host::Event&) { frame(host::colors::Green); }

void Doit::removeFocus(host::Event&) { frame(host::colors::White); }

void Doit::frame(const host::Color& color)
{
    host::UIObject box;
    if (box.attach(host_, doitBoxPath))
        box.setFrameColor(color);
}

}  // namespace bar

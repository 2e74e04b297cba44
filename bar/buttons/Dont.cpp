#include "bar/buttons/Dont.h"

#include "bar/buttons/CmdOpts.h"
#include "host/Objects.h"

namespace bar {

namespace {
constexpr const char* dontPath = "CMDPAGE.CMDBOX.DONTBOX.DONT";
constexpr const char* dontBoxPath = "CMDPAGE.CMDBOX.DONTBOX";
}  // namespace

void Dont::bind(host::HandlerTable& handlers)
{
    handlers.on(dontPath, host::EventKind::pushButton, [this](host::Event& e) { pushButton(e); });
    handlers.on(dontPath, host::EventKind::arrive, [this](host::Event& e) { arrive(e); });
    handlers.on(dontPath, host::EventKind::depart, [this](host::Event& e) { depart(e); });
}

// Nothing is stored and hot keeps its button; only the choice is taken back.
void Dont::pushButton(host::Event& event)
{
    event.doDefault();
    host_.sleep(100);
    host::Form form;
    if (!form.attach(host_))
        return;
    form->delayScreenUpdates(true);
    CmdOpts::clearChoice(host_);
    form->moveTo("BARPAGE");
    form->delayScreenUpdates(false);
}

void Dont::arrive(host::Event&) { frame(host::colors::Red); }

void Dont::depart(host::Event&) { frame(host::colors::White); }

void Dont::frame(const host::Color& color)
{
    host::UIObject box;
    if (box.attach(host_, dontBoxPath))
        box.setFrameColor(color);
}

}  // namespace bar

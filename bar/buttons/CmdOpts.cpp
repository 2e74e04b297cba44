#include "bar/buttons/CmdOpts.h"

#include "bar/startup/BarForm.h"

namespace bar {

void CmdOpts::bind(host::HandlerTable& handlers)
{
    handlers.on("CMDPAGE.CMDBOX.CMDOPTS", host::EventKind::newValue, [this](host::Event& e) { newValue(e); });
}

// The start-up value arrives once every open handler has run: only then can the bar
// be placed with the right page in front.
void CmdOpts::newValue(host::Event& event)
{
    event.doDefault();
    if (event.reason() == host::ValueReason::StartUpValue)
        form_.placeBar();
}

}  // namespace bar

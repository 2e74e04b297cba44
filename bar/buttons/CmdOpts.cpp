// SPDX-License-Identifier: MIT
#include "bar/buttons/CmdOpts.h"

#include "bar/layout/Names.h"
#include "bar/startup/BarForm.h"
#include "host/Objects.h"

namespace bar {

namespace {

struct Option {
    host::UIObject option, label;
};

Option option(host::HostServices& host, const CommandOption& o)
{
    host::UIObject option(host, o.path);
    return {option, option.child(host, names::optionLabel)};
}

const CommandOption* firstChosen(host::HostServices& host)
{
    for (const CommandOption& o : commandOptions)
        if (host::UIObject(host, o.path).checked())
            return &o;
    return nullptr;
}
}  // namespace

void CmdOpts::bind(host::HandlerTable& handlers)
{
    host::bind(handlers, names::cmdOpts, *this, {{host::EventKind::newValue, &CmdOpts::newValue}});
}

// The start-up value arrives once every open handler has run: only then can the bar
// be placed with the right page in front. Any other value is the user's choice.
void CmdOpts::newValue(host::Event& event)
{
    event.doDefault();
    if (event.reason() == host::ValueReason::StartUpValue) {
        form_.placeBar();
        return;
    }
    if (const CommandOption* chosen = firstChosen(host_)) {
        for (const CommandOption& o : commandOptions)
            option(host_, o).label.setColor(&o == chosen ? host::colors::Green : host::colors::Gray);
    }
    form_.f->moveTo(names::doit);
}

std::optional<host::String> CmdOpts::clearChoice(host::HostServices& host)
{
    const CommandOption* chosen = firstChosen(host);
    if (!chosen)
        return std::nullopt;
    Option o = option(host, *chosen);
    o.label.setColor(host::colors::Gray);
    o.option.setChecked(false);
    return chosen->code;
}

}  // namespace bar

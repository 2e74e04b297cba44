#include "bar/buttons/ZentroKey.h"

#include "bar/state/BarPage.h"
#include "bar/state/Variables.h"
#include "host/Objects.h"

namespace bar {

void ZentroKey::bind(host::HandlerTable& handlers, const host::String& name)
{
    handlers.on(name, host::EventKind::open, [this](host::Event& e) { open(e); });
}

// The number is the text after the eight letters of "ZENTRKEY".
void ZentroKey::open(host::Event& event)
{
    event.doDefault();
    host::UIObject self;
    self.attach(host_, event.target());
    n = static_cast<host::SmallInt>(std::stoi(self.name().substr(8, 2)));
}

std::optional<host::PropValue> ZentroKey::variable(const host::String& name) const
{
    if (name == "n") return asValue(n);
    return std::nullopt;
}

}  // namespace bar

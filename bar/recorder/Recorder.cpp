#include "bar/recorder/Recorder.h"

#include "bar/state/BarPage.h"
#include "bar/state/Variables.h"

namespace bar {

namespace {
constexpr const char* defaultExec = "Recorder.exe";
constexpr const char* defaultKeys = "%FO^{DELETE}PDOXWIN.REC~";
constexpr const char* recorderRecord = "RECORDER";
}  // namespace

void Recorder::bind(host::HandlerTable& handlers, BarPage&)
{
    handlers.on("RECORDER", host::EventKind::open, [this](host::Event& e) { open(e); });
}

void Recorder::open(host::Event& event)
{
    event.doDefault();
    listready = false;
    execrec = defaultExec;
    reckeys = defaultKeys;
}

// The strings the user edited come back from the settings file this way; without it
// they would be written at every save and lost at every start.
bool Recorder::GetRecCmd(host::Array<host::String>& settings)
{
    if (settings.size() < 1 || settings.valueOr(1, "") != recorderRecord)
        return false;
    execrec = settings.valueOr(2, "");
    reckeys = settings.valueOr(3, "");
    settings.empty();
    return true;
}

std::optional<host::PropValue> Recorder::variable(const host::String& name) const
{
    if (name == "execrec") return asValue(execrec);
    if (name == "reckeys") return asValue(reckeys);
    if (name == "listready") return asValue(listready);
    if (name == "numlist") return asValue(numlist);
    if (name == "z") return asValue(z);
    return std::nullopt;
}

}  // namespace bar

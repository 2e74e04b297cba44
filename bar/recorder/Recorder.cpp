// SPDX-License-Identifier: MIT
#include "bar/recorder/Recorder.h"

#include "bar/buttons/StorableText.h"
#include "bar/layout/Names.h"
#include "bar/state/BarPage.h"
#include "bar/state/ErrorBox.h"
#include "bar/state/Variables.h"

namespace bar {

namespace {
constexpr const char* defaultExec = "Recorder.exe";
constexpr const char* defaultKeys = "%FO^{DELETE}PDOXWIN.REC~";
constexpr const char* recorderRecord = "RECORDER";
constexpr const char* hint = "Load Windows Recorder, View/Add to/Edit List of Macros";
constexpr const char* notStarted = "Please [Ctrl][Shift]Right-click to check Recorder command strings.";
constexpr const char* editExecTitle = "Edit command line:";
constexpr const char* editKeysTitle = "Edit sendKeys string:";
}  // namespace

void Recorder::bind(host::HandlerTable& handlers, BarPage& page)
{
    page_ = &page;
    host::bind(handlers, names::recorder, *this,
               {{host::EventKind::open, &Recorder::open},
                {host::EventKind::pushButton, &Recorder::pushButton},
                {host::EventKind::mouseRightDown, &Recorder::mouseRightDown},
                {host::EventKind::mouseRightUp, &Recorder::mouseRightUp},
                {host::EventKind::mouseEnter, &Recorder::mouseEnter},
                {host::EventKind::mouseExit, &Recorder::mouseExit}});
}

void Recorder::open(host::Event& event)
{
    event.doDefault();
    listready = false;
    execrec = defaultExec;
    reckeys = defaultKeys;
}

// The keys go to whatever has the focus, so they are sent only to a Recorder that started.
void Recorder::pushButton(host::Event& event)
{
    event.doDefault();
    host_.sleep(100);
    if (host_.execute(execrec)) {
        host_.sendKeys(reckeys);
    } else {
        reportError(host_, notStarted);
    }
}

void Recorder::mouseRightDown(host::Event& event)
{
    event.doDefault();
    setGraphic(host::RasterOperation::SourceInvert);
    page_->ctrlkey = event.isControlKeyDown();
    page_->shiftkey = event.isShiftKeyDown();
}

void Recorder::mouseRightUp(host::Event& event)
{
    event.doDefault();
    setGraphic(host::RasterOperation::SourceCopy);
    if (!event.isInside())
        return;
    if (page_->ctrlkey && page_->shiftkey)
        EditRcrdrCall();
    else if (page_->ctrlkey)
        EditMacList();
    else if (page_->shiftkey)
        NewMacItem();
    else
        viewMacList();
}

void Recorder::mouseEnter(host::Event&) { host_.message(hint); }

void Recorder::mouseExit(host::Event&) { host_.message(""); }

// The user is sent here when the Recorder does not start, so any command line or
// keys go; only a "|" or a line break is refused, since the recorder line of the
// settings file could not carry it. Editing the strings is not a change to save:
// they travel with the next save.
void Recorder::EditRcrdrCall()
{
    host::String exec = execrec;
    host_.view(editExecTitle, exec);
    host_.sleep();
    if (exec != execrec && storable(host_, exec))
        execrec = exec;
    host::String keys = reckeys;
    host_.view(editKeysTitle, keys);
    host_.sleep();
    if (keys != reckeys && storable(host_, keys))
        reckeys = keys;
}

void Recorder::setGraphic(host::RasterOperation op)
{
    host::UIObject(host_, names::recorderGraphic).setRasterOperation(op);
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
    if (name == "execrec")
        return asValue(execrec);
    if (name == "reckeys")
        return asValue(reckeys);
    if (name == "listready")
        return asValue(listready);
    if (name == "numlist")
        return asValue(numlist);
    if (name == "z")
        return asValue(z);
    return std::nullopt;
}

}  // namespace bar

// SPDX-License-Identifier: MIT
#include "bar/utilities/SaveClose.h"

#include "bar/layout/Names.h"
#include "bar/recorder/Recorder.h"
#include "bar/state/BarFiles.h"
#include "bar/state/BarPage.h"
#include "bar/state/CommandCodes.h"
#include "bar/state/ErrorBox.h"
#include "bar/state/SettingsFile.h"

namespace bar {

namespace {
constexpr const char* savingSettings = "Saving your custom settings...";
constexpr const char* hint = "Close Zentrova";
}  // namespace

void SaveClose::bind(host::HandlerTable& handlers)
{
    host::bind(handlers, names::saveClose, *this,
               {{host::EventKind::mouseClick, &SaveClose::mouseClick},
                {host::EventKind::close, &SaveClose::close},
                {host::EventKind::mouseEnter, &SaveClose::mouseEnter},
                {host::EventKind::mouseExit, &SaveClose::mouseExit}});
}

// A bitmap, not a button: the pressed look is drawn by hand. The click writes
// nothing itself; closing the form raises close, which does.
void SaveClose::mouseClick(host::Event& event)
{
    event.doDefault();
    setLook(host::RasterOperation::NotSourceCopy);
    host_.sleep(100);
    host::Form self;
    if (self.attach(host_))
        self->close();
}

// Every way of closing the form comes here; the user is never asked. A write that
// fails has said so in its box, and the form closes all the same.
void SaveClose::close(host::Event&)
{
    setLook(host::RasterOperation::SourceCopy);
    if (!page_.btnsaved)
        saveSettings();
    if (!page_.macsaved)
        saveMacList();
}

void SaveClose::mouseEnter(host::Event& event)
{
    event.doDefault();
    host_.message(hint);
}

void SaveClose::mouseExit(host::Event& event)
{
    event.doDefault();
    host_.message("");
}

void SaveClose::setLook(host::RasterOperation op) { host::UIObject(host_, names::saveClose).setRasterOperation(op); }

bool SaveClose::saveSettings()
{
    BarPage& p = page_;
    p.inifile.open(host_, settingsFileName, "nw");
    host_.message(savingSettings);
    for (int i = 1; i <= p.nbtns; ++i) {
        if (!p.cmdcode.isAssigned(i))
            p.cmdcode.set(i, codes::none);
        for (auto* field : {&p.bttncmd, &p.bttnpic, &p.bttnmsg})
            if (!field->isAssigned(i))
                field->set(i, "");
        p.iniline = buttonRecord(p.objname[i], p.cmdcode[i], p.bttncmd[i], p.bttnpic[i], p.bttnmsg[i]);
        p.inifile.writeLine(p.iniline);
    }
    p.inifile.writeString(recorderLine(recorder_.passExec(), recorder_.passKeys()));
    if (!reportClose(settingsFileName, p.inifile.close())) {
        p.recordButtonChange();
        return false;
    }
    p.btnsaved = true;
    p.saveIndicator().setVisible(true);
    return true;
}

bool SaveClose::saveMacList()
{
    BarPage& p = page_;
    p.inifile.open(host_, macListFileName, "nw");
    for (std::size_t i = 1; i <= p.maclist.size(); ++i)
        p.inifile.writeLine(p.maclist.text(i));
    if (!reportClose(macListFileName, p.inifile.close())) {
        p.recordMacroChange();
        return false;
    }
    p.macsaved = true;
    p.saveIndicator().setVisible(true);
    return true;
}

bool SaveClose::reportClose(const host::String& file, const host::FileResult& result)
{
    // The host's reason follows the bar's own text, which stays as it is.
    const host::String why = result.reason.empty() ? "" : "\n\n" + result.reason;
    switch (result.status) {
    case host::FileResult::Status::Done: return true;
    case host::FileResult::Status::Unconfirmed:
        // The new file is in place and cannot be taken back; only a crash soon could
        // still undo it, so the change counts as saved.
        reportError(host_, "Your changes to " + file +
                               " have been saved,\nbut the disk has not yet confirmed that they are on it." + why);
        return true;
    case host::FileResult::Status::Failed: break;
    }
    reportError(host_, "Could not write to " + file + ".\nYour changes have not been saved." + why);
    return false;
}

}  // namespace bar

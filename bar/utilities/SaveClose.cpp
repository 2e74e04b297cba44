#include "bar/utilities/SaveClose.h"

#include "bar/recorder/Recorder.h"
#include "bar/state/BarFiles.h"
#include "bar/state/BarPage.h"
#include "bar/state/SettingsFile.h"

namespace bar {

namespace {
constexpr const char* savingSettings = "Saving your custom settings...";
constexpr const char* errorTitle = "Error";
}  // namespace

void SaveClose::bind(host::HandlerTable&) {}

bool SaveClose::saveSettings()
{
    BarPage& p = page_;
    bool ok = p.inifile.open(host_, settingsFileName, "nw");
    host_.message(savingSettings);
    for (int i = 1; i <= p.nbtns; ++i) {
        if (!p.cmdcode.isAssigned(i))
            p.cmdcode.set(i, "N");
        for (auto* field : {&p.bttncmd, &p.bttnpic, &p.bttnmsg})
            if (!field->isAssigned(i))
                field->set(i, "");
        p.iniline = buttonRecord(p.objname[i], p.cmdcode[i], p.bttncmd[i], p.bttnpic[i], p.bttnmsg[i]);
        p.inifile.writeLine(p.iniline);
    }
    p.inifile.writeString(recorderLine(recorder_.passExec(), recorder_.passKeys()));
    ok = p.inifile.close() && ok;
    if (!ok) {
        reportWriteFailure(settingsFileName);
        p.recordButtonChange();
        return false;
    }
    p.btnsaved = true;
    host::UIObject minchar;
    if (minchar.attach(host_, "MINIMBTN.MINCHAR"))
        minchar.setVisible(true);
    return true;
}

bool SaveClose::saveMacList()
{
    BarPage& p = page_;
    bool ok = p.inifile.open(host_, macListFileName, "nw");
    for (std::size_t i = 1; i <= p.maclist.size(); ++i) {
        p.iniline = p.maclist.valueOr(i, "");
        p.inifile.writeLine(p.iniline);
    }
    ok = p.inifile.close() && ok;
    if (!ok) {
        reportWriteFailure(macListFileName);
        p.recordMacroChange();
        return false;
    }
    p.macsaved = true;
    host::UIObject minchar;
    if (minchar.attach(host_, "MINIMBTN.MINCHAR"))
        minchar.setVisible(true);
    return true;
}

void SaveClose::reportWriteFailure(const host::String& file)
{
    host_.msgInfo(errorTitle, "Could not write to " + file + ".\nYour changes have not been saved.");
    host_.sleep();
}

}  // namespace bar

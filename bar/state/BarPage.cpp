// SPDX-License-Identifier: MIT
#include "bar/state/BarPage.h"

#include "bar/layout/Names.h"
#include "bar/state/BarFiles.h"
#include "bar/state/Variables.h"

namespace bar {

namespace {
constexpr const char* readingSettings = "Initializing Zentrova settings. Please wait...";
constexpr const char* emptyMarker = "blank";
}  // namespace

void BarPage::bind(host::HandlerTable& handlers)
{
    host::bind(
        handlers, names::barPage, *this,
        {{host::EventKind::open, &BarPage::open}, {host::EventKind::mouseRightDouble, &BarPage::mouseRightDouble}});
}

host::UIObject BarPage::saveIndicator()
{
    host::UIObject minchar;
    minchar.attach(host_, names::minChar);
    return minchar;
}

void BarPage::recordButtonChange()
{
    btnsaved = false;
    saveIndicator().setVisible(false);
}

void BarPage::recordMacroChange()
{
    macsaved = false;
    saveIndicator().setVisible(false);
}

// Records are matched to buttons by their place in the file; a record that does not
// fit leaves its button at the defaults and the reader goes on with the next line.
bool BarPage::readSettings()
{
    bool applied = true;
    for (int i = 1; i <= nbtns; ++i)
        cmdcode.set(i, "N");
    if (!inifile.open(host_, settingsFileName, "r"))
        return false;
    host_.message(readingSettings);
    for (int i = 1; i <= nbtns; ++i) {
        if (inifile.eof()) {
            applied = false;
            break;
        }
        inifile.readLine(iniline);
        settings = host_.breakApart(iniline, "|");
        if (settings.size() != 5 || settings[1] != objname[i]) {
            applied = false;
            continue;
        }
        bttnobj.attach(host_, objname[i]);
        cmdcode.set(i, settings[2]);
        bttncmd.set(i, settings[3]);
        bttnmsg.set(i, settings[5]);
        if (!settings[4].empty()) {
            if (host_.readPicture(settings[4], sesspic)) {
                host::UIObject userpic = bttnobj.child(host_, names::userPic);
                userpic.setVisible(true);
                userpic.setPicture(sesspic);
                bttnobj.child(host_, names::number).setVisible(false);
                bttnpic.set(i, settings[4]);
            } else {
                applied = false;
            }
        }
    }
    if (!inifile.eof()) {
        inifile.readLine(iniline);
        settings = host_.breakApart(iniline, "|");
    } else {
        applied = false;
    }
    inifile.close();
    return applied;
}

void BarPage::getMacList() { readMacList(); }

bool BarPage::readMacList()
{
    int count = 0;
    bool opened = inifile.open(host_, macListFileName, "r");
    while (opened && !inifile.eof()) {
        inifile.readLine(iniline);
        if (count == 0 && maclist.size() == 1)
            maclist.set(1, iniline);
        else
            maclist.append(iniline);
        ++count;
    }
    if (opened)
        inifile.close();
    if (count == 0)
        maclist.set(1, emptyMarker);
    return opened;
}

std::optional<host::PropValue> BarPage::variable(const host::String& name) const
{
    if (name == "nbtns") return asValue(nbtns);
    if (name == "objname") return asValue(objname);
    if (name == "cmdcode") return asValue(cmdcode);
    if (name == "bttncmd") return asValue(bttncmd);
    if (name == "bttnpic") return asValue(bttnpic);
    if (name == "bttnmsg") return asValue(bttnmsg);
    if (name == "settings") return asValue(settings);
    if (name == "maclist") return asValue(maclist);
    if (name == "hot") return asValue(hot);
    if (name == "cmd") return asValue(cmd);
    if (name == "picpath") return asValue(picpath);
    if (name == "picfile") return asValue(picfile);
    if (name == "ctrlkey") return asValue(ctrlkey);
    if (name == "shiftkey") return asValue(shiftkey);
    if (name == "btnsaved") return asValue(btnsaved);
    if (name == "macsaved") return asValue(macsaved);
    if (name == "ymult") return asValue(ymult);
    return std::nullopt;
}

}  // namespace bar

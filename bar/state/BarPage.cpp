// SPDX-License-Identifier: MIT
// The bar page's shared state: the macro list's reader, the unsaved-change flags and
// the credits; its opening is in startup/BarPageOpen.cpp.
#include "bar/state/BarPage.h"

#include "bar/layout/Names.h"
#include "bar/state/BarFiles.h"
#include "bar/state/Variables.h"

namespace bar {

namespace {
constexpr const char* creditsTitle = "WhoDunit";
constexpr const char* creditsText =
    "Zentrova was designed and built by the Zentrova team,\n"
    "with thanks to everyone who tried the early bars.";
}  // namespace

void BarPage::bind(host::HandlerTable& handlers)
{
    host::bind(
        handlers, names::barPage, *this,
        {{host::EventKind::open, &BarPage::open}, {host::EventKind::mouseRightDouble, &BarPage::mouseRightDouble}});
}

void BarPage::getMacList() { readMacList(); }

bool BarPage::readMacList()
{
    int count = 0;
    bool opened = inifile.open(host_, macListFileName, "r");
    while (opened && !inifile.eof()) {
        inifile.readLine(iniline);
        // The first line replaces a lone element, normally the empty marker; later lines are
        // appended. Lines a, b, c on a list of one give exactly a, b, c. The count test keeps b
        // from overwriting a, as the size is still 1 then.
        if (count == 0 && maclist.size() == 1)
            maclist.set(1, iniline);
        else
            maclist.append(iniline);
        ++count;
    }
    if (opened)
        inifile.close();
    // A file that opens but has no lines yields the marker and still returns true, so start-up
    // does not report it.
    if (count == 0)
        maclist.set(1, emptyMarker);
    return opened;
}

void BarPage::mouseRightDouble(host::Event&)
{
    host_.msgInfo(creditsTitle, creditsText);
    host_.sleep();
}

host::UIObject BarPage::saveIndicator() { return {host_, names::minChar}; }

// While the flag is false, the Save/Minimize button saves instead of minimizing, and closing the
// form writes the settings file. The settings writer also calls this when its write fails.
void BarPage::recordButtonChange()
{
    btnsaved = false;
    saveIndicator().setVisible(false);
}

// Both kinds of change share one indicator, so it alone does not tell which file is unsaved; the
// flags do.
void BarPage::recordMacroChange()
{
    macsaved = false;
    saveIndicator().setVisible(false);
}

// Names are matched exactly and listed by hand: a new shared variable stays invisible to
// inspection until it is added here. An unknown name gives nullopt, which differs from a known
// variable with an empty value.
std::optional<host::PropValue> BarPage::variable(const host::String& name) const
{
    if (name == "nbtns")
        return asValue(nbtns);
    if (name == "objname")
        return asValue(objname);
    if (name == "cmdcode")
        return asValue(cmdcode);
    if (name == "bttncmd")
        return asValue(bttncmd);
    if (name == "bttnpic")
        return asValue(bttnpic);
    if (name == "bttnmsg")
        return asValue(bttnmsg);
    if (name == "settings")
        return asValue(settings);
    if (name == "maclist")
        return asValue(maclist);
    if (name == "hot")
        return asValue(hot);
    if (name == "cmd")
        return asValue(cmd);
    if (name == "picpath")
        return asValue(picpath);
    if (name == "picfile")
        return asValue(picfile);
    if (name == "ctrlkey")
        return asValue(ctrlkey);
    if (name == "shiftkey")
        return asValue(shiftkey);
    if (name == "btnsaved")
        return asValue(btnsaved);
    if (name == "macsaved")
        return asValue(macsaved);
    if (name == "ymult")
        return asValue(ymult);
    return std::nullopt;
}

}  // namespace bar

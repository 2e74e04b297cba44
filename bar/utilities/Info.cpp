// SPDX-License-Identifier: MIT
#include "bar/utilities/Info.h"

#include "bar/layout/Names.h"
#include "host/Objects.h"

namespace bar {

namespace {
constexpr const char* hint = "System Info / Right-click for Zentrova Quick Help";
constexpr const char* memoryTitle = "Memory Resources FREE";
constexpr const char* diskTitle = "Disk Resources FREE";
constexpr const char* megabytes = "w7.2,ec,ar";
// Exactly five lines still go into the box; six open the list.
constexpr int moreThanABox = 5;  // more drive lines than this go into a list

struct HelpPage {
    const char* title;
    const char* text;
};

// The titles count five pages: these four, which ask whether to go on, and the warning, which
// ShowQuickHelp shows last without a question.
const HelpPage questions[] = {
    {"Zentrova Help (1 of 5)",
     "Programming ZentroKeys:\n"
     "Right-click a button = graphics\n"
     "+[Ctrl] = insert command(s)\n"
     "+[Shift] = insert message\n"
     "Continue?... [Yes] [No]"},
    {"Zentrova Help (2 of 5)",
     "Programming Recorder Button:\n"
     "Right-click = View macro list\n"
     "+[Ctrl] = Edit/Del list item\n"
     "+[Shift] = Add item to list\n"
     "Continue?... [Yes] [No]"},
    {"Zentrova Help (3 of 5)",
     "Click Mover button to Cycle:\n"
     "  Below SpeedBar->Cover\n"
     "  SpeedBar->Above StatusBar\n"
     "  +[Shift]= Reverse Cycle\n"
     "Continue?... [Yes] [No]"},
    {"Zentrova Help (4 of 5)",
     "Tools button = EDIT commands,\n"
     "  +[Shift] = CLEAR a setting.\n"
     "Minimize button toggles Save.\n"
     "To restore: Click->DblClick icon.\n"
     "Continue?... [Yes] [No]"},
};
const HelpPage warning = {"WARNING!",
                          "Do NOT close Paradox by programming "
                          "[Alt][F4] into a ZentroKey!!\n"
                          "This will cause a CASCADING GENERAL "
                          "PROTECTION FAULT in all open apps."};
}  // namespace

void Info::bind(host::HandlerTable& handlers)
{
    host::bind(handlers, names::info, *this,
               {{host::EventKind::pushButton, &Info::pushButton},
                {host::EventKind::mouseRightDown, &Info::mouseRightDown},
                {host::EventKind::mouseRightUp, &Info::mouseRightUp},
                {host::EventKind::mouseEnter, &Info::mouseEnter},
                {host::EventKind::mouseExit, &Info::mouseExit}});
}

void Info::pushButton(host::Event& event)
{
    event.doDefault();
    winsysmem = host_.getFreeSystemResources(0);
    wingdimem = host_.getFreeSystemResources(1);
    usermem = host_.getFreeSystemResources(2);
    host_.msgInfo(memoryTitle, "Windows System Memory : " + std::to_string(winsysmem) + "%\n" +
                                   "Windows GDI Memory : " + std::to_string(wingdimem) + "%\n" +
                                   "User Memory : " + std::to_string(usermem) + "% *\n" +
                                   "* Includes 'virtual' memory in\n" + "    disk swap file if any.");
    host_.sleep();
    // Fills ndrvs and drvinfo anew on each press, so it has to run before the choice between list
    // and box.
    GetAllDrvFreeSpace();
    if (ndrvs > moreThanABox) {
        host_.view(diskTitle, drvinfo);
    } else {
        // drvl is shared with GetAllDrvFreeSpace, which leaves the last drive's name in it;
        // without the clear, the box text would begin with that name.
        drvl.clear();
        for (std::size_t i = 1; i <= drvinfo.size(); ++i)
            drvl += drvinfo.valueOr(i, "") + "\n";
        host_.msgInfo(diskTitle, drvl);
    }
    host_.sleep();
}

// Removable and network drives are never read, so no disk has to be in the drive
// and no network has to answer; those tests come before the fixed one.
void Info::GetAllDrvFreeSpace()
{
    drvnames = host_.drives();
    ndrvs = static_cast<host::SmallInt>(drvnames.size());
    // Emptied first so that no line from an earlier press survives; the new size gives each drive
    // one slot.
    drvinfo.empty();
    drvinfo.setSize(drvnames.size());
    for (std::size_t i = 1; i <= drvnames.size(); ++i) {
        // drvnames is a vector counted from 0, while drvinfo counts from 1, so drive i is found at
        // i - 1.
        drvl = drvnames[i - 1];
        if (host_.isRemovable(drvl)) {
            drvinfo.set(i, drvl + ": (Removable) Not accessed");
        } else if (host_.isRemote(drvl)) {
            drvinfo.set(i, drvl + ": (Network) Not accessed");
        } else if (host_.isFixed(drvl)) {
            // Decimal megabytes, as the drive makers count them.
            drvk = static_cast<host::Number>(host_.freeDiskSpace(drvl)) / 1000000.0;
            // With 52,428,800 bytes free, drvk is 52.4288, not 50 as binary megabytes would give.
            drvinfo.set(i, drvl + ": (Fixed) " + host_.format(megabytes, drvk) + " MB");
        } else {
            // A drive of no recognised kind still gets its line, with only the name and a colon,
            // so drvinfo has no unassigned slot.
            drvinfo.set(i, drvl + ":");
        }
    }
}

// Inverts the graphic while the right button is down; mouseRightUp puts it back.
void Info::mouseRightDown(host::Event&) { setGraphic(host::RasterOperation::SourceInvert); }

void Info::mouseRightUp(host::Event& event)
{
    // Restored before the inside test, so dragging off the button and releasing there cancels the
    // help without leaving the graphic inverted.
    setGraphic(host::RasterOperation::SourceCopy);
    if (event.isInside())
        ShowQuickHelp();
}

// Each page comes only after a "Yes" to the one before.
void Info::ShowQuickHelp()
{
    for (const HelpPage& page : questions) {
        ret = host_.msgQuestion(page.title, page.text);
        // The yield comes before the answer is tested, so it follows the box even when the help
        // ends there.
        host_.sleep();
        // Anything other than exactly "Yes" ends the help, so the warning below appears only after
        // four of them.
        if (ret != "Yes")
            return;
    }
    host_.msgInfo(warning.title, warning.text);
    host_.sleep();
}

void Info::mouseEnter(host::Event&) { host_.message(hint); }

// An empty message replaces the hint that mouseEnter set.
void Info::mouseExit(host::Event&) { host_.message(""); }

void Info::setGraphic(host::RasterOperation op) { host::UIObject(host_, names::infoGraphic).setRasterOperation(op); }

}  // namespace bar

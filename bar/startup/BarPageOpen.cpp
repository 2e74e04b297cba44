// SPDX-License-Identifier: MIT
// Start-up of the bar page: the shared state, the positions for this screen, both
// files, and at most one report of what could not be applied.
#include <cmath>
#include <limits>

#include "bar/layout/Names.h"
#include "bar/recorder/Recorder.h"
#include "bar/startup/BarForm.h"
#include "bar/state/BarFiles.h"
#include "bar/state/BarPage.h"

namespace bar {

namespace {
constexpr const char* initErrorTitle = "Initialization Error";
constexpr const char* initErrorText =
    "Zentrova.ini not found in private directory. "
    "Zentrova will open with default settings.";
constexpr const char* initErrorsTitle = "Initialization Error(s)";
constexpr const char* initErrorsText =
    "Where a custom setting for a button "
    "could not be applied, "
    "a default setting will be used.";
constexpr const char* emptyMarker = "blank";

// Rounds half upwards; screens too tall for a SmallInt position keep the largest one.
host::SmallInt scaled(host::LongInt base, double ymult)
{
    // With 768 screen lines ymult is 1.6, so 6424 becomes 10278.4 and then 10278. At 2449 lines
    // the same base passes 32767 and is held there; the limit comes before the cast because
    // converting a double that does not fit is undefined.
    double y = std::floor(base * ymult + 0.5);
    constexpr double top = std::numeric_limits<host::SmallInt>::max();
    return static_cast<host::SmallInt>(y > top ? top : y);
}
}  // namespace

void BarPage::open(host::Event& event)
{
    event.doDefault();
    sess.open(host_);
    // The handle must be attached before its first use on the next line; BarForm's own methods go
    // through it too.
    form_.f.attach(host_);
    form_.f->delayScreenUpdates(true);
    btnsaved = true;
    macsaved = true;
    bool errs = false;
    nbtns = 16;
    fbi = host::FileBrowserInfo{"PRIV", host::FileType::fbGraphic, host::FileType::fbGraphic};
    // Emptying drops old entries, and sizing gives each table slots 1 to 16 for the set() calls
    // that follow.
    for (auto* table : {&objname, &cmdcode, &bttncmd, &bttnpic, &bttnmsg}) {
        table->empty();
        table->setSize(static_cast<std::size_t>(nbtns));
    }
    maclist.empty();
    maclist.setSize(1);
    // Sets ny, which the next line copies as the starting position that placeBar() uses.
    GetScreenRes();
    form_.by = form_.ny;
    for (int i = 1; i <= nbtns; ++i)
        objname.set(i, names::keyPrefix + std::to_string(i));

    // Remembered because a missing settings file is reported at once; later trouble with the macro
    // list then stays silent, so the user sees one message at most.
    bool haveSettings = host_.isFile(settingsFileName);
    if (!haveSettings) {
        host_.msgInfo(initErrorTitle, initErrorText);
        host_.sleep();
        for (int i = 1; i <= nbtns; ++i)
            cmdcode.set(i, "N");
        showDefaultPictures();
    } else {
        if (!readSettings())
            errs = true;
        // Must follow readSettings(), which leaves its last line in `settings`. If that is no
        // recorder line, the Recorder keeps its defaults.
        recorder_.GetRecCmd(settings);
    }

    if (!host_.isFile(macListFileName)) {
        maclist.set(1, emptyMarker);
        if (haveSettings)
            errs = true;
    } else if (!readMacList() && haveSettings) {
        errs = true;
    }

    if (errs) {
        host_.msgInfo(initErrorsTitle, initErrorsText);
        host_.sleep();
    }
    form_.f->delayScreenUpdates(true);
}

void BarPage::GetScreenRes()
{
    auto info = host_.sysInfo();
    // The base positions are for 480 lines, where the factor is 1.
    ymult = static_cast<double>(info["ScreenHeight"]) / 480.0;
    form_.ny = scaled(BarForm::npos, ymult);
    form_.cy = scaled(BarForm::cpos, ymult);
    form_.sy = scaled(BarForm::spos, ymult);
}

// With no settings every button shows its number.
void BarPage::showDefaultPictures()
{
    // Relies on objname being filled. By the layout only keys 1 to 4 start with NUMBER hidden, so
    // only they are switched.
    for (int i = 1; i <= nbtns; ++i) {
        bttnobj.attach(host_, objname[i]);
        host::UIObject number = bttnobj.child(host_, names::number);
        if (!number.visible()) {
            number.setVisible(true);
            bttnobj.child(host_, names::userPic).setVisible(false);
        }
    }
}

}  // namespace bar

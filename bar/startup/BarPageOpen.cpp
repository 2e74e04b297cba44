// SPDX-License-Identifier: MIT
// Start-up of the bar page: the shared state, the positions for this screen, both
// files, and at most one report of what could not be applied.
#include <cmath>
#include <vector>

#include "bar/layout/Names.h"
#include "bar/recorder/Recorder.h"
#include "bar/startup/BarForm.h"
#include "bar/state/BarFiles.h"
#include "bar/state/BarPage.h"
#include "bar/state/CommandCodes.h"
#include "bar/state/ErrorBox.h"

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
constexpr const char* readingSettings = "Initializing Zentrova settings. Please wait...";

// Rounds half upwards.
host::LongInt scaled(host::LongInt base, double ymult)
{
    return static_cast<host::LongInt>(std::floor(base * ymult + 0.5));
}
}  // namespace

void BarPage::open(host::Event& event)
{
    event.doDefault();
    sess.open(host_);
    form_.f.attach(host_);
    form_.f->delayScreenUpdates(true);
    btnsaved = true;
    macsaved = true;
    bool errs = false;
    nbtns = 16;
    fbi = host::FileBrowserInfo{"PRIV", host::FileType::fbGraphic, host::FileType::fbGraphic};
    for (auto* table : {&objname, &cmdcode, &bttncmd, &bttnpic, &bttnmsg}) {
        table->empty();
        table->setSize(static_cast<std::size_t>(nbtns));
    }
    maclist.empty();
    maclist.setSize(1);
    GetScreenRes();
    form_.by = form_.ny;
    for (int i = 1; i <= nbtns; ++i)
        objname.set(i, names::keyPrefix + std::to_string(i));

    bool haveSettings = host_.isFile(settingsFileName);
    if (!haveSettings) {
        reportError(host_, initErrorText, initErrorTitle);
        for (int i = 1; i <= nbtns; ++i)
            cmdcode.set(i, codes::none);
        showDefaultPictures();
    } else {
        if (!readSettings())
            errs = true;
        recorder_.GetRecCmd(settings);
    }

    if (!host_.isFile(macListFileName)) {
        maclist.set(1, emptyMarker);
        if (haveSettings)
            errs = true;
    } else if (!readMacList() && haveSettings) {
        errs = true;
    }

    if (errs)
        reportError(host_, initErrorsText, initErrorsTitle);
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

// Records are matched to buttons by their place in the file; a record that does not
// fit leaves its button at the defaults and the reader goes on with the next line.
bool BarPage::readSettings()
{
    bool applied = true;
    for (int i = 1; i <= nbtns; ++i)
        cmdcode.set(i, codes::none);
    if (!inifile.open(host_, settingsFileName, "r"))
        return false;
    host_.message(readingSettings);
    // The buttons' lines come first, so that the host may read their pictures together.
    std::vector<host::String> lines, pictures;
    while (static_cast<int>(lines.size()) < nbtns && !inifile.eof()) {
        inifile.readLine(iniline);
        lines.push_back(iniline);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const host::Array<host::String> fields = host_.breakApart(lines[i], "|");
        if (fields.size() == 5 && fields[1] == objname[i + 1] && !fields[4].empty())
            pictures.push_back(fields[4]);
    }
    host_.preparePictures(pictures);
    for (int i = 1; i <= nbtns; ++i) {
        if (i > static_cast<int>(lines.size())) {
            applied = false;
            break;
        }
        iniline = lines[static_cast<std::size_t>(i) - 1];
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

}  // namespace bar

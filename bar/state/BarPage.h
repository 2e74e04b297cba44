// SPDX-License-Identifier: MIT
// The bar page: owner of the bar's shared state (the button table, the macro list,
// the unsaved-change flags, the working variables and host handles), which its
// start-up sets up from the two files.
#pragma once

#include <optional>

#include "host/Document.h"
#include "host/Objects.h"

namespace bar {

class BarForm;
class Recorder;

class BarPage {
public:
    BarPage(host::HostServices& host, BarForm& form, Recorder& recorder) : host_(host), form_(form), recorder_(recorder)
    {
    }
    void bind(host::HandlerTable& handlers);

    // Handlers: start-up, and the credits.
    void open(host::Event& event);
    void mouseRightDouble(host::Event& event);

    // Reads the macro list file onto a list that is only the empty marker.
    void getMacList();

    // A change to the button table or the macro list: its flag goes false and the
    // save indicator uncovers the disk.
    void recordButtonChange();
    void recordMacroChange();
    // MINIMBTN's MINCHAR: shown while nothing is unsaved, hidden to uncover the disk.
    host::UIObject saveIndicator();

    std::optional<host::PropValue> variable(const host::String& name) const;

    // The macro list when it has no items: this one element alone.
    static constexpr const char* emptyMarker = "blank";

    // The shared state; objects of the bar page read and write it by name.
    host::SmallInt nbtns = 0;
    host::Array<host::String> objname, cmdcode, bttncmd, bttnpic, bttnmsg;
    host::Array<host::String> settings;
    host::Array<host::String> maclist;
    host::SmallInt hot = 0;
    host::String cmd, picpath, picfile, iniline;
    host::TextStream inifile;
    host::UIObject bttnobj;
    host::Session sess;
    host::Graphic sesspic;
    host::FileBrowserInfo fbi;
    host::Logical ctrlkey = false, shiftkey = false;
    host::Logical btnsaved = true, macsaved = true;
    host::Number ymult = 0;

private:
    void GetScreenRes();
    void showDefaultPictures();
    // The settings reader; false when anything could not be applied.
    bool readSettings();
    // getMacList's work; false when the file could not be opened.
    bool readMacList();

    host::HostServices& host_;
    BarForm& form_;
    Recorder& recorder_;
};

}  // namespace bar

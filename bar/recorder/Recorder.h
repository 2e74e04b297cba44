// SPDX-License-Identifier: MIT
// The Recorder button: the recorder's command line and keys, and the numbered
// view of the macro list.
#pragma once

#include <optional>

#include "host/Document.h"
#include "host/Objects.h"

namespace bar {

class BarPage;

class Recorder {
public:
    explicit Recorder(host::HostServices& host) : host_(host) {}
    void bind(host::HandlerTable& handlers, BarPage& page);

    // Handlers.
    void open(host::Event& event);
    void pushButton(host::Event& event);
    void mouseRightDown(host::Event& event);
    void mouseRightUp(host::Event& event);
    void mouseEnter(host::Event& event);
    void mouseExit(host::Event& event);

    host::String passExec() const { return execrec; }
    host::String passKeys() const { return reckeys; }
    // Takes the recorder line that the settings reader left in `settings`, if the
    // last line read was one; false otherwise.
    bool GetRecCmd(host::Array<host::String>& settings);

    // Procedures.
    void FillMacList();
    void EditMacList();
    void NewMacItem();
    void EditRcrdrCall();

    std::optional<host::PropValue> variable(const host::String& name) const;

    host::String execrec, reckeys;
    host::Logical listready = false;
    host::Array<host::String> numlist;
    host::SmallInt z = 0;

private:
    // The plain right-click: shows the numbered list, reading the file again while
    // the list is empty.
    void viewMacList();
    void showMacList();
    // False, after saying so, when the text would not fit one line of the file.
    bool fitsOneLine(const host::String& text);
    void setGraphic(host::RasterOperation op);

    host::HostServices& host_;
    BarPage* page_ = nullptr;
};

}  // namespace bar

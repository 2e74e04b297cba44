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

    void open(host::Event& event);

    host::String passExec() const { return execrec; }
    host::String passKeys() const { return reckeys; }
    // Takes the recorder line that the settings reader left in `settings`, if the
    // last line read was one; false otherwise.
    bool GetRecCmd(host::Array<host::String>& settings);

    std::optional<host::PropValue> variable(const host::String& name) const;

    host::String execrec, reckeys;
    host::Logical listready = false;
    host::Array<host::String> numlist;
    host::SmallInt z = 0;

private:
    host::HostServices& host_;
};

}  // namespace bar

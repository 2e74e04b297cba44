// The command-option field on the command page.
#pragma once

#include "host/Document.h"

namespace bar {

class BarForm;

class CmdOpts {
public:
    CmdOpts(host::HostServices& host, BarForm& form) : host_(host), form_(form) {}
    void bind(host::HandlerTable& handlers);

    void newValue(host::Event& event);

private:
    host::HostServices& host_;
    BarForm& form_;
};

}  // namespace bar

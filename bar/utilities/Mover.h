// The Mover button: moves the bar between its three positions.
#pragma once

#include "host/Document.h"

namespace bar {
class BarForm;

class Mover {
public:
    Mover(host::HostServices& host, BarForm& form) : host_(host), form_(form) {}
    void bind(host::HandlerTable& handlers);

private:
    host::HostServices& host_;
    BarForm& form_;
};

}  // namespace bar

// SPDX-License-Identifier: MIT
// The Mover button: moves the bar between its three positions.
#pragma once

#include "host/Document.h"

namespace bar {
class BarForm;

class Mover {
public:
    Mover(host::HostServices& host, BarForm& form) : host_(host), form_(form) {}
    void bind(host::HandlerTable& handlers);

    // Handlers.
    void mouseClick(host::Event& event);
    void mouseRightUp(host::Event& event);
    void mouseEnter(host::Event& event);
    void mouseExit(host::Event& event);

private:
    host::HostServices& host_;
    BarForm& form_;
};

}  // namespace bar

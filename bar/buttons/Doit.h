// SPDX-License-Identifier: MIT
// The accept button of the command page.
#pragma once

#include "host/Document.h"

namespace bar {
class ButtonProgrammer;

class Doit {
public:
    Doit(host::HostServices& host, ButtonProgrammer& programmer) : host_(host), programmer_(programmer) {}
    void bind(host::HandlerTable& handlers);

    void pushButton(host::Event& event);
    void setFocus(host::Event& event);
    void removeFocus(host::Event& event);

private:
    host::HostServices& host_;
    ButtonProgrammer& programmer_;
};

}  // namespace bar

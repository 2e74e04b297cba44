// SPDX-License-Identifier: MIT
// The cancel button of the command page.
#pragma once

#include "host/Document.h"

namespace bar {

class Dont {
public:
    explicit Dont(host::HostServices& host) : host_(host) {}
    void bind(host::HandlerTable& handlers);

    void pushButton(host::Event& event);
    void arrive(host::Event& event);
    void depart(host::Event& event);

private:
    host::HostServices& host_;
};

}  // namespace bar

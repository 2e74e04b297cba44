// SPDX-License-Identifier: MIT
// The hidden coordinates tool on the command page.
#pragma once

#include "host/Document.h"

namespace bar {

class Xywh {
public:
    explicit Xywh(host::HostServices& host) : host_(host) {}
    void bind(host::HandlerTable& handlers);

    // Handlers: the press of XYWH, and DOIT's mouseRightDouble, which reveals it.
    void pushButton(host::Event& event);
    void reveal(host::Event& event);

private:
    void setVisible(bool on);

    host::HostServices& host_;
};

}  // namespace bar

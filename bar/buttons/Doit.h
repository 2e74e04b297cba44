// SPDX-License-Identifier: MIT
// The accept button of the command page.
#pragma once

#include "host/Document.h"

namespace bar {
class BarPage;

class Doit {
public:
    Doit(host::HostServices& host, BarPage& page) : host_(host), page_(page) {}
    void bind(host::HandlerTable& handlers);

    void pushButton(host::Event& event);
    void setFocus(host::Event& event);
    void removeFocus(host::Event& event);

private:
    void frame(const host::Color& color);

    host::HostServices& host_;
    BarPage& page_;
};

}  // namespace bar

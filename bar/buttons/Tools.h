// SPDX-License-Identifier: MIT
// The Tools button: edits or clears a ZentroKey chosen by its number.
#pragma once

#include "host/Document.h"

namespace bar {
class BarPage;

class Tools {
public:
    Tools(host::HostServices& host, BarPage& page) : host_(host), page_(page) {}
    void bind(host::HandlerTable& handlers);

    void mouseEnter(host::Event& event);
    void mouseExit(host::Event& event);
    void mouseClick(host::Event& event);

    void FixCmd();
    void ClearBtn();

private:
    // Asks for a button number into hot; false when there is no button to work on.
    bool chooseButton(const host::String& title);

    host::HostServices& host_;
    BarPage& page_;
};

}  // namespace bar

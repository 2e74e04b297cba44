// SPDX-License-Identifier: MIT
// The Save/Minimize button and its save indicator.
#pragma once

#include "host/Document.h"

namespace bar {
class BarPage;
class BarForm;
class SaveClose;

// Keeps no saved state of its own: each press reads the page's two flags to choose between saving
// and minimizing.
class MinimBtn {
public:
    MinimBtn(host::HostServices& host, BarPage& page, BarForm& form, SaveClose& saveClose)
        : host_(host), page_(page), form_(form), saveClose_(saveClose)
    {
    }
    void bind(host::HandlerTable& handlers);

    // Handlers.
    void pushButton(host::Event& event);
    void mouseEnter(host::Event& event);
    void mouseExit(host::Event& event);

private:
    // All four are references that the button does not own, so they must outlive it.
    host::HostServices& host_;
    BarPage& page_;
    BarForm& form_;
    SaveClose& saveClose_;
};

}  // namespace bar

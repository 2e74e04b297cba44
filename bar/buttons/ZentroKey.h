// SPDX-License-Identifier: MIT
// One of the sixteen programmable buttons; all share these handlers and differ
// only in the number their name gives them.
#pragma once

#include <optional>

#include "host/Document.h"
#include "host/Objects.h"

namespace bar {

class BarPage;
class ButtonProgrammer;

class ZentroKey {
public:
    ZentroKey(host::HostServices& host, BarPage& page, ButtonProgrammer& programmer)
        : host_(host), page_(page), programmer_(programmer)
    {
    }
    void bind(host::HandlerTable& handlers, const host::String& name);

    void open(host::Event& event);
    void pushButton(host::Event& event);
    void mouseEnter(host::Event& event);
    void mouseExit(host::Event& event);
    void mouseRightDown(host::Event& event);
    void mouseRightUp(host::Event& event);

    // Runs the button's command, as its code says.
    void punchIt();

    std::optional<host::PropValue> variable(const host::String& name) const;
    // Button n by its number and message, with the gestures that program it.
    static host::AccessibleText accessible(int n, const host::String& message);

    host::SmallInt n = 0;

private:
    // NUMBER or USERPIC, whichever the button shows.
    host::UIObject visiblePicture() const;

    host::HostServices& host_;
    BarPage& page_;
    ButtonProgrammer& programmer_;
};

}  // namespace bar

// SPDX-License-Identifier: MIT
// Programming a ZentroKey: its picture and its status-line message from the
// right-click gestures, its command from the command page. Each works on the bar
// page's button table and marks it changed.
#pragma once

#include <optional>

#include "host/Document.h"

namespace bar {

class BarPage;

class ButtonProgrammer {
public:
    ButtonProgrammer(host::HostServices& host, BarPage& page) : host_(host), page_(page) {}

    void setPic(host::SmallInt n);
    void setMsg(host::SmallInt n);
    // For button hot; `opt` is a command code, or nothing when no option was chosen.
    void setCmd(const std::optional<host::String>& opt);

private:
    host::HostServices& host_;
    BarPage& page_;
};

}  // namespace bar

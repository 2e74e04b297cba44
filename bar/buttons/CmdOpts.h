// SPDX-License-Identifier: MIT
// The command-option field on the command page.
#pragma once

#include <array>
#include <optional>

#include "bar/layout/Names.h"
#include "bar/state/CommandCodes.h"
#include "host/Document.h"

namespace bar {

class BarForm;

// The options in the order in which every look at them goes, with their command codes.
struct CommandOption {
    const char* path;
    const char* code;
};
inline constexpr std::array<CommandOption, 4> commandOptions{{
    {names::menuOption, codes::keys},
    {names::execOption, codes::program},
    {names::sendOption, codes::programThenKeys},
    {names::playOption, codes::script},
}};

class CmdOpts {
public:
    CmdOpts(host::HostServices& host, BarForm& form) : host_(host), form_(form) {}
    void bind(host::HandlerTable& handlers);

    void newValue(host::Event& event);

    // Takes back the first chosen option, greying its label, and gives its command
    // code; nothing when no option is chosen. The page's two buttons leave with it.
    static std::optional<host::String> clearChoice(host::HostServices& host);

private:
    host::HostServices& host_;
    BarForm& form_;
};

}  // namespace bar

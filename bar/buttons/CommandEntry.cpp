// SPDX-License-Identifier: MIT
// Command entry after "Do it!": the command string, or two for "S", for button hot.
#include "bar/buttons/StorableText.h"
#include "bar/state/BarPage.h"

namespace bar {

namespace {
constexpr const char* preset = "Type string here";
constexpr const char* keysTitle = "Sendkeys.. to Desktop";
constexpr const char* executeTitle = "Execute..";
constexpr const char* sendTitle = "Sendkeys..";
constexpr const char* playTitle = "Play (script)..";
constexpr const char* programAndKeys = "]";
}  // namespace

// A dialog that comes back with its preset was cancelled, whichever way; for "S" a
// cancel of either dialog drops the whole entry.
void BarPage::setCmd(const std::optional<host::String>& opt)
{
    cmd = preset;
    host::String program;
    auto ask = [this](const char* title) {
        host_.view(title, cmd);
        host_.sleep();
    };
    const host::String code = opt.value_or("");
    if (code == "M") {
        ask(keysTitle);
    } else if (code == "E") {
        ask(executeTitle);
    } else if (code == "S") {
        ask(executeTitle);
        // A refused program ends the entry before the keys are asked for.
        if (cmd != preset && !storable(host_, cmd))
            cmd = preset;
        if (cmd != preset) {
            program = cmd;
            cmd = preset;
            ask(sendTitle);
        }
    } else if (code == "P") {
        ask(playTitle);
    }
    // hot names a button whenever the page was reached by its gesture.
    if (cmd != preset && hot >= 1 && hot <= nbtns && storable(host_, cmd)) {
        cmdcode.set(hot, code);
        bttncmd.set(hot, code == "S" ? program + programAndKeys + cmd : cmd);
        recordButtonChange();
    }
    cmd = "";
}

}  // namespace bar

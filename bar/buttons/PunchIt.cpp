// SPDX-License-Identifier: MIT
// Running a ZentroKey's command.
#include "bar/state/BarPage.h"

namespace bar {

namespace {
constexpr const char* programAndKeys = "]";
}  // namespace

// Only "S" looks at whether the program started: its keys are meant for that program.
// Parts after the second "]" are dropped; an empty key part sends nothing at all.
void BarPage::punchIt(host::SmallInt n)
{
    cmd = bttncmd.valueOr(n, "");
    const host::String code = cmdcode.valueOr(n, "N");
    if (code == "M") {
        host_.sendKeys(cmd);
    } else if (code == "E") {
        host_.execute(cmd);
    } else if (code == "S") {
        host::Array<host::String> parts = host_.breakApart(cmd, programAndKeys);
        const host::String keys = parts.valueOr(2, "");
        if (host_.execute(parts.valueOr(1, "")) && !keys.empty())
            host_.sendKeys(keys);
    } else if (code == "P") {
        host_.play(cmd);
    }
    cmd = "";
}

}  // namespace bar

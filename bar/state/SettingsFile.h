// SPDX-License-Identifier: MIT
// The lines of the settings file: sixteen button records, then the recorder line.
#pragma once

#include "host/Types.h"

namespace bar {

// Five fields, each closed by "|".
inline host::String buttonRecord(const host::String& name, const host::String& code, const host::String& command,
                                 const host::String& picture, const host::String& message)
{
    return name + "|" + code + "|" + command + "|" + picture + "|" + message + "|";
}

// The file ends with the last keystroke: no "|" after it and no line end.
inline host::String recorderLine(const host::String& exec, const host::String& keys)
{
    return "RECORDER|" + exec + "|" + keys;
}

}  // namespace bar

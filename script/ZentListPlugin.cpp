// SPDX-License-Identifier: MIT
// The plug-in around the object-list script.
#include "script/ZentList.h"

extern "C" __attribute__((visibility("default"))) host::ScriptDocument* zentCreateScript()
{
    return new script::ZentList();
}

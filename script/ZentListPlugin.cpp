// SPDX-License-Identifier: MIT
// The plug-in around the object-list script.
#include "script/ZentList.h"

const int zentInterfaceVersion = host::pluginInterfaceVersion;

host::ScriptDocument* zentCreateScript() { return new script::ZentList(); }

// SPDX-License-Identifier: MIT
// The plug-in around the object-list script.
#include "script/ZentList.h"

ZENT_SCRIPT_PLUGIN(script::ZentList)

// SPDX-License-Identifier: MIT
// What the user types for a button must fit one field of the settings file.
#pragma once

#include "host/HostServices.h"

namespace bar {

// A field ends at "|" and a record at a line end, so a text holding either would
// cost its button the whole record at the next start. Such a text is refused with
// a box; true when the text may be stored.
bool storable(host::HostServices& host, const host::String& text);

}  // namespace bar

// SPDX-License-Identifier: MIT
// Splitting a text into fields, as the host's breakApart does.
#pragma once

#include <string>

#include "host/Types.h"

namespace platform {

// Splits `text` at every character that appears in `separator`. The text between
// two separators is a field even when empty; a separator at the very end closes
// the last field without opening another; an empty text has no fields.
host::Array<std::string> breakApart(const std::string& text, const std::string& separator);

}  // namespace platform

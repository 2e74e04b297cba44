// SPDX-License-Identifier: MIT
// Number formatting by the host's picture strings.
#pragma once

#include <string>

namespace platform {

// Formats `value` by a comma-separated format string: "wW.D" gives a field at least W
// characters wide with D decimals ("w.D" and "wW" leave the other part at its
// default), "ec" inserts thousands separators, "ar"/"al" align right/left (right
// when neither is given). A number wider than W widens the field; rounding is half
// away from zero at the last decimal kept. Unknown parts are ignored.
std::string formatNumber(const std::string& spec, double value);

}  // namespace platform

// SPDX-License-Identifier: MIT
// Variables as property values, for inspection.
#pragma once

#include "host/Types.h"

namespace bar {

inline host::PropValue asValue(const host::Array<host::String>& a) { return a.items(); }
inline host::PropValue asValue(host::SmallInt n) { return std::int64_t{n}; }
inline host::PropValue asValue(host::LongInt n) { return std::int64_t{n}; }
inline host::PropValue asValue(bool b) { return b; }
inline host::PropValue asValue(double d) { return d; }
inline host::PropValue asValue(const host::String& s) { return s; }

}  // namespace bar

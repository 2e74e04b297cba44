// SPDX-License-Identifier: MIT
// The names under which the bar reaches its two files.
#pragma once

namespace bar {

inline constexpr const char* settingsFileName = ":PRIV:Zentrova.ini";
inline constexpr const char* macListFileName = ":PRIV:Mcrolist.txt";

}  // namespace bar

// SPDX-License-Identifier: MIT
// What kind of command a ZentroKey's command text holds: one upper-case letter,
// compared exactly, as the settings file stores it.
#pragma once

namespace bar::codes {

inline constexpr const char* none = "N";
inline constexpr const char* keys = "M";             // keys to the desktop (MENU)
inline constexpr const char* program = "E";          // a command line to start (EXEC)
inline constexpr const char* programThenKeys = "S";  // a program, then keys for it (SEND)
inline constexpr const char* script = "P";           // a host script to play (PLAY)

// Joins the command line and the keys of a programThenKeys command.
inline constexpr const char* programAndKeys = "]";

}  // namespace bar::codes

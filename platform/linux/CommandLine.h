// SPDX-License-Identifier: MIT
// Starting a program from a button's command line, without a shell.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace platform::linux_host {

// Splits `line` into words as a POSIX shell does, with no expansion of any kind.
// Blanks (space, tab, newline) separate words; single quotes keep everything;
// double quotes let a backslash escape only `"`, `\`, `$`, `` ` `` and a newline;
// outside quotes a backslash escapes the next character; backslash-newline joins
// lines. Operators such as `;`, `|`, `&&` and `$(...)` are ordinary characters.
// An unterminated quote or a trailing lone backslash gives nullopt and, in `why`,
// the reason. A blank line gives no words.
std::optional<std::vector<std::string>> splitCommandLine(const std::string& line, std::string* why = nullptr);

// The program file `name` stands for: itself when it has a "/" (nothing, with the
// reason in `why`, when it is a directory), else the first executable regular file of
// that name in PATH's folders (the system's default path without PATH). Nothing, with
// the reason, when there is none.
std::optional<std::string> findProgram(const std::string& name, std::string* why = nullptr);

// Starts argv[0] (searched on PATH when it has no "/") with the arguments argv,
// detached: its own session, standard input from /dev/null, never left a zombie.
// True only once the program image has really been executed; `pid` then holds its
// process id. False, with the reason in `why`, for an empty argv, a missing
// program, a directory or a file without execute permission.
// `environment`: "NAME=value" entries the program gets on top of the host's own.
// `session`: the id of the session made for it, which its children keep even once the
// program itself has ended (a launcher that exits at once).
bool startProgram(const std::vector<std::string>& argv, std::string* why = nullptr, pid_t* pid = nullptr,
                  const std::vector<std::string>& environment = {}, pid_t* session = nullptr);

}  // namespace platform::linux_host

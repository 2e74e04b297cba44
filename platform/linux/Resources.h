// SPDX-License-Identifier: MIT
// What Linux offers in place of the three free-resource percentages of the other system.
#pragma once

#include <sys/resource.h>

#include <optional>
#include <string>

namespace platform::linux_host {

// The percentage free, a whole number from 0 to 100, of:
//   0: physical memory (MemAvailable of MemTotal in `meminfo`);
//   1: this process's file descriptors (the entries of `fdDir` against the soft
//      RLIMIT_NOFILE);
//   2: memory and swap together ((MemAvailable + SwapFree) of (MemTotal + SwapTotal)).
// Any other type, or a source that cannot be read, gives 0.
int freeResourcePercent(int type, const std::string& meminfo = "/proc/meminfo",
                        const std::string& fdDir = "/proc/self/fd");

// Makes sure `needed` files may be open at once, raising the soft RLIMIT_NOFILE up to
// the hard one where it is lower; otherwise says why the process cannot go on.
std::optional<std::string> descriptorShortage(rlim_t needed);

}  // namespace platform::linux_host

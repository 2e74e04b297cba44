// SPDX-License-Identifier: MIT
// Which processes stand for a program the host started: those a window must belong to
// for the keys that follow the start to go there.
#pragma once

#include <sys/types.h>

namespace platform::linux_host {

struct StartedProgram {
    pid_t pid = 0;
    pid_t session = 0;  // made for it at the start (startProgram's `session`)

    // `p` is the program, one of its descendants, or a process of its session (a
    // launcher's program, after the launcher has gone).
    bool owns(pid_t p) const;
    // A process of the program's session holds a connected Unix socket whose other end
    // `p` holds: a running instance the program handed its request to, as a terminal's
    // client does to its server.
    bool talksTo(pid_t p) const;
};

}  // namespace platform::linux_host

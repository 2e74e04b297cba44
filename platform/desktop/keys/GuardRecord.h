// SPDX-License-Identifier: MIT
// The record a host keeps of what its keys change on the X server, written before each
// change into a file mapped by the host and by its guardian: the keys held down and the
// key codes lent to characters. Whoever outlives the host undoes them from it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/linux/RuntimeDir.h"

typedef struct _XDisplay Display;

namespace desktop::keys {

struct GuardRecord {
    static constexpr std::uint32_t magicValue = 0x5a4b4731;  // "ZKG1"
    // guardEnding: the host's pipe has ended, and the guardian waits for the server to
    // close the host's X connection before it undoes anything.
    static constexpr int guardStarting = 0, guardReady = 1, guardFailed = 2, guardEnding = 3;

    std::uint32_t magic;
    std::uint32_t size;
    std::int32_t hostPid;
    std::uint64_t hostStart;  // clock ticks after boot, from /proc: a pid alone may be reused
    std::atomic<std::int32_t> guardPid;
    std::atomic<std::uint64_t> guardStart;
    std::atomic<std::int32_t> guardState;
    char display[256];
    // A window of the host's key connection, which the server destroys only as it closes
    // that connection: after that no request of the host's is still to come.
    std::uint32_t hostWindow;
    // Key codes pressed and maybe not yet released on the server.
    std::atomic<std::uint8_t> held[256];
    // Key codes lent: how many symbols each holds (0: not lent), and those symbols; a
    // key code lent again holds either set until the server has taken the change.
    struct Lent {
        struct Set {
            std::atomic<std::uint32_t> count;
            std::uint32_t syms[4];
        } sets[2];
    } lent[256];
};

static_assert(std::atomic<std::uint8_t>::is_always_lock_free && std::atomic<std::uint64_t>::is_always_lock_free,
              "the record is shared between processes");

// When the process started, in clock ticks after boot; 0 when it is not running (a zombie
// included).
std::uint64_t processStart(pid_t pid);
// The same read from the text of /proc/PID/stat; 0 for a text it cannot read.
std::uint64_t startFromStat(std::string_view stat);
// Whether the process is the one that started then.
bool sameProcess(pid_t pid, std::uint64_t start);

// Whether the record holds no key and no lent key code.
bool recordEmpty(const GuardRecord& record);

// Releases the keys the record holds and gives back the key codes it lent that still
// hold what was lent (the layout may have been replaced since), then empties it.
// False when the server did not take it.
bool undoRecord(Display* dpy, GuardRecord& record);

// The folder of the records of this user, zentrova-keys in the runtime folder, held open:
// records are made and removed through it. Empty, with why, when it cannot be had.
platform::linux_host::HeldFolder recordFolder(std::string* why);

}  // namespace desktop::keys

// SPDX-License-Identifier: MIT
// The names in a folder, read with getdents64 into a buffer on the stack: opendir
// allocates a 32 KiB buffer for each folder it reads, which costs far more than the
// read itself where a folder is looked through often (a bar's every opening).
#pragma once

#include <dirent.h>

#include <cerrno>

namespace platform::linux_host {

// Calls `visit(name)` for each entry of the folder open at `fd` but "." and "..", from
// where the descriptor stands; `name` ends with a NUL. Returns false, with errno set,
// when the folder cannot be read.
template <class Visit>
bool forEachEntry(int fd, Visit&& visit)
{
    alignas(dirent64) char buffer[4096];
    for (;;) {
        const ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            visit(name);
        }
    }
}

}  // namespace platform::linux_host

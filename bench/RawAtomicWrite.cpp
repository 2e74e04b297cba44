// SPDX-License-Identifier: MIT
#include "bench/RawAtomicWrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace bench {

// Writes a sibling file and renames it over the target only once write, flush and close have all
// succeeded, so an earlier failure leaves the old content in place.
bool rawAtomicWrite(const std::string& path, const std::string& bytes, bool syncDir)
{
    const std::string temp = path + ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ok = ::fsync(fd) == 0 && ok;
    // Called before `ok` is tested, so the descriptor is released even after a failed write.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (ok && syncDir) {
        const std::size_t slash = path.rfind('/');
        // "/tmp/a" gives "/tmp", "/a" gives "/", and a bare "a" gives ".".
        const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
        const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = dfd >= 0 && ::fsync(dfd) == 0;
        if (dfd >= 0)
            ::close(dfd);
    }
    return ok;
}

}  // namespace bench

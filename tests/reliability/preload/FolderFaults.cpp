// SPDX-License-Identifier: MIT
// Preloaded into a real host to fail what it does with a folder, as a failing disk or a
// process out of descriptors would:
//   ZENT_FAIL_DIR_OPEN=PATH   every open of PATH as a folder fails with EIO, after the
//                             first ZENT_FAIL_DIR_OPEN_SKIP (default 0) of them;
//   ZENT_FAIL_DIR_SYNC=1      every fsync of a folder fails with EIO.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

template <class F>
F next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

std::atomic<long> folderOpens{0};

bool failOpen(const char* path, int flags)
{
    const char* dir = std::getenv("ZENT_FAIL_DIR_OPEN");
    if (!dir || !path || (flags & O_DIRECTORY) == 0 || std::strcmp(path, dir) != 0)
        return false;
    const char* skip = std::getenv("ZENT_FAIL_DIR_OPEN_SKIP");
    return folderOpens++ >= (skip ? std::atol(skip) : 0);
}

mode_t modeArgument(int flags, va_list args)
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, unsigned)) : 0;
}

int refused()
{
    errno = EIO;
    return -1;
}

using Open = int (*)(const char*, int, ...);
using OpenAt = int (*)(int, const char*, int, ...);

int openPath(Open real, const char* path, int flags, mode_t mode)
{
    return failOpen(path, flags) ? refused() : real(path, flags, mode);
}

int openPathAt(OpenAt real, int at, const char* path, int flags, mode_t mode)
{
    return failOpen(path, flags) ? refused() : real(at, path, flags, mode);
}
}  // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    static const auto real = next<Open>("open");
    return openPath(real, path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    static const auto real = next<Open>("open64");
    return openPath(real, path, flags, mode);
}

int openat(int at, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    static const auto real = next<OpenAt>("openat");
    return openPathAt(real, at, path, flags, mode);
}

int openat64(int at, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    static const auto real = next<OpenAt>("openat64");
    return openPathAt(real, at, path, flags, mode);
}

int fsync(int fd)
{
    struct stat st {};
    if (std::getenv("ZENT_FAIL_DIR_SYNC") && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        return refused();
    static const auto real = next<int (*)(int)>("fsync");
    return real(fd);
}
}

// SPDX-License-Identifier: MIT
#include "platform/desktop/keys/KeyGuard.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <utility>

// Before Xlib, whose macros (None, Bool) would rewrite the host's names.
#include "platform/common/PluginLoader.h"

#include <X11/Xlib.h>

// Keeps the key record in a mapped file and starts a guardian process that undoes what the record
// still holds once the host is gone. The constructor first deals with the leftovers of dead hosts,
// then makes the record, then spawns the guardian with the read end of a pipe whose write end the
// destructor closes. In between, pressing() and lending() come before the X request, flushed() and
// lent() after it, so a death between two steps leaves too much on record rather than too little.
extern char** environ;

namespace desktop::keys {

namespace {

// Shared, so that writes reach the file and the guardian's own mapping; the mapping stays valid
// after the caller closes fd. Null on failure.
GuardRecord* mapRecord(int fd)
{
    void* p = ::mmap(nullptr, sizeof(GuardRecord), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : static_cast<GuardRecord*>(p);
}

}  // namespace

std::string KeyGuard::guardianPath()
{
    const std::string path = platform::pluginDirectory() + "/zentkeyguard";
    return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

int KeyGuard::undoLeftovers(Display* dpy, const std::string& display, int folder)
{
    const int listed = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* entries = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!entries) {
        if (listed >= 0)
            ::close(listed);
        return 0;
    }
    int undone = 0;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".keys") != 0)
            continue;
        const int fd = ::openat(folder, name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st {};
        GuardRecord* r =
            ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(sizeof(GuardRecord))
                ? mapRecord(fd)
                : nullptr;
        ::close(fd);
        if (!r)
            continue;
        const bool mine = r->magic == GuardRecord::magicValue && r->size == sizeof(GuardRecord) &&
                          std::strncmp(r->display, display.c_str(), sizeof r->display) == 0;
        // A record whose host or guardian still runs is theirs to undo: a second bar's.
        if (mine && !sameProcess(r->hostPid, r->hostStart) && !sameProcess(r->guardPid, r->guardStart)) {
            undoRecord(dpy, *r);
            ::unlinkat(folder, name.c_str(), 0);
            ++undone;
        }
        ::munmap(r, sizeof(GuardRecord));
    }
    ::closedir(entries);
    return undone;
}

KeyGuard::KeyGuard(Display* dpy, const std::string& display)
{
    folder_ = recordFolder(&why_);
    if (folder_)
        start(dpy, display);
}

KeyGuard::KeyGuard(Display* dpy, const std::string& display, platform::linux_host::HeldFolder folder)
    : folder_(std::move(folder))
{
    if (folder_)
        start(dpy, display);
    else
        why_ = "there is no folder for the key records";
}

void KeyGuard::start(Display* dpy, const std::string& display)
{
    undoLeftovers(dpy, display, folder_.fd());
    const pid_t self = ::getpid();
    const std::uint64_t start = processStart(self);
    name_ = std::to_string(self) + "-" + std::to_string(start) + ".keys";
    const std::string path = folder_.path() + "/" + name_;
    // A new file of our own, never one found in its place. Its blocks are reserved before
    // it is mapped: a page of a full file system that cannot be had would end the host
    // with SIGBUS at its first write.
    const int fd = ::openat(folder_.fd(), name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        why_ = "cannot make the key record " + path + ": " + std::strerror(errno);
        name_.clear();
        return;
    }
    const int reserved = ::posix_fallocate(fd, 0, sizeof(GuardRecord));
    if (reserved != 0 || !(record_ = mapRecord(fd))) {
        why_ = "cannot make the key record " + path + ": " + std::strerror(reserved ? reserved : errno);
        ::close(fd);
        ::unlinkat(folder_.fd(), name_.c_str(), 0);
        name_.clear();
        return;
    }
    record_ = new (record_) GuardRecord{};
    record_->magic = GuardRecord::magicValue;
    record_->size = sizeof(GuardRecord);
    record_->hostPid = self;
    record_->hostStart = start;
    std::strncpy(record_->display, display.c_str(), sizeof record_->display - 1);
    // Never mapped, and left to go with the connection: the guardian watches for that.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    record_->hostWindow = static_cast<std::uint32_t>(XCreateWindow(
        dpy, DefaultRootWindow(dpy), -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, CWOverrideRedirect, &attributes));
    XSync(dpy, False);
    file_ = fd;
    startGuardian();
}

bool KeyGuard::startGuardian()
{
    const std::string guardian = guardianPath();
    if (guardian.empty()) {
        why_ = "the guardian program zentkeyguard is not found in " + platform::pluginDirectory();
        return false;
    }
    record_->guardPid.store(0);
    record_->guardStart.store(0);
    record_->guardState.store(GuardRecord::guardStarting);
    // The guardian reads the end of a pipe whose other end only the host holds (close on
    // exec: programs the host starts do not keep it open): end of file is the host's end.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        why_ = std::string("cannot make a pipe for the guardian: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 3);
    posix_spawn_file_actions_adddup2(&actions, file_, 4);
    posix_spawn_file_actions_adddup2(&actions, folder_.fd(), 5);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // A session of its own: a Ctrl-C or a hang-up meant for the host's terminal leaves it be.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    std::string nameArg = name_;
    char* argv[] = {const_cast<char*>("zentkeyguard"), nameArg.data(), nullptr};
    pid_t pid = 0;
    const int err = ::posix_spawn(&pid, guardian.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[0]);
    if (err != 0) {
        why_ = "cannot start " + guardian + ": " + std::strerror(err);
        ::close(fds[1]);
        return false;
    }
    pipe_ = fds[1];
    guardian_ = pid;
    record_->guardPid.store(pid);
    return true;
}

// The guardian holds the only other end of the pipe: once no one reads it, it has ended.
bool KeyGuard::guardianEnded() const
{
    pollfd p{pipe_, 0, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLERR);
}

void KeyGuard::endGuardian()
{
    ::close(pipe_);
    pipe_ = -1;
    // Its pipe closed, it may not have quite ended yet; a guardian that no longer reads it
    // is of no use either way. Still a child of ours, its pid cannot be another's.
    if (::waitpid(guardian_, nullptr, WNOHANG) == 0) {
        ::kill(guardian_, SIGKILL);
        while (::waitpid(guardian_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    guardian_ = 0;
}

bool KeyGuard::watching(std::string* why)
{
    if (pipe_ < 0 || !guardianEnded())
        return true;
    // What the guardian last wrote: whether it ever watched.
    const bool watched = record_->guardState.load() == GuardRecord::guardReady;
    endGuardian();
    // One that never started leaves the host unguarded from the start, as when none is found.
    if (!watched && !restarted_)
        return true;
    restarted_ = true;
    if (watched && startGuardian())
        return true;
    if (!watched)
        why_ = "the one started again ended before it was ready";
    if (why)
        *why = "the key guardian zentkeyguard ended and cannot be started again: " + why_;
    return false;
}

KeyGuard::~KeyGuard()
{
    // The host gave everything back itself; the guardian finds the record empty, removes it and ends.
    if (pipe_ >= 0 && guardianEnded())
        endGuardian();
    if (pipe_ >= 0)
        ::close(pipe_);
    else if (!name_.empty())
        ::unlinkat(folder_.fd(), name_.c_str(), 0);
    if (file_ >= 0)
        ::close(file_);
    if (record_)
        ::munmap(record_, sizeof(GuardRecord));
}

bool KeyGuard::guarding() const
{
    // A guardian still starting counts as guarding; the answer turns false once it reports that it
    // could not open the display.
    return record_ && pipe_ >= 0 && record_->guardState.load() != GuardRecord::guardFailed;
}

void KeyGuard::pressing(unsigned kc)
{
    if (!record_ || kc >= 256)
        return;
    // Pressed again after a release that has not reached the server yet: held, whatever flushed() finds.
    released_.reset(kc);
    record_->held[kc].store(1, std::memory_order_release);
}

void KeyGuard::released(unsigned kc)
{
    // Noted here alone: the release may still sit in the output buffer, and a host dying now would
    // leave the key down with nothing on record.
    if (record_ && kc < 256)
        released_.set(kc);
}

void KeyGuard::flushed()
{
    // After pressing(38), released(38), pressing(38), the bit of 38 is clear again, so held[38]
    // stays 1 here.
    if (record_)
        for (unsigned kc = 0; kc < released_.size(); ++kc)
            if (released_.test(kc))
                record_->held[kc].store(0, std::memory_order_release);
    released_.reset();
}

void KeyGuard::lending(unsigned kc, const std::vector<Keysym>& syms)
{
    if (!record_ || kc >= 256)
        return;
    // The new symbols go into the second set while the first keeps what the server may still have.
    // The count is zeroed first and stored last, so a half-written set reads as not lent.
    auto& next = record_->lent[kc].sets[1];
    const std::size_t n = std::min<std::size_t>(syms.size(), 4);
    next.count.store(0, std::memory_order_release);
    for (std::size_t i = 0; i < n; ++i)
        next.syms[i] = syms[i];
    next.count.store(static_cast<std::uint32_t>(n), std::memory_order_release);
}

void KeyGuard::lent(unsigned kc)
{
    if (!record_ || kc >= 256)
        return;
    // Copies the second set over the first and clears the second last: while the first count is 0,
    // the second still describes the key code.
    auto& [now, next] = record_->lent[kc].sets;
    now.count.store(0, std::memory_order_release);
    std::copy(std::begin(next.syms), std::end(next.syms), std::begin(now.syms));
    now.count.store(next.count.load(), std::memory_order_release);
    next.count.store(0, std::memory_order_release);
}

void KeyGuard::gaveBack(unsigned kc)
{
    if (!record_ || kc >= 256)
        return;
    // Both sets, since a lending() may not have been followed by lent().
    for (auto& set : record_->lent[kc].sets)
        set.count.store(0, std::memory_order_release);
}

}  // namespace desktop::keys

// SPDX-License-Identifier: MIT
#include "platform/linux/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string_view>

#include "platform/linux/FolderEntries.h"

namespace platform::linux_host {

namespace {

// The files the bar keeps in its private folder.
constexpr const char* barFiles[] = {"Zentrova.ini", "Mcrolist.txt"};

// Explicit ASCII ranges keep the answer independent of the locale, which isalnum would follow.
bool isTempChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The writer's name for a temporary file of `base`: "." base "." six letters or digits ".tmp".
bool isTempOf(std::string_view name, std::string_view base)
{
    constexpr std::string_view tail = ".tmp";
    // The length is compared first, so that every index and substr after it stays in range. For
    // "Zentrova.ini" (12 characters) it must be 1 + 12 + 1 + 6 + 4 = 24, as in
    // ".Zentrova.ini.a1B2c3.tmp": the second dot is at index 13 and the six characters start at
    // 14.
    if (name.size() != 1 + base.size() + 1 + 6 + tail.size() || name[0] != '.' || name.substr(1, base.size()) != base ||
        name[1 + base.size()] != '.' || !name.ends_with(tail))
        return false;
    for (char c : name.substr(base.size() + 2, 6))
        if (!isTempChar(c))
            return false;
    return true;
}

void warn(const std::string& what) { std::cerr << program_invocation_short_name << ": " << what << "\n"; }

// The same, in the folder open at `fd`, read from where the descriptor stands.
std::vector<std::string> removeStaleTempFiles(int fd, const std::string& dir)
{
    std::vector<std::string> removed;
    const bool listed = forEachEntry(fd, [&](const char* name) {
        bool ours = false;
        for (const char* base : barFiles)
            ours = ours || isTempOf(name, base);
        struct stat st {};
        // A symbolic link is judged as itself, not by its target, so one with a matching name is
        // left alone; an entry that has vanished since the listing is skipped without a warning.
        if (!ours || ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            return;
        // `name` points into the buffer that forEachEntry refills, so the list keeps a copy.
        if (::unlinkat(fd, name, 0) == 0)
            removed.emplace_back(name);
        else
            warn("cannot remove " + dir + "/" + name + ": " + std::strerror(errno));
    });
    if (!listed)
        warn("cannot look for stale temporary files in " + dir + ": " + std::strerror(errno));
    return removed;
}

constexpr const char* busy = "Another Zentrova bar has this private folder open.";

// Without the lock a second bar would not be told of this one, so this one saves nothing.
std::string cannotLock(const std::string& dir, int err)
{
    warn("cannot lock " + dir + ": " + std::strerror(err));
    return std::string("The private folder cannot be locked (") + std::strerror(err) +
           "), so another bar on it would not know of this one.";
}
}  // namespace

FolderLock::FolderLock(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        refusal_ = cannotLock(dir, errno);
        return;
    }
    // flock holds per open file description, so a second lock in this same process
    // is refused as one in another process is.
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        fd_ = fd;
        removeStaleTempFiles(fd_, dir);  // the lock's own descriptor, unread until now
        return;
    }
    if (errno == EWOULDBLOCK) {
        refusal_ = busy;
        warn(dir + ": " + refusal_);
    } else {
        refusal_ = cannotLock(dir, errno);
    }
    ::close(fd);
}

FolderLock::~FolderLock()
{
    // Closing the descriptor is also what releases the lock.
    if (fd_ >= 0)
        ::close(fd_);
}

const char* FolderLock::boxTitle() { return "Zentrova"; }

std::string FolderLock::boxText() const
{
    return refusal_.empty() ? std::string() : refusal_ + "\nChanges made here will not be saved.";
}

// Takes no lock itself: the caller must know that no save is under way in `dir`, or its temporary
// file may be removed too.
std::vector<std::string> removeStaleTempFiles(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        warn("cannot look for stale temporary files in " + dir + ": " + std::strerror(errno));
        return {};
    }
    std::vector<std::string> removed = removeStaleTempFiles(fd, dir);
    ::close(fd);
    return removed;
}

}  // namespace platform::linux_host

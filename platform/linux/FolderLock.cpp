// SPDX-License-Identifier: MIT
#include "platform/linux/FolderLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace platform::linux_host {

namespace {

// The files the bar keeps in its private folder.
constexpr const char* barFiles[] = {"Zentrova.ini", "Mcrolist.txt"};

bool isTempChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The writer's name for a temporary file of `base`: "." base "." six letters or digits ".tmp".
bool isTempOf(const std::string& name, const std::string& base)
{
    const std::string head = "." + base + ".", tail = ".tmp";
    if (name.size() != head.size() + 6 + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    for (std::size_t i = head.size(); i < head.size() + 6; ++i)
        if (!isTempChar(name[i]))
            return false;
    return true;
}

void warn(const std::string& what) { std::cerr << program_invocation_short_name << ": " << what << "\n"; }

}  // namespace

FolderLock::FolderLock(const std::string& dir)
{
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        warn("cannot lock " + dir + ": " + std::strerror(errno));
        return;
    }
    int rc;
    do
        rc = ::flock(fd_, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        removeStaleTempFiles(dir);
        return;
    }
    if (errno == EWOULDBLOCK) {
        busy_ = true;
        warn(dir + ": " + busyReason());
    } else {
        warn("cannot lock " + dir + ": " + std::strerror(errno));
    }
    ::close(fd_);
    fd_ = -1;
}

FolderLock::~FolderLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

const char* FolderLock::busyReason() { return "Another Zentrova bar has this private folder open."; }

const char* FolderLock::boxTitle() { return "Zentrova"; }

const char* FolderLock::boxText()
{
    return "Another Zentrova bar has this private folder open.\nChanges made here will not be saved.";
}

std::vector<std::string> removeStaleTempFiles(const std::string& dir)
{
    std::vector<std::string> removed;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!d) {
        warn("cannot look for stale temporary files in " + dir + ": " + std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return removed;
    }
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        bool ours = false;
        for (const char* base : barFiles)
            ours = ours || isTempOf(name, base);
        struct stat st {};
        if (!ours || ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::unlinkat(fd, name.c_str(), 0) == 0)
            removed.push_back(name);
        else
            warn("cannot remove " + dir + "/" + name + ": " + std::strerror(errno));
    }
    ::closedir(d);
    return removed;
}

}  // namespace platform::linux_host

// SPDX-License-Identifier: MIT
// Whether a folder or a plug-in may be trusted by the user who runs the bar: it must be
// the user's own, or root's, and nobody else may have been able to change it or any
// folder above it. A private folder of another user's making would let that user write
// the bar's files, and with them the commands its buttons run.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace platform::linux_host {

struct Trust {
    std::string path;  // the real path, every link resolved, when trusted
    std::string why;   // when not: the folder or file named, and the rule it breaks
    std::string fix;   // and, where a change of mode would do, the command that makes it
    explicit operator bool() const { return why.empty(); }
};

// A folder that may hold the private data of user `uid`: a real folder (a link is
// followed to it) that belongs to `uid` and is not writable by group or others; each
// folder above it belongs to `uid` or root and is not writable by group or others,
// except a root folder with the sticky bit (as /tmp is).
Trust checkPrivateFolder(const std::string& dir, uid_t uid = ::geteuid());

// As checkPrivateFolder, after making `dir` and the folders missing above it with mode
// 0700, set through a descriptor that does not follow links. A folder that passes but
// that others may read or enter is narrowed to 0700 too.
Trust makePrivateFolder(const std::string& dir, uid_t uid = ::geteuid());

// The refusal of a private folder for the user: what is wrong and what to do, where
// the programs take another folder with --priv.
std::string privateFolderRefusal(const Trust& trust);

// A plug-in that may be loaded into a process of user `uid`: a regular file (a link is
// followed to it) that belongs to `uid` or root and is not writable by group or others,
// in folders each of which passes the rule for the folders above a private folder.
Trust checkPluginFile(const std::string& file, uid_t uid = ::geteuid());

// A folder held open once it passed the rule, so that what was checked is what is used:
// names in it are made, opened and removed through its descriptor.
class HeldFolder {
public:
    HeldFolder() = default;
    HeldFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~HeldFolder();
    HeldFolder(HeldFolder&& other) noexcept;
    HeldFolder& operator=(HeldFolder&& other) noexcept;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    std::string path_;
};

// The folder `name` in `parent`, made with mode 0700 when missing, held open: a real
// folder (a link in its place is refused, not followed) of `uid`'s that nobody else may
// write, narrowed to 0700 when others may read or enter it; `parent` and each folder
// above it pass the rule for the folders above a private folder. Empty, with why, when not.
HeldFolder holdPrivateFolder(const std::string& parent, const std::string& name, std::string* why,
                             uid_t uid = ::geteuid());

// $XDG_DATA_HOME when it is an absolute path (a relative one is ignored, as the XDG
// rules say), else $HOME/.local/share, with the home folder of the user's account
// when $HOME is not an absolute path.
std::string dataHome();
// $XDG_STATE_HOME, or $HOME/.local/state, by the same rules.
std::string stateHome();

}  // namespace platform::linux_host

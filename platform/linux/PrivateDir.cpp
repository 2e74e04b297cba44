// SPDX-License-Identifier: MIT
#include "platform/linux/PrivateDir.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform::linux_host {

namespace {

// A filled `why` is what makes a Trust convert to false, so a refusal must pass a text that is not
// empty; `path` stays empty.
Trust refuse(std::string why, std::string fix = {}) { return {{}, std::move(why), std::move(fix)}; }

std::string userName(uid_t uid)
{
    if (uid == 0)
        return "root";
    // A null result covers an unknown id as well as a failed lookup; the bare number still
    // identifies the owner in the message.
    if (const passwd* pw = ::getpwuid(uid))
        return "user " + std::string(pw->pw_name);
    return "user id " + std::to_string(uid);
}

std::string octal(mode_t mode)
{
    char buf[8];
    // The mask drops the file type but keeps the set-id and sticky bits, so a sticky folder open
    // to everyone prints as 1777. Four digits and the NUL fit the buffer.
    std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
    return buf;
}

bool othersMayWrite(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// `given` as the user wrote it, with where it leads when that differs.
std::string named(const std::string& given, const std::string& real)
{
    return given == real ? given : given + ", which leads to " + real + ",";
}

// Returns "" on failure, with `why` set. A resolved path starts with "/", so callers can take an
// empty result as the error.
std::string resolve(const std::string& path, std::string& why)
{
    char buf[PATH_MAX];
    if (!::realpath(path.c_str(), buf)) {
        why = path + ": " + std::strerror(errno);
        return {};
    }
    return buf;
}

// The folders above `real`, an absolute path without links, up to "/": each the
// user's or root's, and writable by nobody else unless it is root's and sticky.
Trust checkAbove(const std::string& real, uid_t uid)
{
    std::string dir = real;
    // The last component is cut off before the first check, so `real` itself is not examined here:
    // /home/ann/x leads to /home/ann, /home and then "/". For "/" itself nothing is checked.
    while (dir != "/") {
        const auto slash = dir.rfind('/');
        // A slash at position 0 means the parent is the root; a plain substr would give an empty
        // path, and lstat would fail on it.
        dir = slash == 0 ? std::string("/") : dir.substr(0, slash);
        struct stat st {};
        // `real` had its links resolved, so a link met here took a folder's place since then.
        // lstat shows the link itself, and the folder test refuses it.
        if (::lstat(dir.c_str(), &st) != 0)
            return refuse(dir + ": " + std::strerror(errno));
        const std::string above = dir + ", a folder above " + real + ",";
        if (!S_ISDIR(st.st_mode))
            return refuse(above + " is not a folder");
        if (st.st_uid != uid && st.st_uid != 0)
            return refuse(above + " belongs to " + userName(st.st_uid) + ", not to " + userName(uid));
        // In a sticky folder such as /tmp (mode 1777) others may add names but not rename or
        // delete entries they do not own, so the next folder down cannot be swapped. The owner of
        // a sticky folder still could, hence the exception for root alone.
        if (othersMayWrite(st) && !(st.st_uid == 0 && (st.st_mode & S_ISVTX)))
            return refuse(above + " is writable by other users" + (st.st_uid == 0 ? " and not sticky" : "") +
                              " (mode " + octal(st.st_mode) + ")",
                          "chmod go-w " + dir);
    }
    return {real, {}, {}};
}

// The folder itself, opened so that what is checked is what may be narrowed.
Trust checkFolder(const std::string& dir, uid_t uid, bool narrow)
{
    std::string why;
    const std::string real = resolve(dir, why);
    if (real.empty())
        return refuse(why);
    const std::string name = named(dir, real);
    // If the last component became a link after it was resolved, O_NOFOLLOW makes the open fail.
    // The checks and the fchmod below then all act on this one descriptor.
    const int fd = ::open(real.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return refuse(name + " cannot be opened as a folder: " + std::strerror(errno));
    struct stat st {};
    std::string fix;
    // The first failing test sets `why` and ends the chain, so the mode is changed only once the
    // owner and the write bits have passed. A folder others may write is refused even with
    // `narrow` set; one with mode 0755 becomes 0700.
    if (::fstat(fd, &st) != 0) {
        why = name + ": " + std::strerror(errno);
    } else if (st.st_uid != uid) {
        why = name + " belongs to " + userName(st.st_uid) + ", not to " + userName(uid);
    } else if (othersMayWrite(st)) {
        why = name + " is writable by other users (mode " + octal(st.st_mode) + ")";
        fix = "chmod 700 " + real;
    } else if (narrow && (st.st_mode & 077) && ::fchmod(fd, 0700) != 0) {
        why = "cannot make " + name + " private: " + std::strerror(errno);
    }
    ::close(fd);
    if (!why.empty())
        return refuse(why, fix);
    // The folders above come last, so a folder may already have been narrowed when this refuses.
    return checkAbove(real, uid);
}

// mkdir with 0700, then the mode set again through the new folder's own descriptor:
// the umask may have taken bits away, and a link put in its place is not followed.
std::string makeFolder(const std::string& dir, uid_t uid)
{
    // An existing entry of any kind counts as success here and is left unexamined; checkFolder
    // judges the finished path afterwards.
    if (::mkdir(dir.c_str(), 0700) != 0)
        return errno == EEXIST ? std::string() : "cannot make " + dir + ": " + std::strerror(errno);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return "cannot open " + dir + " just made: " + std::strerror(errno);
    struct stat st {};
    std::string why;
    // A folder just made belongs to the effective user, so a different owner shows that something
    // else now has the name. It follows that `uid` has to be the effective user wherever a folder
    // must be made.
    if (::fstat(fd, &st) != 0 || st.st_uid != uid)
        why = dir + " was replaced while it was being made";
    else if (::fchmod(fd, 0700) != 0)
        why = "cannot make " + dir + " private: " + std::strerror(errno);
    ::close(fd);
    return why;
}

}  // namespace

Trust checkPrivateFolder(const std::string& dir, uid_t uid) { return checkFolder(dir, uid, false); }

Trust makePrivateFolder(const std::string& dir, uid_t uid)
{
    if (dir.empty())
        return refuse("no folder named");
    // Searching from 1 skips the leading slash: /a/b/c makes /a and /a/b here, and the full path
    // after the loop. A doubled slash just repeats a prefix, which ends in EEXIST. Folders made
    // before a failure stay.
    for (std::size_t at = dir.find('/', 1); at != std::string::npos; at = dir.find('/', at + 1))
        if (std::string why = makeFolder(dir.substr(0, at), uid); !why.empty())
            return refuse(why);
    if (std::string why = makeFolder(dir, uid); !why.empty())
        return refuse(why);
    return checkFolder(dir, uid, true);
}

// Meant for a refused Trust, since the sentence starts with `why`.
std::string privateFolderRefusal(const Trust& trust)
{
    return trust.why + "; " + (trust.fix.empty() ? "choose" : "fix it with " + trust.fix + " or choose") +
           " another with --priv";
}

Trust checkPluginFile(const std::string& file, uid_t uid)
{
    std::string why;
    const std::string real = resolve(file, why);
    if (real.empty())
        return refuse(why);
    const std::string name = named(file, real);
    struct stat st {};
    if (::lstat(real.c_str(), &st) != 0)
        return refuse(name + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return refuse(name + " is not a regular file");
    // Root's files pass here, whereas a private folder must be the user's own.
    if (st.st_uid != uid && st.st_uid != 0)
        return refuse(name + " belongs to " + userName(st.st_uid) + ", not to " + userName(uid) +
                      (uid == 0 ? "" : " or root"));
    if (othersMayWrite(st))
        return refuse(name + " is writable by other users (mode " + octal(st.st_mode) + ")", "chmod go-w " + real);
    return checkAbove(real, uid);
}

HeldFolder::~HeldFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Leaving -1 in the source keeps a single owner, so the descriptor is not closed twice.
HeldFolder::HeldFolder(HeldFolder&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_))
{
}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept
{
    // Without this test, a self-move would close the descriptor and then keep its stale number.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

HeldFolder holdPrivateFolder(const std::string& parent, const std::string& name, std::string* why, uid_t uid)
{
    auto fail = [why](std::string text) {
        if (why)
            *why = std::move(text);
        return HeldFolder{};
    };
    // The name must be a single component; a slash or ".." would lead to a folder other than the
    // one whose parents are checked below.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return fail("\"" + name + "\" is not a folder name");
    std::string problem;
    const std::string real = resolve(parent, problem);
    if (real.empty())
        return fail(problem);
    const std::string dir = (real == "/" ? "" : real) + "/" + name;
    // checkAbove starts one level up from its argument, so passing `dir` covers `parent` as well,
    // and `dir` need not exist yet.
    if (const Trust above = checkAbove(dir, uid); !above)
        return fail(above.why);
    const int at = ::open(real.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (at < 0)
        return fail(real + " cannot be opened as a folder: " + std::strerror(errno));
    if (::mkdirat(at, name.c_str(), 0700) != 0 && errno != EEXIST) {
        // Saved first, because close may change errno.
        const int err = errno;
        ::close(at);
        return fail("cannot make " + dir + ": " + std::strerror(err));
    }
    const int fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int err = errno;
    struct stat st {};
    // This second look only picks the wording: the open has already failed, and its own error does
    // not say plainly that a link was the cause.
    const bool link = fd < 0 && ::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    ::close(at);
    if (fd < 0)
        return fail(link ? dir + " is a link, which is not followed"
                         : dir + " cannot be opened as a folder: " + std::strerror(err));
    // `held` owns the descriptor from here on, so each refusal below closes it on return.
    HeldFolder held(fd, dir);
    if (::fstat(fd, &st) != 0)
        return fail(dir + ": " + std::strerror(errno));
    if (st.st_uid != uid)
        return fail(dir + " belongs to " + userName(st.st_uid) + ", not to " + userName(uid));
    if (othersMayWrite(st))
        return fail(dir + " is writable by other users (mode " + octal(st.st_mode) + ")");
    // The umask may have taken bits away from a folder just made, or others may read one.
    if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)
        return fail("cannot make " + dir + " private: " + std::strerror(errno));
    return held;
}

namespace {

// $VARIABLE when it is an absolute path (a relative one is ignored, as the XDG rules
// say), else `fallback` in the home folder.
std::string xdgHome(const char* variable, const char* fallback)
{
    const char* set = std::getenv(variable);
    // An empty variable fails this test too and counts as unset.
    if (set && set[0] == '/')
        return set;
    const char* home = std::getenv("HOME");
    std::string base = home && home[0] == '/' ? home : "";
    if (base.empty())
        if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir)
            base = pw->pw_dir;
    return base + fallback;
}

}  // namespace

std::string dataHome() { return xdgHome("XDG_DATA_HOME", "/.local/share"); }

std::string stateHome() { return xdgHome("XDG_STATE_HOME", "/.local/state"); }

}  // namespace platform::linux_host

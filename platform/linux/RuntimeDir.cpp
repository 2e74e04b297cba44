// SPDX-License-Identifier: MIT
#include "platform/linux/RuntimeDir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace platform::linux_host {

namespace {

// The link's name: a home folder shared between machines has a /tmp on each.
std::string linkName()
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || !host[0])
        return "runtime";
    return "runtime-" + std::string(host);
}

std::string parentOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The fresh folder the link in `state` leads to, made again (and the link replaced)
// when it is missing or fails the rule: tmp cleaners remove it, and a link may be all
// that is left when another user made a folder at its name in the meantime.
HeldFolder freshFolder(const HeldFolder& state, uid_t uid, std::string* why)
{
    const std::string link = linkName();
    char target[PATH_MAX];
    const ssize_t n = ::readlinkat(state.fd(), link.c_str(), target, sizeof target - 1);
    if (n > 0 && target[0] == '/') {
        const std::string found(target, static_cast<std::size_t>(n));
        struct stat st {};
        // Only a folder that is still there: one made again at a name that is known would be
        // a name another user could take first.
        if (::lstat(found.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            if (HeldFolder held = holdPrivateFolder(parentOf(found), found.substr(found.rfind('/') + 1), nullptr, uid))
                return held;
    }
    char made[] = "/tmp/zentrova-XXXXXX";
    if (!::mkdtemp(made)) {
        if (why)
            *why = std::string("cannot make a folder in /tmp: ") + std::strerror(errno);
        return {};
    }
    const std::string fresh = made;
    HeldFolder held = holdPrivateFolder("/tmp", fresh.substr(5), why, uid);
    if (!held) {
        ::rmdir(made);
        return {};
    }
    // A link of the user's own, put in place whole.
    const std::string next = link + ".new";
    ::unlinkat(state.fd(), next.c_str(), 0);
    if (::symlinkat(made, state.fd(), next.c_str()) != 0 ||
        ::renameat(state.fd(), next.c_str(), state.fd(), link.c_str()) != 0) {
        const int err = errno;
        ::unlinkat(state.fd(), next.c_str(), 0);
        ::rmdir(made);
        if (why)
            *why = "cannot note " + fresh + " in " + state.path() + ": " + std::strerror(err);
        return {};
    }
    return held;
}

}  // namespace

HeldFolder runtimeFolder(const std::string& name, std::string* why, uid_t uid)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && checkPrivateFolder(runtime, uid))
        return holdPrivateFolder(runtime, name, why, uid);

    std::string problem;
    const std::string home = stateHome();
    const Trust zentrova = makePrivateFolder(home + "/zentrova", uid);
    HeldFolder state = zentrova ? holdPrivateFolder(home, "zentrova", &problem, uid) : HeldFolder{};
    if (!state) {
        if (why)
            *why = "there is no runtime folder ($XDG_RUNTIME_DIR) and no state folder to note one in: " +
                   (zentrova ? problem : zentrova.why);
        return {};
    }
    // Hosts that start together agree on one folder.
    while (::flock(state.fd(), LOCK_EX) != 0 && errno == EINTR) {
    }
    HeldFolder base = freshFolder(state, uid, why);
    ::flock(state.fd(), LOCK_UN);
    if (!base)
        return {};
    return holdPrivateFolder(base.path(), name, why, uid);
}

}  // namespace platform::linux_host

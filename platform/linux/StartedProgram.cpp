// SPDX-License-Identifier: MIT
#include "platform/linux/StartedProgram.h"

#include <dirent.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace platform::linux_host {

namespace {

// The parent and the session of `p` from /proc (fields 4 and 6 of its stat, after the
// name in parentheses, which may hold anything).
bool parentAndSession(pid_t p, pid_t& parent, pid_t& session)
{
    std::ifstream in("/proc/" + std::to_string(p) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return false;
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return false;
    char state = 0;
    long ppid = 0, group = 0, sid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld %ld", &state, &ppid, &group, &sid) != 4)
        return false;
    parent = static_cast<pid_t>(ppid);
    session = static_cast<pid_t>(sid);
    return true;
}

std::set<unsigned long> socketsOf(pid_t p)
{
    std::set<unsigned long> out;
    const std::string dir = "/proc/" + std::to_string(p) + "/fd";
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return out;
    while (const dirent* e = ::readdir(d)) {
        std::array<char, 64> target{};
        const ssize_t n = ::readlink((dir + "/" + e->d_name).c_str(), target.data(), target.size() - 1);
        unsigned long inode = 0;
        if (n > 0 && std::sscanf(target.data(), "socket:[%lu]", &inode) == 1)
            out.insert(inode);
    }
    ::closedir(d);
    return out;
}

std::vector<pid_t> processesOfSession(pid_t session)
{
    std::vector<pid_t> out;
    DIR* d = ::opendir("/proc");
    if (!d)
        return out;
    while (const dirent* e = ::readdir(d)) {
        char* end = nullptr;
        const long p = std::strtol(e->d_name, &end, 10);
        pid_t parent = 0, sid = 0;
        if (p > 0 && *end == '\0' && parentAndSession(static_cast<pid_t>(p), parent, sid) && sid == session)
            out.push_back(static_cast<pid_t>(p));
    }
    ::closedir(d);
    return out;
}

// The other end of each connected Unix socket among `sockets`, from the kernel's
// socket diagnostics.
std::set<unsigned long> peersOf(const std::set<unsigned long>& sockets)
{
    std::set<unsigned long> peers;
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return peers;
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.request.sdiag_family = AF_UNIX;
    ask.request.udiag_states = ~0U;
    ask.request.udiag_show = UDIAG_SHOW_PEER;
    if (::send(fd, &ask, sizeof ask, 0) != static_cast<ssize_t>(sizeof ask)) {
        ::close(fd);
        return peers;
    }
    std::vector<char> buffer(32768);
    for (bool done = false; !done;) {
        ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(h, static_cast<unsigned>(n));
             h = NLMSG_NEXT(h, n)) {
            if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
                done = true;
                break;
            }
            const auto* m = static_cast<const unix_diag_msg*>(NLMSG_DATA(h));
            if (!sockets.count(m->udiag_ino))
                continue;
            auto length = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof *m));
            for (auto* a = reinterpret_cast<rtattr*>(const_cast<unix_diag_msg*>(m) + 1); RTA_OK(a, length);
                 a = RTA_NEXT(a, length))
                if (a->rta_type == UNIX_DIAG_PEER)
                    peers.insert(*static_cast<const std::uint32_t*>(RTA_DATA(a)));
        }
    }
    ::close(fd);
    return peers;
}

}  // namespace

bool StartedProgram::owns(pid_t p) const
{
    if (p <= 0 || pid <= 0)
        return false;
    if (session > 0 && ::getsid(p) == session)
        return true;
    pid_t parent = 0, sid = 0;
    for (pid_t cur = p; cur > 1; cur = parent) {
        if (cur == pid)
            return true;
        if (!parentAndSession(cur, parent, sid))
            return false;
    }
    return false;
}

bool StartedProgram::talksTo(pid_t p) const
{
    if (p <= 0 || session <= 0 || owns(p))
        return false;
    std::set<unsigned long> ours;
    for (pid_t each : processesOfSession(session))
        ours.merge(socketsOf(each));
    if (ours.empty())
        return false;
    const std::set<unsigned long> theirs = socketsOf(p);
    const std::set<unsigned long> peers = peersOf(ours);
    return std::any_of(peers.begin(), peers.end(), [&](unsigned long inode) { return theirs.count(inode) != 0; });
}

}  // namespace platform::linux_host

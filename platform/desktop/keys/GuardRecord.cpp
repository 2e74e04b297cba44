// SPDX-License-Identifier: MIT
#include "platform/desktop/keys/GuardRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace desktop::keys {

std::uint64_t startFromStat(std::string_view stat)
{
    // The command name may hold spaces and parentheses: fields count from the last ")".
    const auto close = stat.rfind(')');
    if (close == std::string_view::npos)
        return 0;
    std::string_view rest = stat.substr(close + 1);
    for (int i = 3; i <= 22; ++i) {
        const auto begin = rest.find_first_not_of(" \n");
        if (begin == std::string_view::npos)
            return 0;
        rest.remove_prefix(begin);
        const std::string_view field = rest.substr(0, rest.find_first_of(" \n"));
        rest.remove_prefix(field.size());
        // A process that has ended but is not reaped yet (its parent gone, or busy) keeps
        // its pid and start time; it sends nothing more and undoes nothing.
        if (i == 3 && (field == "Z" || field == "X" || field == "x"))
            return 0;
        if (i == 22) {
            std::uint64_t start = 0;
            const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), start);
            return error == std::errc() && end == field.data() + field.size() ? start : 0;
        }
    }
    return 0;
}

std::uint64_t processStart(pid_t pid)
{
    // Plain reads, no streams: the guardian links this, and stays small without them.
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[1024];
    std::size_t size = 0;
    ssize_t n = 0;
    while (size < sizeof text && ((n = ::read(fd, text + size, sizeof text - size)) > 0 || (n < 0 && errno == EINTR)))
        size += static_cast<std::size_t>(n > 0 ? n : 0);
    ::close(fd);
    return startFromStat(std::string_view(text, size));
}

bool sameProcess(pid_t pid, std::uint64_t start) { return pid > 0 && start && processStart(pid) == start; }

bool recordEmpty(const GuardRecord& r)
{
    return std::none_of(std::begin(r.held), std::end(r.held), [](const auto& h) { return h.load() != 0; }) &&
           std::none_of(std::begin(r.lent), std::end(r.lent), [](const GuardRecord::Lent& l) {
               return l.sets[0].count.load() != 0 || l.sets[1].count.load() != 0;
           });
}

bool undoRecord(Display* dpy, GuardRecord& r)
{
    for (int kc = 8; kc < 256; ++kc)
        if (r.held[kc].load())
            XTestFakeKeyEvent(dpy, static_cast<unsigned>(kc), False, CurrentTime);
    int lo = 0, hi = 0;
    XDisplayKeycodes(dpy, &lo, &hi);
    for (int kc = lo; kc <= hi && kc < 256; ++kc) {
        int per = 0;
        KeySym* now = nullptr;
        bool ours = false;
        for (const auto& set : r.lent[kc].sets) {
            const std::uint32_t n = std::min<std::uint32_t>(set.count.load(), 4);
            if (!n)
                continue;
            if (!now)
                now = XGetKeyboardMapping(dpy, static_cast<KeyCode>(kc), 1, &per);
            // The core map repeats a single group as the second: only the lent levels count.
            bool same = now && per >= static_cast<int>(n);
            for (int l = 0; same && l < static_cast<int>(n); ++l)
                same = now[l] == set.syms[l];
            ours = ours || same;
        }
        if (now)
            XFree(now);
        if (ours) {
            KeySym none = NoSymbol;
            XChangeKeyboardMapping(dpy, kc, 1, &none, 1);
        }
    }
    XSync(dpy, False);
    for (auto& h : r.held)
        h.store(0);
    for (auto& l : r.lent)
        for (auto& set : l.sets)
            set.count.store(0);
    return true;
}

platform::linux_host::HeldFolder recordFolder(std::string* why)
{
    return platform::linux_host::runtimeFolder("zentrova-keys", why);
}

}  // namespace desktop::keys

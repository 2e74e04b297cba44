// SPDX-License-Identifier: MIT
#include "platform/desktop/wayland/Toplevels.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

#include "platform/desktop/wayland/Compositor.h"

namespace desktop {

namespace {

using Clock = std::chrono::steady_clock;
// How long the compositor is given to focus a started program's window itself.
constexpr std::chrono::milliseconds compositorGrace{300};
// A reply that has not come by then will not come.
constexpr int replyTimeoutMs = 2000;

constexpr char magic[] = "i3-ipc";
constexpr std::size_t magicSize = sizeof magic - 1;
enum : std::uint32_t { runCommand = 0, getTree = 4 };

// The size test comes first because std::equal with one end iterator would read b for as many
// characters as a has. The characters pass as unsigned char, since std::tolower is undefined for
// negative values. "Foot" and "foot" match; "foot" and "footclient" fail on size alone.
bool sameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

struct View {
    long id = 0;
    pid_t pid = 0;
    std::string app;  // app_id, or an XWayland window's class
    bool focused = false;
    bool x = false;  // an XWayland window
};

void collect(const nlohmann::json& node, std::vector<View>& out)
{
    if (!node.is_object())
        return;
    if (const auto pid = node.find("pid"); pid != node.end() && pid->is_number_integer()) {
        View v;
        v.id = node.value("id", 0L);
        v.pid = pid->get<pid_t>();
        v.focused = node.value("focused", false);
        v.x = node.value("shell", std::string()) == "xwayland";
        if (const auto app = node.find("app_id"); app != node.end() && app->is_string())
            v.app = app->get<std::string>();
        else if (const auto props = node.find("window_properties"); props != node.end() && props->is_object())
            v.app = props->value("class", std::string());
        out.push_back(std::move(v));
    }
    for (const char* children : {"nodes", "floating_nodes"})
        if (const auto c = node.find(children); c != node.end() && c->is_array())
            for (const auto& child : *c)
                collect(child, out);
}

}  // namespace

struct Toplevels::Impl {
    std::string ownAppId, why, found, other;
    bool xFocused = false;
    int fd = -1;
    std::set<long> before;  // the windows there were at the start
    long target = 0;
    Clock::time_point targetSeen;

    ~Impl()
    {
        if (fd >= 0)
            ::close(fd);
    }

    void fail(std::string reason)
    {
        if (why.empty())
            why = std::move(reason);
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    void connect(const char* path)
    {
        if (!path || !*path) {
            why =
                "the compositor does not say which program a window is of (only sway's IPC does; $SWAYSOCK is "
                "not set)";
            return;
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (std::strlen(path) >= sizeof address.sun_path) {
            why = std::string("sway's IPC socket path is too long: ") + path;
            return;
        }
        std::strcpy(address.sun_path, path);
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
            fail(std::string("sway's IPC does not answer at ") + path + ": " + std::strerror(errno));
            return;
        }
        // A compositor nested in sway (cage, weston) inherits $SWAYSOCK: that sway's windows
        // are not this session's.
        ucred peer{};
        socklen_t size = sizeof peer;
        const int compositor = compositorPid();
        if (compositor != 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid != compositor)
            fail(
                "the compositor does not say which program a window is of ($SWAYSOCK is another compositor's "
                "than $WAYLAND_DISPLAY's, and only sway's IPC says it)");
    }

    bool writeAll(const char* data, std::size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    bool readAll(char* data, std::size_t size)
    {
        while (size > 0) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, replyTimeoutMs) <= 0)
                return false;
            const ssize_t n = ::read(fd, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    // One request and its reply's payload; nullopt (and the connection given up) when
    // sway does not answer.
    std::optional<nlohmann::json> ask(std::uint32_t type, const std::string& payload = "")
    {
        if (fd < 0)
            return std::nullopt;
        std::string message(magic, magicSize);
        const auto length = static_cast<std::uint32_t>(payload.size());
        message.append(reinterpret_cast<const char*>(&length), sizeof length);
        message.append(reinterpret_cast<const char*>(&type), sizeof type);
        message += payload;
        char header[magicSize + 8];
        if (!writeAll(message.data(), message.size()) || !readAll(header, sizeof header) ||
            std::memcmp(header, magic, magicSize) != 0) {
            fail("sway's IPC stopped answering");
            return std::nullopt;
        }
        std::uint32_t size = 0;
        std::memcpy(&size, header + magicSize, sizeof size);
        std::string reply(size, '\0');
        if (!readAll(reply.data(), reply.size())) {
            fail("sway's IPC stopped answering");
            return std::nullopt;
        }
        auto json = nlohmann::json::parse(reply, nullptr, false);
        if (json.is_discarded()) {
            fail("sway's IPC answered what is not JSON");
            return std::nullopt;
        }
        return json;
    }

    std::optional<std::vector<View>> views()
    {
        auto tree = ask(getTree);
        if (!tree)
            return std::nullopt;
        std::vector<View> out;
        collect(*tree, out);
        return out;
    }

    bool own(const View& v) const { return v.pid == ::getpid() || sameName(v.app, ownAppId); }
};

Toplevels::Toplevels(std::string ownAppId, const char* socket) : d_(std::make_unique<Impl>())
{
    d_->ownAppId = std::move(ownAppId);
    d_->connect(socket ? socket : std::getenv("SWAYSOCK"));
    if (d_->fd >= 0)
        d_->views();
}

Toplevels::~Toplevels() = default;

bool Toplevels::connected() const { return d_->fd >= 0; }

const std::string& Toplevels::whyNot() const { return d_->why; }

void Toplevels::programStarting()
{
    Impl& d = *d_;
    d.before.clear();
    d.found.clear();
    d.other.clear();
    d.target = 0;
    if (const auto views = d.views())
        for (const View& v : *views)
            d.before.insert(v.id);
}

bool Toplevels::programFocused(const platform::linux_host::StartedProgram& program)
{
    Impl& d = *d_;
    const auto views = d.views();
    d.xFocused = false;
    if (!views)
        return false;
    const View* target = nullptr;
    for (const View& v : *views) {
        d.xFocused = d.xFocused || (v.focused && v.x);
        if (d.own(v))
            continue;
        const bool isNew = !d.before.count(v.id);
        // A window of the program, or a new one of the instance it asked; the last
        // listed stands for the newest.
        if (program.owns(v.pid) || (isNew && program.talksTo(v.pid)))
            target = &v;
        else if (v.focused && isNew)
            d.other = v.app;
    }
    if (!target)
        return false;
    if (target->id != d.target) {
        d.target = target->id;
        d.targetSeen = Clock::now();
    }
    if (target->focused) {
        d.found = target->app;
        return true;
    }
    if (Clock::now() - d.targetSeen > compositorGrace)
        d.ask(runCommand, "[con_id=" + std::to_string(target->id) + "] focus");
    return false;
}

const std::string& Toplevels::focusedAppId() const { return d_->found; }

const std::string& Toplevels::otherFocusedAppId() const { return d_->other; }

bool Toplevels::xWindowFocused() const { return d_->xFocused; }

}  // namespace desktop

// SPDX-License-Identifier: MIT
#include "platform/desktop/ScriptSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDebug>
#include <QSocketNotifier>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "platform/common/PluginLoader.h"
#include "platform/linux/RuntimeDir.h"

// Lets other processes of the same user ask a running host to run a script or focus its bar, over
// a Unix socket carrying one line each way. On the host side, acceptAll() checks the peer,
// readFrom() collects and queues the request, and pump() answers and runs it from the event loop,
// one at a time. On the asking side, exchange() sends the line and sorts the reply into ran,
// refused or no host. runInHost() starts a host when there is none and tries again until it
// listens. Both sides get their default path from scriptSocketPath().
extern char** environ;

namespace desktop {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* requestVerb = "run ";
constexpr const char* focusRequest = "focus";
constexpr const char* showVerb = "show ";
// Each answer is one line.
constexpr const char* answerRan = "ok";
constexpr const char* answerNot = "no ";
constexpr std::size_t maxScriptName = 64;
// How long `zenthost --run` waits for a host it started to listen.
constexpr std::chrono::seconds hostStartWait{20};
// How long a starting host waits for the lock that another host holds while it listens.
constexpr std::chrono::seconds lockWait{2};
// Where a host started that way writes its messages, beside the socket.
constexpr const char* hostLogName = "zenthost.log";

// Host and requester apply the same rule. It keeps spaces and line breaks out of the one-line
// request, and it rejects the empty name, which stands for a focus request in the queue.
bool validScriptName(const std::string& name)
{
    if (name.empty() || name.size() > maxScriptName)
        return false;
    // The cast is needed because isalnum() is undefined for negative values, which a plain char
    // can hold.
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'))
            return false;
    return true;
}

bool socketAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // A path exactly as long as the field is refused too, since the zeroed structure must keep at
    // least one byte to end the string. With Linux's 108-byte field the longest path is 107 bytes.
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    return true;
}

// Whether a host answers on `path`; a full backlog counts as an answer.
bool someoneListens(const std::string& path)
{
    sockaddr_un addr{};
    if (!socketAddress(path, addr))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // Evaluated before the close, which could change errno.
    const bool alive = r == 0 || errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return alive;
}

}  // namespace

std::string scriptSocketPath(std::string* why)
{
    const platform::linux_host::HeldFolder folder = platform::linux_host::runtimeFolder("zentrova", why);
    if (!folder)
        return {};
    std::string path = folder.path() + "/zenthost.sock";
    sockaddr_un addr{};
    if (!socketAddress(path, addr)) {
        if (why)
            *why = path + " is too long for a socket";
        return {};
    }
    return path;
}

std::string lockHolder(const std::string& file)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return "another process";
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has "->" after its number.
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", ::major(st.st_dev), ::minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, advisory, access, pid, id;
        if (!(fields >> number >> kind) || kind == "->" || !(fields >> advisory >> access >> pid >> id) || id != wanted)
            continue;
        std::ifstream comm("/proc/" + pid + "/comm");
        std::string name;
        std::getline(comm, name);
        return "process " + pid + (name.empty() ? std::string() : " (" + name + ")");
    }
    return "another process";
}

// Held in connections_ under its descriptor, from acceptAll() until drop(). The descriptor is a
// plain number, so erasing the entry would not close it; drop() has to do both.
struct ScriptSocket::Connection {
    int fd;
    std::unique_ptr<QSocketNotifier> notifier;
    std::string received;
    Clock::time_point opened;
    bool queued = false;  // its request waits for its turn, and the peer for the answer
};

// Without a usable path, or when listenOn() gives up, the object still exists but takes no
// requests. The sweep timer is only set up here: acceptAll() starts it with the first connection
// and drop() stops it with the last.
ScriptSocket::ScriptSocket(Runner run, std::string path, QObject* parent)
    : QObject(parent), run_(std::move(run)), path_(std::move(path))
{
    if (path_.empty()) {
        std::string why;
        path_ = scriptSocketPath(&why);
        if (path_.empty()) {
            qWarning().noquote() << "scripts from other processes are not taken:" << QString::fromStdString(why);
            return;
        }
    }
    listenOn();
    sweepTimer_.setInterval(500);
    connect(&sweepTimer_, &QTimer::timeout, this, [this] { sweep(); });
}

ScriptSocket::~ScriptSocket()
{
    // drop() erases the entry, so the loop takes the first one anew each time instead of keeping
    // an iterator.
    while (!connections_.empty())
        drop(connections_.begin()->first);
    if (listenFd_ < 0)
        return;
    // The notifier goes before the descriptor is closed, so that it does not watch a closed one.
    listenNotifier_.reset();
    ::close(listenFd_);
    // Only our own socket is removed, not one a later host put in its place.
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && st.st_ino == boundInode_)
        ::unlink(path_.c_str());
}

void ScriptSocket::listenOn()
{
    const QString where = QString::fromStdString(path_);
    // Hosts starting at the same moment take turns at replacing a stale socket.
    const std::string lockPath = path_ + ".lock";
    int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A host takes it for a moment; one held longer is not a host starting, and the bar
    // does not wait on it: it goes on as though it held it, after saying who does.
    const auto until = Clock::now() + lockWait;
    while (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || Clock::now() >= until) {
            qWarning().noquote() << QString::fromStdString(lockPath) << "is held by"
                                 << QString::fromStdString(lockHolder(lockPath)) << "for more than"
                                 << std::chrono::duration_cast<std::chrono::milliseconds>(lockWait).count()
                                 << "ms; the host goes on without it";
            ::close(lock);
            lock = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto unlock = [lock] {
        if (lock >= 0)
            ::close(lock);
    };
    if (someoneListens(path_)) {
        qInfo().noquote() << "another host takes the scripts sent to" << where;
        unlock();
        return;
    }
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            qWarning().noquote() << where << "is not a socket; scripts from other processes are not taken";
            unlock();
            return;
        }
        ::unlink(path_.c_str());
    }
    sockaddr_un addr{};
    socketAddress(path_, addr);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
        qWarning().noquote() << "cannot listen on" << where << ":" << std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        unlock();
        return;
    }
    ::chmod(path_.c_str(), 0600);
    if (::lstat(path_.c_str(), &st) == 0)
        boundInode_ = st.st_ino;
    unlock();
    listenFd_ = fd;
    listenNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(listenNotifier_.get(), &QSocketNotifier::activated, this, [this] { acceptAll(); });
}

void ScriptSocket::acceptAll()
{
    // A few at a time, each read as it is taken: a request already sent is queued before
    // the crowd behind it can push it out, and one still on its way is read on the loop's
    // next turn, before the oldest idle peers that give way to newcomers come to it.
    for (std::size_t taken = 0; taken < maxConnections / 2; ++taken) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE) {
                // Out of descriptors: pause, or the notifier would fire without end.
                listenNotifier_->setEnabled(false);
                QTimer::singleShot(200, this, [this] { listenNotifier_->setEnabled(true); });
            }
            return;
        }
        ucred peer{};
        socklen_t len = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::geteuid()) {
            const auto now = Clock::now();
            if (now - lastRefusalLogged_ > std::chrono::seconds(10)) {
                lastRefusalLogged_ = now;
                qWarning().noquote() << "refused a script request from user id" << peer.uid << "(process" << peer.pid
                                     << ")";
            }
            ::close(fd);
            continue;
        }
        // A full table gives way to the newcomer: idle peers cannot keep requests out.
        // Those whose request is queued (at most maxQueued) are not idle, nor those whose
        // request has come and is still to be read.
        if (connections_.size() >= maxConnections)
            readPending();
        if (connections_.size() >= maxConnections) {
            auto oldest = connections_.end();
            for (auto it = connections_.begin(); it != connections_.end(); ++it)
                if (!it->second->queued &&
                    (oldest == connections_.end() || it->second->opened < oldest->second->opened))
                    oldest = it;
            if (oldest != connections_.end())
                drop(oldest->first);
        }
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->opened = Clock::now();
        c->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(c->notifier.get(), &QSocketNotifier::activated, this, [this, fd] { readFrom(fd); });
        connections_.emplace(fd, std::move(c));
        if (!sweepTimer_.isActive())
            sweepTimer_.start();
        readFrom(fd);
    }
}

void ScriptSocket::readPending()
{
    std::vector<pollfd> peers;
    for (const auto& [fd, c] : connections_)
        if (!c->queued)
            peers.push_back({fd, POLLIN, 0});
    if (::poll(peers.data(), peers.size(), 0) <= 0)
        return;
    for (const pollfd& p : peers)
        if (p.revents)
            readFrom(p.fd);  // one dropped meanwhile is no longer found
}

void ScriptSocket::readFrom(int fd)
{
    auto it = connections_.find(fd);
    if (it == connections_.end())
        return;
    Connection& c = *it->second;
    if (c.queued) {
        // Nothing more is asked of a peer that waits; it may only hang up.
        char byte;
        const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            drop(fd);
        return;
    }
    char buf[256];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0) {
            c.received.append(buf, static_cast<std::size_t>(n));
            if (c.received.size() > maxRequest) {
                drop(fd);
                return;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // The peer closed (or failed) before a whole line.
        if (c.received.find('\n') == std::string::npos) {
            drop(fd);
            return;
        }
        break;
    }
    const std::size_t end = c.received.find('\n');
    if (end == std::string::npos)
        return;  // more to come, until the timeout
    const std::string verb = requestVerb;
    const std::string line = c.received.substr(0, end);
    const std::string script = line.rfind(verb, 0) == 0 ? line.substr(verb.size()) : std::string();
    const bool focus = line == focusRequest && focusBar_;
    const std::string show = showVerb;
    const std::string folder = line.rfind(show, 0) == 0 && show_ ? line.substr(show.size()) : std::string();
    const Request::Kind kind = focus ? Request::Focus : folder.empty() ? Request::Script : Request::Show;
    const bool wellFormed = kind == Request::Focus ||
                            (kind == Request::Show && folder.size() <= maxScriptName &&
                             folder.find_first_not_of("0123456789:") == std::string::npos) ||
                            validScriptName(script);
    if (end + 1 != c.received.size() || !wellFormed) {
        qWarning() << "dropped a malformed script request";
    } else if (queue_.size() >= maxQueued) {
        qWarning() << "refused a script request: too many scripts are waiting";
        answer(fd, answerNot + std::string("too many scripts are waiting"));
    } else {
        c.queued = true;
        queue_.push_back({kind, kind == Request::Show ? folder : script, fd});
        QTimer::singleShot(0, this, [this] { pump(); });
        return;
    }
    drop(fd);
}

void ScriptSocket::answer(int fd, const std::string& text)
{
    // The whole text is cut to maxReason, "no " included, and line breaks become spaces, so the
    // answer is always a single line. Sending neither blocks nor raises SIGPIPE; a peer that has
    // gone simply does not get it.
    std::string line = text.substr(0, maxReason);
    std::replace(line.begin(), line.end(), '\n', ' ');
    line += '\n';
    ::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void ScriptSocket::drop(int fd)
{
    auto it = connections_.find(fd);
    if (it == connections_.end())
        return;
    // The notifier may be the one whose signal is running now.
    it->second->notifier->setEnabled(false);
    it->second->notifier.release()->deleteLater();
    ::close(fd);
    connections_.erase(it);
    if (connections_.empty())
        sweepTimer_.stop();
}

void ScriptSocket::sweep()
{
    const auto now = Clock::now();
    // Collected first, because drop() erases from the map and would invalidate the loop's
    // iterator. Queued peers are exempt, as they are waiting for the host and not the other way
    // round.
    std::vector<int> late;
    for (const auto& [fd, c] : connections_)
        if (!c->queued && now - c->opened > requestTimeout)
            late.push_back(fd);
    for (int fd : late)
        drop(fd);
}

// One script at a time: a script that shows a dialog runs the event loop, and the next
// script must not start inside it. A second start or a focus request only raises a
// window, so it is served meanwhile: its sender would otherwise give up and open a second
// host on the same folder.
void ScriptSocket::pump()
{
    const auto next = running_ ? std::find_if(queue_.begin(), queue_.end(),
                                              [](const Request& r) { return r.kind != Request::Script; })
                               : queue_.begin();
    if (next == queue_.end())
        return;
    const Request request = *next;
    queue_.erase(next);
    const bool outer = std::exchange(running_, true);
    // A peer that hung up while waiting was told nothing, and nothing runs for it.
    pollfd peer{request.fd, 0, 0};
    if (connections_.count(request.fd) && ::poll(&peer, 1, 0) >= 0 && (peer.revents & (POLLHUP | POLLERR))) {
        drop(request.fd);
    } else if (connections_.count(request.fd)) {
        std::string why;
        const std::function<void()> script = request.kind == Request::Focus  ? focusBar_
                                             : request.kind == Request::Show ? show_(request.arg, why)
                                                                             : run_(request.arg, why);
        answer(request.fd, script ? std::string(answerRan) : answerNot + why);
        drop(request.fd);
        if (script && request.kind != Request::Script) {
            script();
        } else if (request.kind == Request::Show) {
            // Another start on another folder goes on with its own window.
        } else if (script) {
            qInfo().noquote() << "running the script" << QString::fromStdString(request.arg)
                              << "sent from another process";
            script();
        } else {
            qWarning().noquote() << "cannot run the script" << QString::fromStdString(request.arg)
                                 << "sent from another process:" << QString::fromStdString(why);
        }
    }
    running_ = outer;
    if (!queue_.empty())
        QTimer::singleShot(0, this, [this] { pump(); });
}

namespace {

// One request line to the host on `path` and its answer, for `what` it is asked to run.
RunRequest exchange(const std::string& path, const std::string& request, const std::string& what, std::string* why)
{
    auto refused = [&](std::string text) {
        if (why)
            *why = std::move(text);
        return RunRequest::Refused;
    };
    sockaddr_un addr{};
    if (!socketAddress(path, addr))
        return refused("no socket path");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return refused(std::strerror(errno));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        const int err = errno;
        ::close(fd);
        // No file at the path, or a socket file that nobody listens on, means that no host is
        // running. Only these two let runInHost() start one; other errors are refusals.
        if (err == ENOENT || err == ECONNREFUSED)
            return RunRequest::NoHost;
        return refused(path + ": " + std::strerror(err));
    }
    // Only a host of this user's own is told anything.
    ucred peer{};
    socklen_t len = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::geteuid()) {
        ::close(fd);
        return refused(path + " is served by another user");
    }
    std::string answer;
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        // One deadline covers the whole answer, so a host that sends it in small pieces does not
        // extend the wait.
        const auto deadline = Clock::now() + runAnswerWait;
        pollfd p{fd, POLLIN, 0};
        char buf[128];
        // The longest answer is maxReason bytes and a line break, so the limit leaves room for it
        // and still ends the loop if no line break comes.
        while (answer.find('\n') == std::string::npos && answer.size() <= ScriptSocket::maxReason + 8) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
                break;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            answer.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    if (answer == std::string(answerRan) + "\n")
        return RunRequest::Ran;
    const std::string not_ = answerNot;
    // Strips the prefix and the line break: "no abc" with its break is 7 bytes, and 7 - 3 - 1 = 3
    // leaves "abc".
    if (answer.rfind(not_, 0) == 0 && answer.back() == '\n')
        return refused("the running host cannot run " + what + ": " +
                       answer.substr(not_.size(), answer.size() - not_.size() - 1));
    // Reported as a refusal and not as a missing host, because the host may have run the script
    // already and a second request could run it twice.
    return refused("the running host did not answer whether it ran " + what);
}

}  // namespace

RunRequest requestRun(const std::string& path, const std::string& script, std::string* why)
{
    // Checked here because the host drops a bad name without an answer, and the user would then
    // learn only that no answer came.
    if (!validScriptName(script)) {
        if (why)
            *why = "\"" + script + "\" is not a script name (letters, digits, \"_\" and \"-\", at most 64)";
        return RunRequest::Refused;
    }
    return exchange(path, requestVerb + script + "\n", script, why);
}

std::string folderId(const std::string& dir)
{
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

bool handOverStart(const std::string& dir)
{
    const std::string id = folderId(dir);
    if (id.empty())
        return false;  // a folder still to be made is no running host's
    std::string why;
    const std::string path = scriptSocketPath(&why);
    if (path.empty())
        return false;
    // No host, another folder's, or one that does not answer: this start goes on alone.
    if (exchange(path, showVerb + id + "\n", "the start", &why) != RunRequest::Ran)
        return false;
    std::cerr << "zenthost: a host already runs on " << dir << "; its window is raised\n";
    return true;
}

int focusBarInHost()
{
    std::string why;
    const std::string path = scriptSocketPath(&why);
    if (path.empty()) {
        std::cerr << "zenthost: " << why << "\n";
        return 1;
    }
    // Unlike runInHost(), this does not start a host: without one there is no bar to focus, and
    // the exit status is 1.
    switch (exchange(path, std::string(focusRequest) + "\n", "--focus-bar", &why)) {
    case RunRequest::Ran: return 0;
    case RunRequest::NoHost: std::cerr << "zenthost: no Zentrova host is running to move the focus to\n"; return 1;
    case RunRequest::Refused: std::cerr << "zenthost: " << why << "\n"; return 1;
    }
    return 1;
}

namespace {

// The exit status once a host ran the script or said why not; nothing while no host listens.
std::optional<int> handOver(const std::string& path, const std::string& script)
{
    std::string why;
    switch (requestRun(path, script, &why)) {
    case RunRequest::Ran: return 0;
    case RunRequest::Refused: std::cerr << "zenthost: " << why << "\n"; return 1;
    case RunRequest::NoHost: break;
    }
    return std::nullopt;
}

// Ends a host this process started, as a session's end would (its changes are written),
// and says so.
void closeStartedHost(pid_t host)
{
    ::kill(host, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    bool ended = false;
    while (!(ended = ::waitpid(host, nullptr, WNOHANG) == host) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!ended) {
        ::kill(host, SIGKILL);
        ::waitpid(host, nullptr, 0);
    }
    std::cerr << "zenthost: the host started for the script is closed again\n";
}

}  // namespace

int runInHost(const std::string& script, const std::vector<std::string>& hostArgs)
{
    std::string why;
    const std::string path = scriptSocketPath(&why);
    if (path.empty()) {
        std::cerr << "zenthost: " << why << "\n";
        return 1;
    }
    if (auto status = handOver(path, script))
        return *status;

    // No host: start one, in a session of its own so that it outlives this process, and
    // hand it the script once it listens. Its output goes to a log beside the socket, not
    // to this process's, which a pipe reader would otherwise wait on as long as the host runs.
    const std::string self = platform::programPath();
    const std::string log = path.substr(0, path.rfind('/') + 1) + hostLogName;
    std::vector<char*> args{const_cast<char*>(self.c_str())};
    for (const std::string& arg : hostArgs)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW,
                                     0600);
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    // The program itself by its real path, so that the host is named as it is.
    pid_t host = 0;
    const int err = ::posix_spawn(&host, self.c_str(), &files, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&files);
    if (err != 0) {
        std::cerr << "zenthost: cannot start a host: " << std::strerror(err) << "\n";
        return 1;
    }
    const auto deadline = Clock::now() + hostStartWait;
    while (Clock::now() < deadline) {
        int status = 0;
        if (::waitpid(host, &status, WNOHANG) == host) {
            std::cerr << "zenthost: the host started for the script ended"
                      << (WIFEXITED(status) ? " with status " + std::to_string(WEXITSTATUS(status)) : std::string())
                      << " (its messages are in " << log << ")\n";
            return 1;
        }
        if (auto status = handOver(path, script)) {
            // A bar nobody asked for does not stay open over a script that did not run.
            if (*status != 0)
                closeStartedHost(host);
            return *status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    closeStartedHost(host);
    std::cerr << "zenthost: the host started for the script does not answer";
    // The lock a host takes to listen, if that is what it waits on.
    const std::string lockPath = path + ".lock";
    if (const int lock = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); lock >= 0) {
        if (::flock(lock, LOCK_SH | LOCK_NB) != 0)
            std::cerr << "; " << lockPath << " is held by " << lockHolder(lockPath);
        ::close(lock);
    }
    std::cerr << " (its messages are in " << log << ")\n";
    return 1;
}

}  // namespace desktop

// Scripts that other processes of the same user hand to the running host
// (`zenthost --run SCRIPT`), over a local socket in the user's runtime directory.
#pragma once

#include <sys/types.h>

#include <QObject>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QSocketNotifier;

namespace desktop {

// The socket of the user's host: $XDG_RUNTIME_DIR/zentrova/zenthost.sock, or
// /tmp/zentrova-UID/zenthost.sock when there is no runtime directory of the user's.
// The folder is made with mode 0700 and must pass linux_host::makePrivateFolder;
// otherwise the path is empty and `why` says what is wrong.
std::string scriptSocketPath(std::string* why = nullptr);

// The host's end. A request is one line, "run NAME\n", NAME from 1 to 64 letters,
// digits, "_" or "-", on a connection of its own; the host answers "ok\n" when it takes
// the script, which then runs from the event loop, one script at a time. Peers of
// another user id, malformed or oversized requests, and connections that say nothing
// in time are dropped without an answer; nothing the peers do blocks the host, and
// when too many are waiting the oldest gives way.
class ScriptSocket : public QObject {
    Q_OBJECT
public:
    using Runner = std::function<void(const std::string& script)>;

    // Listens on `path` (the user's socket when empty), unless another host already
    // does; a stale socket left by a host that ended is replaced.
    explicit ScriptSocket(Runner run, std::string path = {}, QObject* parent = nullptr);
    ~ScriptSocket() override;

    bool listening() const { return listenFd_ >= 0; }
    const std::string& path() const { return path_; }

    static constexpr std::size_t maxRequest = 128;
    static constexpr std::size_t maxConnections = 32;
    static constexpr std::size_t maxQueued = 8;
    static constexpr std::chrono::milliseconds requestTimeout{2000};

private:
    struct Connection;
    void listenOn();
    void acceptAll();
    void readFrom(int fd);
    void drop(int fd);
    void sweep();
    void pump();

    Runner run_;
    std::string path_;
    int listenFd_ = -1;
    ino_t boundInode_ = 0;
    std::unique_ptr<QSocketNotifier> listenNotifier_;
    std::map<int, std::unique_ptr<Connection>> connections_;
    std::deque<std::string> queue_;
    bool running_ = false;
    QTimer sweepTimer_;
    std::chrono::steady_clock::time_point lastRefusalLogged_{};
};

enum class RunRequest { Taken, NoHost, Refused };

// The client's end: asks the host listening on `path` to run `script`.
RunRequest requestRun(const std::string& path, const std::string& script, std::string* why = nullptr);

// `zenthost [OPTIONS] --run SCRIPT`, before any window: nothing when `argv` has no
// --run; otherwise the exit status (0 taken, 1 not, 2 misused) once the running host
// took the script, or, with no host running, a host started with the other options
// (the same program, detached) took it.
std::optional<int> runInHost(int argc, char** argv);

}  // namespace desktop

// SPDX-License-Identifier: MIT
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
#include <vector>

class QSocketNotifier;

namespace desktop {

// The socket of the user's host: zenthost.sock in the folder zentrova of the user's
// runtime folder (linux_host::runtimeFolder), made with mode 0700; a link or a folder
// that fails the rule is refused: the path is empty then, and `why` says what is wrong.
std::string scriptSocketPath(std::string* why = nullptr);

// Who holds the lock on `file`, as "process PID (NAME)", for a message.
std::string lockHolder(const std::string& file);

// The host's end. A request is one line, "run NAME\n", NAME from 1 to 64 letters,
// digits, "_" or "-", on a connection of its own. Requests wait in a queue and run from
// the event loop, one script at a time; when its turn comes the host answers "ok\n" just
// before the script runs, or "no REASON\n" (one line) when it cannot be run (not found,
// refused, too many waiting). Peers of another user id, malformed or oversized requests,
// and connections that say nothing in time are dropped without an answer; a request
// whose peer has gone is not run. Nothing the peers do blocks the host, and when too
// many connections are open the oldest idle one gives way.
// Plain sockets rather than QLocalServer, which stops listening and removes the socket
// for good on one failed accept (such as when out of descriptors), and removes the path
// as it closes even when another host's socket has taken its place.
class ScriptSocket : public QObject {
    Q_OBJECT
public:
    // Makes the script ready: what runs it, or nothing with the reason in `why`.
    using Runner = std::function<std::function<void()>(const std::string& script, std::string& why)>;

    // Listens on `path` (the user's socket when empty), unless another host already
    // does; a stale socket left by a host that ended is replaced.
    explicit ScriptSocket(Runner run, std::string path = {}, QObject* parent = nullptr);
    ~ScriptSocket() override;

    // The request "focus\n" (`zenthost --focus-bar`) calls `focusBar` with the same
    // answers; no script is involved, and a script that waits on a box does not hold it up.
    void onFocusBar(std::function<void()> focusBar) { focusBar_ = std::move(focusBar); }
    // The request "show FOLDER\n" (a second `zenthost`, FOLDER naming its private folder
    // as folderId() does) asks `show` whether the host takes that start over, with the
    // same answers, also while a script waits on a box.
    void onShow(Runner show) { show_ = std::move(show); }

    bool listening() const { return listenFd_ >= 0; }
    const std::string& path() const { return path_; }

    static constexpr std::size_t maxRequest = 128;
    static constexpr std::size_t maxConnections = 32;
    static constexpr std::size_t maxQueued = 8;
    static constexpr std::chrono::milliseconds requestTimeout{2000};
    static constexpr std::size_t maxReason = 300;

private:
    struct Connection;
    void listenOn();
    void acceptAll();
    void readFrom(int fd);
    void readPending();
    void drop(int fd);
    void sweep();
    void pump();
    void answer(int fd, const std::string& text);

    Runner run_;
    std::function<void()> focusBar_;
    Runner show_;
    std::string path_;
    int listenFd_ = -1;
    ino_t boundInode_ = 0;
    std::unique_ptr<QSocketNotifier> listenNotifier_;
    std::map<int, std::unique_ptr<Connection>> connections_;
    struct Request {
        enum Kind { Script, Focus, Show } kind;
        std::string arg;  // the script, or the folder to show
        int fd;
    };
    std::deque<Request> queue_;
    bool running_ = false;
    QTimer sweepTimer_;
    std::chrono::steady_clock::time_point lastRefusalLogged_{};
};

enum class RunRequest { Ran, NoHost, Refused };

// How long the client waits for its answer: a script ahead of it may wait on a dialog.
inline constexpr std::chrono::seconds runAnswerWait{30};

// The client's end: asks the host listening on `path` to run `script`; Ran once the
// host runs it, Refused with the host's reason (or what went wrong) otherwise.
RunRequest requestRun(const std::string& path, const std::string& script, std::string* why = nullptr);

// `zenthost [OPTIONS] --run SCRIPT`, before any window: the exit status (0 ran, 1 not,
// with the reason on standard error) once the running host ran the script or said why
// not, or, with no host running, a host started with `hostArgs` (the same program,
// detached, its output in zenthost.log beside the socket) did. A host started so is
// closed again when it cannot run the script.
int runInHost(const std::string& script, const std::vector<std::string>& hostArgs);

// How a private folder is named to the running host: its device and inode, whatever
// path leads to it; empty when there is no such folder.
std::string folderId(const std::string& dir);

// `zenthost` with its window, before any: whether the running host of this user, on
// the same private folder `dir`, took this start over and raised its window (then it
// is said on standard error); false when there is none, or it runs on another folder.
bool handOverStart(const std::string& dir);

// `zenthost --focus-bar`, before any window: the exit status once the running host moved
// the keyboard focus to its bar (0), or 1 when no host runs or it did not answer.
int focusBarInHost();

}  // namespace desktop

// SPDX-License-Identifier: MIT
// Scripts handed to the running host over its local socket: who may ask, what a
// request must look like, and a crowd of peers that must not stop the host.
#include <gtest/gtest.h>

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <utility>

#include "platform/desktop/ScriptSocket.h"

namespace {

// Runs the host's event loop for a moment, so that queued scripts run.
void settle(int ms = 50)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class ScriptSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.path().toStdString() + "/host.sock";
        socket = std::make_unique<desktop::ScriptSocket>(
            [this](const std::string& s, std::string& why) -> std::function<void()> {
                if (s == "missing") {
                    why = "no script missing in the script folders";
                    return {};
                }
                return [this, s] {
                    ran.push_back(s);
                    if (s == "box" && box)
                        box();
                };
            },
            path);
        ASSERT_TRUE(socket->listening());
    }

    // Sends `request` from this process and turns the event loop (the one running now,
    // which may be a box's) until the host answers or `ms` pass.
    std::string ask(const std::string& request, int ms = 3000)
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
            if (fd >= 0)
                ::close(fd);
            return "(could not send)";
        }
        std::string answer;
        pollfd p{fd, POLLIN, 0};
        for (int i = 0; i < ms / 10 && answer.find('\n') == std::string::npos; ++i) {
            settle(10);
            char buf[128];
            while (::poll(&p, 1, 0) > 0) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                answer.append(buf, static_cast<std::size_t>(n));
            }
        }
        ::close(fd);
        return answer;
    }

    struct Reply {
        int status;
        std::string answer;
    };

    // zent_socket_peer sends `request` (with \n and \xNN escapes), run through `prefix`
    // (such as setpriv) when given, while the host's event loop runs.
    Reply peer(const std::string& request, QStringList prefix = {})
    {
        QStringList args = std::move(prefix);
        args << ZENT_SOCKET_PEER << QString::fromStdString(path) << QString::fromStdString(request);
        const QString program = args.takeFirst();
        QProcess p;
        QEventLoop loop;
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        p.start(program, args);
        loop.exec();
        settle();
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString()};
    }

    QTemporaryDir dir;
    std::string path;
    std::unique_ptr<desktop::ScriptSocket> socket;
    std::vector<std::string> ran;
    std::function<void()> box;  // what the script "box" does while it runs, as a dialog would
};

TEST_F(ScriptSocketTest, TakesAGoodRequestAndRunsTheScriptFromTheEventLoop)
{
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const Reply r = peer("run zentlist\\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.answer, "ok\n");
    EXPECT_EQ(ran, std::vector<std::string>{"zentlist"});
}

TEST_F(ScriptSocketTest, DropsMalformedRequestsAndStillTakesAGoodOne)
{
    const std::string tooLong = "run " + std::string(65, 'a') + "\\n";
    const std::string oversized(300, 'x');
    for (const std::string& bad :
         {std::string(""), std::string("run\\n"), std::string("run \\n"), std::string("run zent list\\n"),
          std::string("run ../zentlist\\n"), std::string("RUN zentlist\\n"), std::string("walk zentlist\\n"),
          std::string("run zentlist"), std::string("run zentlist\\r\\n"), std::string("run zentlist\\nrun zentlist\\n"),
          std::string("\\x00\\xff\\n"), tooLong, oversized}) {
        const Reply r = peer(bad);
        EXPECT_EQ(r.status, 0) << bad;
        EXPECT_EQ(r.answer, "") << bad;
    }
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(peer("run zentlist\\n").answer, "ok\n");
    EXPECT_EQ(ran, std::vector<std::string>{"zentlist"});
}

TEST_F(ScriptSocketTest, ACrowdOfIdlePeersDoesNotKeepARequestOut)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    std::vector<int> crowd;
    for (int i = 0; i < 100; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        // A full backlog refuses for now (EAGAIN) until the host accepts; nothing else may.
        const bool joined = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ASSERT_TRUE(joined || errno == EAGAIN) << "connect: " << std::strerror(errno);
        if (joined && i % 2)
            ::send(fd, "run zen", 7, MSG_NOSIGNAL);  // half a request, never finished
        crowd.push_back(fd);
        if (i % 10 == 0)
            settle(1);
    }
    EXPECT_EQ(peer("run zentlist\\n").answer, "ok\n");
    EXPECT_EQ(ran, std::vector<std::string>{"zentlist"});
    for (int fd : crowd)
        ::close(fd);
}

TEST_F(ScriptSocketTest, RefusesAPeerOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a peer of another user id needs root to start it";
    const passwd* nobody = ::getpwnam("nobody");
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (!nobody || setpriv.isEmpty())
        GTEST_SKIP() << "needs the user nobody and setpriv";
    // The file modes let the other user in, so that the peer check is what refuses.
    ::chmod(dir.path().toLocal8Bit().constData(), 0711);
    ::chmod(path.c_str(), 0666);
    const QStringList asNobody{setpriv, "--reuid=" + QString::number(nobody->pw_uid),
                               "--regid=" + QString::number(nobody->pw_gid), "--clear-groups"};
    const Reply r = peer("run zentlist\\n", asNobody);
    if (r.status != 0 && r.status != 3)
        GTEST_SKIP() << "the peer program cannot be run as nobody (status " << r.status << ")";
    EXPECT_EQ(r.status, 0) << "the peer could not even connect";
    EXPECT_EQ(r.answer, "");
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(peer("run zentlist\\n").answer, "ok\n");
}

TEST_F(ScriptSocketTest, TheClientHearsThatTheScriptRanOrWhyNot)
{
    std::atomic<int> result{-1};
    std::thread client([&] { result = static_cast<int>(desktop::requestRun(path, "zentlist")); });
    while (result == -1)
        settle(10);
    client.join();
    EXPECT_EQ(result, static_cast<int>(desktop::RunRequest::Ran));
    settle();
    EXPECT_EQ(ran, std::vector<std::string>{"zentlist"});

    // The host's own reason comes back, on one line.
    std::string why;
    result = -1;
    std::thread refused([&] { result = static_cast<int>(desktop::requestRun(path, "missing", &why)); });
    while (result == -1)
        settle(10);
    refused.join();
    EXPECT_EQ(result, static_cast<int>(desktop::RunRequest::Refused));
    EXPECT_EQ(why, "the running host cannot run missing: no script missing in the script folders");
    EXPECT_EQ(peer("run missing\\n").answer, "no no script missing in the script folders\n");
    EXPECT_EQ(ran, std::vector<std::string>{"zentlist"});

    EXPECT_EQ(desktop::requestRun(path, "../zentlist", &why), desktop::RunRequest::Refused);
    EXPECT_NE(why.find("not a script name"), std::string::npos) << why;
    EXPECT_EQ(desktop::requestRun(dir.path().toStdString() + "/none.sock", "zentlist"), desktop::RunRequest::NoHost);
}

TEST_F(ScriptSocketTest, APeerThatHangsUpBeforeItsTurnHasNothingRun)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::send(fd, "run zentlist\n", 13, MSG_NOSIGNAL), 13);
    ::close(fd);  // before the event loop turns: the request is queued, then its peer is gone
    settle(200);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(peer("run zentlist\\n").answer, "ok\n");
}

// A script that waits on a box (zentlist's list) holds back the next script, but not a
// second start or `--focus-bar`: they only raise a window, and the user may be looking
// for the box itself.
TEST_F(ScriptSocketTest, AStartOrAFocusRequestIsServedWhileAScriptWaitsOnABox)
{
    std::vector<std::string> raised;
    socket->onShow([&](const std::string& folder, std::string&) -> std::function<void()> {
        return [&raised, folder] { raised.push_back("show " + folder); };
    });
    socket->onFocusBar([&] { raised.push_back("focus"); });
    std::string shown, focused, script;
    box = [&] {
        script = ask("run zentlist\n", 300) + "(still waiting)";
        shown = ask("show 12:34\n");
        focused = ask("focus\n");
        EXPECT_EQ(ran, std::vector<std::string>{"box"}) << "a script ran inside another";
    };
    EXPECT_EQ(peer("run box\\n").answer, "ok\n");
    EXPECT_EQ(shown, "ok\n");
    EXPECT_EQ(focused, "ok\n");
    EXPECT_EQ(raised, (std::vector<std::string>{"show 12:34", "focus"}));
    EXPECT_EQ(script, "(still waiting)");
}

TEST_F(ScriptSocketTest, AStaleSocketIsReplacedAndALiveOneLeftToItsHost)
{
    auto none = [](const std::string&, std::string&) { return std::function<void()>(); };
    desktop::ScriptSocket second(none, path);
    EXPECT_FALSE(second.listening());  // the first host still serves
    socket.reset();
    // A host that ended without removing its socket.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    desktop::ScriptSocket third(
        [this](const std::string& s, std::string&) { return std::function<void()>([this, s] { ran.push_back(s); }); },
        path);
    EXPECT_TRUE(third.listening());
    EXPECT_EQ(peer("run zentlist\\n").answer, "ok\n");
}

// A host whose socket was removed while it ran (by hand, or by a cleaner of old files)
// and a host started after that: the first one's end leaves the second one's socket.
TEST_F(ScriptSocketTest, AHostThatEndsLeavesTheSocketThatReplacedItsOwn)
{
    ASSERT_EQ(::unlink(path.c_str()), 0);
    desktop::ScriptSocket second(
        [this](const std::string& s, std::string&) { return std::function<void()>([this, s] { ran.push_back(s); }); },
        path);
    ASSERT_TRUE(second.listening());
    socket.reset();
    EXPECT_TRUE(std::filesystem::exists(path)) << "the first host removed the second one's socket";
    EXPECT_EQ(peer("run zentlist\\n").answer, "ok\n");
}

TEST(ScriptSocketPath, TheFolderIsTheUsersOwnAndPrivate)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    const std::string folder = runtime.path().toStdString() + "/zentrova";
    auto mode = [&] {
        struct stat st {};
        ::lstat(folder.c_str(), &st);
        return st.st_mode & 0777;
    };

    EXPECT_EQ(desktop::scriptSocketPath(), folder + "/zenthost.sock");
    EXPECT_EQ(mode(), 0700u);
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(desktop::scriptSocketPath(), folder + "/zenthost.sock");
    EXPECT_EQ(mode(), 0700u);

    // A link put in its place is refused, not followed, even to a folder of the user's own.
    std::filesystem::remove(folder);
    const std::string elsewhere = runtime.path().toStdString() + "/elsewhere";
    std::filesystem::create_directory(elsewhere);
    ::chmod(elsewhere.c_str(), 0700);
    std::filesystem::create_directory_symlink(elsewhere, folder);
    std::string why;
    EXPECT_EQ(desktop::scriptSocketPath(&why), "");
    EXPECT_NE(why.find(folder + " is a link, which is not followed"), std::string::npos) << why;
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));

    if (saved.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", saved);
}

}  // namespace

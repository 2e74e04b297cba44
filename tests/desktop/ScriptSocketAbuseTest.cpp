// SPDX-License-Identifier: MIT
// The host's script socket under abuse that its own tests leave out: peers that never
// finish a request, a burst of proper requests at once, and a host out of descriptors.
// The host keeps serving, runs every script it took exactly once, and never one inside
// another.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/desktop/ScriptSocket.h"

namespace {

using desktop::RunRequest;
using desktop::ScriptSocket;

class ScriptSocketAbuse : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.path().toStdString() + "/zenthost.sock";
        socket = std::make_unique<ScriptSocket>(
            [this](const std::string& script, std::string&) {
                return std::function<void()>([this, script] { run(script); });
            },
            path);
        ASSERT_TRUE(socket->listening());
    }
    // A script that shows a dialog runs the event loop while it runs.
    void run(const std::string& script)
    {
        inside = inside || running;
        running = true;
        ran.push_back(script);
        QTest::qWait(20);
        running = false;
    }
    int connectTo() const
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    // Proper requests from threads of their own, while the host's event loop runs here.
    std::vector<RunRequest> ask(int clients, const std::string& script)
    {
        std::vector<std::future<RunRequest>> pending;
        pending.reserve(static_cast<std::size_t>(clients));
        for (int i = 0; i < clients; ++i)
            pending.push_back(std::async(std::launch::async, [&] { return desktop::requestRun(path, script); }));
        std::vector<RunRequest> answers;
        for (auto& f : pending) {
            while (f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
                QTest::qWait(5);
            answers.push_back(f.get());
        }
        QTest::qWait(200);
        return answers;
    }

    QTemporaryDir dir;
    std::string path;
    std::vector<std::string> ran;
    bool running = false, inside = false;
    std::unique_ptr<ScriptSocket> socket;
};

TEST_F(ScriptSocketAbuse, PeersThatNeverFinishARequestAreDroppedInTime)
{
    const int silent = connectTo();
    const int halfway = connectTo();
    ASSERT_GE(silent, 0);
    ASSERT_GE(halfway, 0);
    ::send(halfway, "run zentl", 9, MSG_NOSIGNAL);
    QTest::qWait(static_cast<int>(ScriptSocket::requestTimeout.count()) + 1000);
    char c;
    EXPECT_EQ(::recv(silent, &c, 1, MSG_DONTWAIT), 0) << "the host hung up on the silent peer";
    EXPECT_EQ(::recv(halfway, &c, 1, MSG_DONTWAIT), 0) << "the host hung up on the peer that stopped half-way";
    ::close(silent);
    ::close(halfway);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(ask(1, "zentlist"), std::vector<RunRequest>{RunRequest::Ran});
}

TEST_F(ScriptSocketAbuse, BurstOfRequestsRunsEachTakenScriptOnceAndOneAtATime)
{
    const std::vector<RunRequest> answers = ask(40, "zentlist");
    const auto taken = static_cast<std::size_t>(std::count(answers.begin(), answers.end(), RunRequest::Ran));
    EXPECT_GE(taken, 1u);
    EXPECT_EQ(ran.size(), taken) << "every script taken runs, and only those";
    EXPECT_FALSE(inside) << "a script started while another ran";
    for (const std::string& script : ran)
        EXPECT_EQ(script, "zentlist");

    ran.clear();
    EXPECT_EQ(ask(1, "zentlist"), std::vector<RunRequest>{RunRequest::Ran}) << "the host still serves";
    EXPECT_EQ(ran.size(), 1u);
}

// Out of descriptors, the host cannot take a connection for a while; it takes it once
// descriptors are free again, and its socket stays where clients look for it.
TEST_F(ScriptSocketAbuse, RunningOutOfDescriptorsOnlyDelaysARequest)
{
#ifdef __SANITIZE_ADDRESS__
    // The sanitizers' own checks open descriptors (a pipe to probe memory) and report
    // falsely once the test has taken them all; the plain build runs this test.
    GTEST_SKIP() << "the sanitizers need descriptors that this test takes away";
#endif
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    // Made before the limit: connecting takes the client no new descriptor.
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Every descriptor below a lowered limit taken, so that the host's accept fails.
    rlimit low = saved;
    low.rlim_cur = static_cast<rlim_t>(client) + 16;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fillers;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        fillers.push_back(fd);
    const int full = errno;
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    QTest::qWait(300);
    for (int fd : fillers)
        ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_EQ(full, EMFILE);

    EXPECT_EQ(::send(client, "run zentlist\n", 13, MSG_NOSIGNAL), 13) << std::strerror(errno);
    std::string answer;
    for (int i = 0; i < 100 && answer.find('\n') == std::string::npos; ++i) {
        QTest::qWait(20);
        char buf[16];
        const ssize_t n = ::recv(client, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0)
            answer.append(buf, static_cast<std::size_t>(n));
    }
    ::close(client);
    EXPECT_EQ(answer, "ok\n");
    EXPECT_TRUE(std::filesystem::exists(path)) << "the socket is gone";
    EXPECT_EQ(ask(1, "zentlist"), std::vector<RunRequest>{RunRequest::Ran}) << "the host no longer serves";
}

// A thousand connections of the same user that never say anything, held open (each one
// the host drops made again at once), while requests come one after another: every
// request is answered.
TEST_F(ScriptSocketAbuse, AThousandIdlePeersHeldOpenKeepNoRequestOut)
{
    constexpr std::size_t crowdSize = 1000;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max < 2 * crowdSize)
        GTEST_SKIP() << "the descriptor limit (" << saved.rlim_max << ") is below what the crowd needs";
    rlimit raised = saved;
    raised.rlim_cur = 2 * crowdSize;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    std::atomic<bool> done{false};
    std::atomic<std::size_t> held{0};
    std::thread crowd([&] {
        std::vector<pollfd> peers(crowdSize, pollfd{-1, POLLIN, 0});
        while (!done) {
            std::size_t open = 0;
            for (pollfd& p : peers) {
                if (p.fd >= 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
                    ::close(p.fd);
                    p.fd = -1;
                }
                if (p.fd < 0) {
                    p.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                    if (p.fd >= 0 && ::connect(p.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
                        ::close(p.fd);  // a full backlog: again on the next round
                        p.fd = -1;
                    }
                }
                open += p.fd >= 0;
                p.revents = 0;
            }
            held = open;
            ::poll(peers.data(), peers.size(), 1);
        }
        for (const pollfd& p : peers)
            if (p.fd >= 0)
                ::close(p.fd);
    });
    // The crowd stands once half of it is held open; a host that drops peers as fast as
    // they come never lets it, which this says rather than waiting for good.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (held < crowdSize / 2 && std::chrono::steady_clock::now() < deadline)
        QTest::qWait(5);
    if (held < crowdSize / 2) {
        done = true;
        crowd.join();
        ::setrlimit(RLIMIT_NOFILE, &saved);
        FAIL() << "only " << held << " of " << crowdSize << " idle peers could be held open within 30 s";
    }
    int answered = 0;
    for (int i = 0; i < 40; ++i) {
        auto request = std::async(std::launch::async, [&] { return desktop::requestRun(path, "zentlist"); });
        while (request.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QTest::qWait(1);
        answered += request.get() == RunRequest::Ran;
    }
    done = true;
    crowd.join();
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(answered, 40) << "requests went unanswered among " << held << " idle peers";
}

}  // namespace

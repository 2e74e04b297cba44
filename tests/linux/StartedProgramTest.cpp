// SPDX-License-Identifier: MIT
// Which processes count as a started program's: those of the session made for it, after
// the launcher that was started has gone, and a process it holds a socket to.
#include "platform/linux/StartedProgram.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "TempDir.h"
#include "platform/linux/CommandLine.h"

namespace {

using platform::linux_host::StartedProgram;
using platform::linux_host::startProgram;

class StartedProgramTest : public TempDirTest {
protected:
    void TearDown() override
    {
        if (program.session > 0)
            ::kill(-program.session, SIGKILL);
    }

    // Starts `script`, a launcher that leaves a program behind and ends; the program's pid.
    pid_t startLauncher(const std::string& script)
    {
        std::string why;
        EXPECT_TRUE(startProgram({"/bin/sh", "-c", script}, &why, &program.pid, {}, &program.session)) << why;
        const std::string file = path("left");
        pid_t left = 0;
        for (int i = 0; i < 500 && (!left || ::kill(program.pid, 0) == 0); ++i) {
            std::ifstream(file) >> left;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_NE(::kill(program.pid, 0), 0) << "the launcher did not end";
        return left;
    }

    StartedProgram program;
};

TEST_F(StartedProgramTest, TheProgramALauncherLeftIsItsOnceTheLauncherHasGone)
{
    const pid_t left = startLauncher("sleep 30 & echo $! > '" + path("left") + "'");
    ASSERT_GT(left, 0);
    EXPECT_TRUE(program.owns(left));
    // Asked of the launcher once it has gone, there is no session to find it by.
    EXPECT_FALSE((StartedProgram{program.pid, ::getsid(program.pid)}.owns(left)));
    EXPECT_FALSE(program.owns(::getpid()));
    EXPECT_FALSE(program.owns(::getppid()));
    EXPECT_FALSE(program.owns(0));
}

TEST_F(StartedProgramTest, AProcessTheProgramHoldsASocketToIsTheOneItTalksTo)
{
    const std::string socketPath = path("sock");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    // A client that asks this process and stays connected, as a terminal's client does.
    const pid_t left = startLauncher("python3 -c 'import socket,time; s=socket.socket(socket.AF_UNIX); s.connect(\"" +
                                     socketPath + "\"); time.sleep(30)' & echo $! > '" + path("left") + "'");
    ASSERT_GT(left, 0);
    const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(connection, 0);
    EXPECT_TRUE(program.talksTo(::getpid()));
    EXPECT_FALSE(program.talksTo(::getppid())) << "a process it has no socket to";
    EXPECT_FALSE(program.talksTo(left)) << "its own process is owned, not talked to";
    ::close(connection);
    ::close(listener);
}

}  // namespace

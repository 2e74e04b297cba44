// SPDX-License-Identifier: MIT
// An Xvfb of the test's own, for tests that change what the whole X server sees (its
// root window's properties, its keyboard map).
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace zent_test {

class OwnX {
public:
    // Starts it; display() is empty when it did not start (Xvfb missing, say).
    // `authFile`: the cookies it asks of its clients (none: it lets in all).
    explicit OwnX(const std::string& authFile = {})
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            if (authFile.empty())
                ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                         "-noreset", nullptr);
            else
                ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                         "-noreset", "-auth", authFile.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.empty())
            display_ = ":" + number;
    }
    ~OwnX()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    OwnX(const OwnX&) = delete;
    OwnX& operator=(const OwnX&) = delete;

    const std::string& display() const { return display_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

}  // namespace zent_test

// SPDX-License-Identifier: MIT
// An Xvfb of the test's own, for tests that change what the whole X server sees (its
// root window's properties, its keyboard map).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zent_test {

class OwnX {
public:
    // Starts it; display() is empty when it did not start (Xvfb missing, say).
    // `authFile`: the cookies it asks of its clients (none: it lets in all). `screen`:
    // WIDTHxHEIGHTxDEPTH. `log`: where its output goes (none: the test's own).
    explicit OwnX(const std::string& authFile = {}, const std::string& screen = "640x480x24",
                  const std::string& log = {})
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                                      "tcp",  "-noreset"};
        if (!authFile.empty())
            args.insert(args.end(), {"-auth", authFile});
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            if (!log.empty()) {
                const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
                ::dup2(out, 1);
                ::dup2(out, 2);
            }
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (pid_ > 0 && ::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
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

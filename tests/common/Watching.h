// SPDX-License-Identifier: MIT
// For tests that watch real programs from outside: wait for what they do, read what they wrote.
#pragma once

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

namespace zent_test {

// Generous, for a loaded machine (sway starts its clients slowly there): a wait that is
// met ends at once, and how fast things happen is for the benchmarks. A wait for
// something that may rightly not come passes a short deadline of its own.
inline constexpr std::chrono::milliseconds kGenerousWait{30'000};

// True once `done` holds; false if it still does not after `deadline`.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = kGenerousWait)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return true;
}

// The file's bytes; empty if it cannot be read (yet).
inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// `s` as one word of a shell's command line.
inline std::string quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct ProgramRun {
    int status = -1;  // the exit status, -1 when it did not exit normally
    std::string out;
};

// Runs a command line through the shell and collects its standard output.
inline ProgramRun runProgram(const std::string& commandLine)
{
    ProgramRun r;
    if (FILE* p = ::popen(commandLine.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            r.out.append(buf, n);
        const int status = ::pclose(p);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return r;
}

// The command's standard output, and its exit status.
inline std::pair<std::string, int> run(const std::string& command)
{
    ProgramRun r = runProgram(command);
    return {std::move(r.out), r.status};
}

}  // namespace zent_test

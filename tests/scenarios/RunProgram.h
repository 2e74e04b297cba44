// SPDX-License-Identifier: MIT
// Runs a command line through the shell and collects its standard output.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace zent_test {

struct ProgramRun {
    int status = -1;  // the exit status, -1 when it did not exit normally
    std::string out;
};

inline ProgramRun runProgram(const std::string& commandLine)
{
    ProgramRun r;
    if (FILE* p = popen(commandLine.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            r.out.append(buf, n);
        int raw = pclose(p);
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    return r;
}

}  // namespace zent_test

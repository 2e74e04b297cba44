// SPDX-License-Identifier: MIT
// A launcher that starts its arguments as a program and ends at once, before anyone can
// look at it: the program it leaves behind carries no startup id.
#include <unistd.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    ::unsetenv("DESKTOP_STARTUP_ID");
    if (::fork() == 0) {
        ::execv(argv[1], argv + 1);
        ::_exit(127);
    }
    ::_exit(0);
}

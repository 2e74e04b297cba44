// SPDX-License-Identifier: MIT
// zentkeyguard RECORD: started by the host with the read end of a pipe as fd 3 and its
// key record as fd 4. When the pipe ends (the host is gone, however it ended) it lets
// go of the keys the record holds, gives back the key codes it lent, and removes it.
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <X11/Xlib.h>

#include "platform/desktop/keys/GuardRecord.h"

using desktop::keys::GuardRecord;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "zentkeyguard: started by zenthost only\n");
        return 2;
    }
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
    void* p = ::mmap(nullptr, sizeof(GuardRecord), PROT_READ | PROT_WRITE, MAP_SHARED, 4, 0);
    if (p == MAP_FAILED) {
        std::fprintf(stderr, "zentkeyguard: the key record cannot be read\n");
        return 1;
    }
    ::close(4);
    auto* record = static_cast<GuardRecord*>(p);
    record->guardStart.store(desktop::keys::processStart(::getpid()));
    // Connected now, while the host runs: at its end there may be no time to wait.
    Display* dpy = XOpenDisplay(record->display);
    if (!dpy) {
        record->guardState.store(GuardRecord::guardFailed);
        std::fprintf(stderr,
                     "zentkeyguard: cannot open the X display \"%s\": the next host undoes what this one leaves\n",
                     record->display);
        return 1;
    }
    record->guardState.store(GuardRecord::guardReady);
    char buffer[64];
    for (;;) {
        // The server's notices of keymap changes are read and dropped, so they do not pile up.
        pollfd fds[2] = {{3, POLLIN, 0}, {ConnectionNumber(dpy), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents) {
            while (XPending(dpy)) {
                XEvent e;
                XNextEvent(dpy, &e);
            }
        }
        if (fds[0].revents) {
            const ssize_t n = ::read(3, buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                break;
        }
    }
    desktop::keys::undoRecord(dpy, *record);
    XCloseDisplay(dpy);
    ::unlink(argv[1]);
    return 0;
}

// SPDX-License-Identifier: MIT
// zentkeyguard RECORD: started by the host with the read end of a pipe as fd 3 and its
// key record as fd 4. When the pipe ends (the host is gone, however it ended) it lets
// go of the keys the record holds, gives back the key codes it lent, and removes it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include <X11/Xlib.h>

#include "platform/desktop/keys/GuardRecord.h"

using desktop::keys::GuardRecord;

namespace {

// How long the host's X connection may stay open after its pipe ended. The server closes
// it at once when the host dies; this only bounds a host that closed the pipe and lives on.
constexpr std::chrono::milliseconds hostConnectionWait{1000};

// An X error must not end the guardian (Xlib's own handler exits): the window it
// watches may already be gone.
int errors = 0;
int countError(Display*, XErrorEvent*)
{
    ++errors;
    return 0;
}

// Whether the host's key connection is still open, as far as the events read so far say.
bool hostConnected = false;

void readEvents(Display* dpy, Window host)
{
    while (XPending(dpy)) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type == DestroyNotify && e.xdestroywindow.window == host)
            hostConnected = false;
    }
}

}  // namespace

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
    XSetErrorHandler(countError);
    // The pipe ends before the server has read all the host's requests: one still to
    // come would press a key after it was let go, or lend a key code after it was given
    // back. The server destroys the host's window once it has closed its connection.
    const Window host = record->hostWindow;
    if (host) {
        const int before = errors;
        XSelectInput(dpy, host, StructureNotifyMask);
        XSync(dpy, False);
        hostConnected = errors == before;
    }
    record->guardState.store(GuardRecord::guardReady);
    char buffer[64];
    for (;;) {
        // The server's notices of keymap changes are read and dropped, so they do not pile up.
        readEvents(dpy, host);
        pollfd fds[2] = {{3, POLLIN, 0}, {ConnectionNumber(dpy), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[0].revents) {
            const ssize_t n = ::read(3, buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                break;
        }
    }
    // A host that gave everything back leaves nothing to wait for.
    if (!desktop::keys::recordEmpty(*record)) {
        record->guardState.store(GuardRecord::guardEnding);
        const auto end = std::chrono::steady_clock::now() + hostConnectionWait;
        for (readEvents(dpy, host); hostConnected; readEvents(dpy, host)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            pollfd x{ConnectionNumber(dpy), POLLIN, 0};
            if (left <= 0 || (::poll(&x, 1, static_cast<int>(left)) < 0 && errno != EINTR))
                break;
        }
        if (hostConnected)
            std::fprintf(stderr,
                         "zentkeyguard: the host's X connection is still open %lld ms after its end; its keys "
                         "are let go now\n",
                         static_cast<long long>(hostConnectionWait.count()));
    }
    desktop::keys::undoRecord(dpy, *record);
    XCloseDisplay(dpy);
    ::unlinkat(5, argv[1], 0);
    return 0;
}

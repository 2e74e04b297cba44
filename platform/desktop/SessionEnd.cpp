// SPDX-License-Identifier: MIT
#include "platform/desktop/SessionEnd.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/desktop/DesktopHost.h"

namespace desktop {

namespace {

// Both the constructor and the destructor walk this list, so a signal added here is caught and
// later set back to its default without further changes.
constexpr int forcedSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Read end first, write end second; -1 marks an end that is not open, which the destructor relies
// on. It is global because a signal handler gets no object.
int signalPipe[2] = {-1, -1};
DesktopHost* hostAtExit = nullptr;

void onSignal(int sig)
{
    // A handler may interrupt code about to read errno, so its value is put back after write(),
    // one of the few calls allowed here. The pipe does not block: if it is full the byte is lost,
    // but those already in it still wake the event loop.
    const int saved = errno;
    const char c = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
    errno = saved;
}

void closeAtExit()
{
    // Taking the pointer out first means a second call finds nothing to close.
    DesktopHost* host = std::exchange(hostAtExit, nullptr);
    if (!host)
        return;
    std::cerr << "zenthost: the display is gone; writing what is unsaved" << std::endl;
    if (!host->closeWithoutDisplay())
        std::cerr << "zenthost: a change could not be written" << std::endl;
}

}  // namespace

SessionEnd::SessionEnd(DesktopHost& host) : host_(host)
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::cerr << "zenthost: signals will end the host without saving: " << std::strerror(errno) << "\n";
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        char c = 0;
        // Empties the pipe, so several signals that came together cause one close, named after the
        // last of them.
        while (::read(signalPipe[0], &c, 1) == 1) {
        }
        closeForced(strsignal(static_cast<unsigned char>(c)));
    });
    // The handlers go in only after the pipe and its notifier exist, so onSignal() has a
    // descriptor to write to.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : forcedSignals)
        ::sigaction(sig, &sa, nullptr);

    // The session manager asks the host to keep its data before the session ends.
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { closeForced("end of the session"); });
}

SessionEnd::~SessionEnd()
{
    // The exit hook cannot be unregistered, so it is left with no host to reach for.
    hostAtExit = nullptr;
    struct sigaction sa {};
    // The default actions come back before the pipe is closed; a late signal would otherwise write
    // to a closed or reused descriptor.
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int sig : forcedSignals)
        ::sigaction(sig, &sa, nullptr);
    notifier_.reset();
    for (int& fd : signalPipe)
        if (fd >= 0)
            ::close(std::exchange(fd, -1));
}

void SessionEnd::watchDisplay()
{
    static bool registered = false;
    hostAtExit = &host_;
    // Exit hooks run in reverse order of registration, and this one is registered only at the
    // first call; later calls just set the host again.
    if (!std::exchange(registered, true))
        std::atexit(closeAtExit);
}

void SessionEnd::closeForced(const char* why)
{
    std::cerr << "zenthost: " << why << ": closing the bar, writing what is unsaved" << std::endl;
    host_.closeForced([](bool written) {
        if (!written)
            std::cerr << "zenthost: a change could not be written" << std::endl;
        QApplication::exit(written ? 0 : 1);
    });
}

}  // namespace desktop

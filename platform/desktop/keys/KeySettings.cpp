// SPDX-License-Identifier: MIT
#include "platform/desktop/keys/KeySettings.h"

#include <QDebug>
#include <QString>

#include <cerrno>
#include <cstdlib>

namespace desktop {

KeySettings KeySettings::fromEnvironment()
{
    KeySettings s;
    auto read = [](const char* name, int& into, long max) {
        const char* v = std::getenv(name);
        if (!v || !*v)
            return;
        char* end = nullptr;
        errno = 0;
        const long n = std::strtol(v, &end, 10);
        if (*end || errno || n < 0 || n > max) {
            qWarning().noquote() << QString("%1=%2 is not a number of milliseconds from 0 to %3; %4 is used")
                                        .arg(name, v)
                                        .arg(max)
                                        .arg(into);
            return;
        }
        into = static_cast<int>(n);
    };
    read("ZENTHOST_KEY_PAUSE", s.pauseMs, 10000);
    read("ZENTHOST_KEY_WAIT", s.programWaitMs, 60000);
    read("ZENTHOST_PORTAL_WAIT", s.portalWaitMs, 600000);
    return s;
}

}  // namespace desktop

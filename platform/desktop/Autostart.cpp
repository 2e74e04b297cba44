// SPDX-License-Identifier: MIT
#include "platform/desktop/Autostart.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace desktop {

QString autostartPath()
{
    // Unset reads as empty, which is not an absolute path, so it falls back as a relative one
    // does.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + "/.config";
    return base + "/autostart/zentrova.desktop";
}

bool autostartEnabled() { return QFile::exists(autostartPath()); }

bool setAutostart(bool on, const QString& program, QString* why)
{
    const QString path = autostartPath();
    if (!on) {
        // An entry that is already absent counts as removed.
        if (!QFile::exists(path) || QFile::remove(path))
            return true;
        *why = "cannot remove " + path;
        return false;
    }
    if (!QDir().mkpath(QFileInfo(path).path())) {
        *why = "cannot make " + QFileInfo(path).path();
        return false;
    }
    // The desktop entry's Exec quoting: the path in double quotes with \ " ` $ escaped,
    // then every backslash doubled again as in any string value, and % as %%.
    QString exec = program;
    // The backslash goes first: any later, it would double the ones just put before the other
    // characters.
    for (const char* c : {"\\", "\"", "`", "$"})
        exec.replace(c, QString("\\") + c);
    // So $ ends as two backslashes and $, and a backslash in the path as four.
    exec.replace("\\", "\\\\").replace("%", "%%");
    // The text goes to a temporary file that replaces the entry only in commit(), which also fails
    // after an earlier write error: the old entry then stays.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(
            "[Desktop Entry]\nType=Application\nName=Zentrova\n"
            "Comment=The Zentrova button bar, started with the session\n");
        file.write(("Exec=\"" + exec + "\"\nIcon=zentrova\nTerminal=false\n").toUtf8());
        if (file.commit())
            return true;
    }
    *why = "cannot write " + path + ": " + file.errorString();
    return false;
}

}  // namespace desktop

// SPDX-License-Identifier: MIT
#include "platform/desktop/Autostart.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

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

bool setAutostart(bool on, const QStringList& command, QString* why)
{
    const QString path = autostartPath();
    if (!on) {
        if (!QFile::exists(path) || QFile::remove(path))
            return true;
        *why = "cannot remove " + path;
        return false;
    }
    if (!QDir().mkpath(QFileInfo(path).path())) {
        *why = "cannot make " + QFileInfo(path).path();
        return false;
    }
    // The desktop entry's Exec quoting: the program, and any word not plain, in double
    // quotes with \ " ` $ escaped, then every backslash doubled again as in any string
    // value, and % as %%.
    static const QRegularExpression plain("^[A-Za-z0-9_/.,:=+@-]+$");
    QStringList words;
    for (QString word : command) {
        if (words.isEmpty() || !plain.match(word).hasMatch()) {
            for (const char* c : {"\\", "\"", "`", "$"})
                word.replace(c, QString("\\") + c);
            word = '"' + word + '"';
        }
        words << word.replace("\\", "\\\\").replace("%", "%%");
    }
    // TryExec is a plain string value: once the program is removed, the session skips the entry.
    QString tryExec = command.value(0);
    tryExec.replace("\\", "\\\\");
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(
            "[Desktop Entry]\nType=Application\nName=Zentrova\n"
            "Comment=The Zentrova button bar, started with the session\n");
        file.write(("Exec=" + words.join(' ') + "\nTryExec=" + tryExec + "\nIcon=zentrova\nTerminal=false\n").toUtf8());
        if (file.commit())
            return true;
    }
    *why = "cannot write " + path + ": " + file.errorString();
    return false;
}

}  // namespace desktop

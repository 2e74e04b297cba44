// zenthost [--priv DIR] [--screenshot FILE]: the desktop host with the bar open.
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <iostream>

#include "platform/common/PluginLoader.h"
#include "platform/desktop/DesktopHost.h"
#include "platform/desktop/Dialogs.h"
#include "platform/desktop/FormView.h"

namespace {

// $XDG_DATA_HOME/zentrova/priv, private to the user.
QString defaultPrivDir()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + "/.local/share";
    return base + "/zentrova/priv";
}

bool makePrivate(const QString& dir)
{
    if (!QDir().mkpath(dir))
        return false;
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("zenthost");

    QString priv, screenshot;
    QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--priv" && i + 1 < args.size())
            priv = args[++i];
        else if (args[i] == "--screenshot" && i + 1 < args.size())
            screenshot = args[++i];
        else {
            std::cerr << "usage: zenthost [--priv DIR] [--screenshot FILE]\n";
            return 2;
        }
    }
    bool own = priv.isEmpty();
    if (own)
        priv = defaultPrivDir();
    if (own ? !makePrivate(priv) : !QDir(priv).exists()) {
        std::cerr << "zenthost: no private directory " << priv.toStdString() << "\n";
        return 2;
    }

    QString programDir = QString::fromStdString(platform::programDirectory());
    QString pictures = QDir(programDir + "/pictures").exists() ? programDir + "/pictures" : QString(ZENT_PICTURE_DIR);
    desktop::DesktopOptions options{QDir(priv).absolutePath(), programDir,
                                    {programDir, defaultPrivDir() + "/../scripts"}, pictures};
    desktop::DesktopHost host(options);

    QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    host.window().setGeometry(screen);
    host.window().show();

    QString error;
    if (!screenshot.isEmpty()) {
        // Dialogs that come up at start-up are closed, so that the bar itself shows.
        desktop::setDialogHook([](QDialog& d, desktop::DialogKind) { d.accept(); });
    }
    QTimer::singleShot(0, &host, [&] {
        if (!host.openForm("zentform", &error))
            desktop::showBox(&host.window(), desktop::DialogKind::Stop, "Zentrova", "Could not open the bar:\n" + error);
        if (screenshot.isEmpty())
            return;
        QTimer::singleShot(1500, &host, [&] {
            QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
            if (!shot.save(screenshot, "PNG")) {
                std::cerr << "zenthost: cannot write " << screenshot.toStdString() << "\n";
                QApplication::exit(1);
                return;
            }
            std::cout << screenshot.toStdString() << "\n";
            host.closeAll();
            QApplication::quit();
        });
    });
    return app.exec();
}

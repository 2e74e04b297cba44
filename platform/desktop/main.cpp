// zenthost [--priv DIR] [--screenshot FILE]: the desktop host with the bar open.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QIcon>
#include <QFileInfo>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <iostream>

#include "platform/common/PluginLoader.h"
#include "platform/desktop/DesktopHost.h"
#include "platform/desktop/Dialogs.h"
#include "platform/desktop/FormView.h"
#include "platform/desktop/ScenarioHost.h"
#include "platform/desktop/ScriptSocket.h"
#include "platform/desktop/keys/XTestSender.h"
#include "platform/desktop/SessionEnd.h"
#include "platform/linux/PrivateDir.h"
#include "platform/sim/ScenarioInput.h"
#include "platform/desktop/wayland/DisplayCheck.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// $XDG_DATA_HOME/zentrova/priv, made private to the user when missing.
QString defaultPrivDir()
{
    return QString::fromStdString(platform::linux_host::dataHome() + "/zentrova/priv");
}

QString scriptsDir()
{
    return QString::fromStdString(platform::linux_host::dataHome() + "/zentrova/scripts");
}

// The private folder by its real path, or empty once standard error says why it
// cannot be trusted: nothing in it is read then.
QString takePrivate(const QString& dir, bool make)
{
    const std::string given = QFile::encodeName(dir).toStdString();
    const auto trust = make ? platform::linux_host::makePrivateFolder(given)
                            : platform::linux_host::checkPrivateFolder(given);
    if (trust)
        return QFile::decodeName(trust.path.c_str());
    std::cerr << "zenthost: " << platform::linux_host::privateFolderRefusal(trust) << "\n";
    return {};
}

// zenthost --scenario FILE: the scenario on the real widgets, its transcript on
// standard output; the exit status is the scripted host's.
int playScenario(QApplication& app, const QString& file, QString priv, const QString& pictures)
{
    auto text = sim::loadScenario(file.toStdString(), "zenthost", std::cout);
    if (!text)
        return 2;
    bool temporary = priv.isEmpty();
    if (temporary) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zenthost.XXXXXX").string();
        if (!mkdtemp(tmpl.data())) {
            std::cerr << "zenthost: cannot make a private directory in " << tmpl << ": " << std::strerror(errno) << "\n";
            return 2;
        }
        priv = QString::fromStdString(tmpl);
    }
    const QString checked = takePrivate(priv, false);
    if (checked.isEmpty()) {
        if (temporary)
            std::filesystem::remove_all(priv.toStdString());
        return 2;
    }
    priv = checked;
    desktop::HostWindow window;
    window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    window.show();
    int status = 2;
    QTimer::singleShot(0, &app, [&] {
        sim::SimConfig config{priv.toStdString(), platform::pluginDirectory()};
        status = desktop::runDesktopScenario(*text, config, window, pictures, std::cout);
        app.quit();
    });
    app.exec();
    if (temporary)
        std::filesystem::remove_all(priv.toStdString());
    return status;
}

// The picture whole at `file`, or false with the reason. A regular file (or none) is
// written beside itself and renamed into place once every byte is down; a device or a
// pipe, which cannot be replaced, is written in place with every write checked.
bool saveScreenshot(const QPixmap& shot, const QString& file, QString* why)
{
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    if (!shot.save(&png, "PNG")) {
        *why = "the picture could not be made";
        return false;
    }
    const QByteArray& bytes = png.data();
    // Unbuffered, so that a short write shows in write()'s count: a buffer flushed
    // onto a full disk is not reliably reported.
    auto writeAll = [&](QFileDevice& out) {
        const qint64 written = out.write(bytes);
        if (written == bytes.size())
            return true;
        *why = written < 0 ? out.errorString()
                           : QString("only %1 of %2 bytes could be written").arg(written).arg(bytes.size());
        return false;
    };
    const QFileInfo target(file);
    if (target.exists() && !target.isFile() && !target.isDir()) {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            *why = out.errorString();
            return false;
        }
        return writeAll(out);
    }
    QSaveFile out(file);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *why = out.errorString();
        return false;
    }
    if (!writeAll(out))
        return false;  // the temporary file goes with `out`
    if (!out.commit()) {
        *why = out.errorString();
        return false;
    }
    return true;
}

const char* const usage = "usage: zenthost [--priv DIR] [--screenshot FILE | --scenario FILE | --exit-after-paint]\n";

// The way keys are typed in this session, or why they cannot be.
std::string keyRoute()
{
    const char* display = std::getenv("DISPLAY");
    desktop::keys::XTestSender x(std::make_shared<desktop::keys::XDisplay>(display ? display : ""));
    const desktop::WaylandRoute wayland = desktop::chooseWaylandKeys();
    return desktop::describeKeyRoute(wayland.sender.get(), wayland.why, x);
}

// Quits after the first paint of a form's window has been flushed to the screen.
class QuitAfterFirstPaint : public QObject {
public:
    explicit QuitAfterFirstPaint(desktop::DesktopHost& host) : QObject(&host), host_(host) {}
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (painted_ || event->type() != QEvent::Paint || !target->isWidgetType())
            return false;
        const QWidget* window = static_cast<QWidget*>(target)->window();
        for (const auto& form : host_.forms()) {
            if (form->window() == window) {
                painted_ = true;
                QTimer::singleShot(0, &host_, [this] {
                    host_.closeAll();
                    QApplication::quit();
                });
            }
        }
        return false;
    }

private:
    desktop::DesktopHost& host_;
    bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv)
{
    // zenthost [OPTIONS] --run SCRIPT: the running host runs the script (one is started
    // when none runs); this process opens no window.
    if (auto status = desktop::runInHost(argc, argv))
        return *status;

    // A scenario needs widgets, not a screen: without a display it plays offscreen.
    bool scripted = false;
    for (int i = 1; i < argc; ++i)
        scripted = scripted || std::string(argv[i]) == "--scenario";
    if (scripted && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // --help needs no display: it says how keys would be typed here, or why they cannot.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help") {
            QCoreApplication app(argc, argv);
            std::cout << usage << keyRoute() << "\n";
            return 0;
        }
    }
    if (auto problem = desktop::checkDisplay()) {
        std::cerr << *problem << "\n";
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("zenthost");
    QApplication::setApplicationVersion(ZENT_VERSION);
    QGuiApplication::setDesktopFileName("zentrova");
    // The theme's icon once installed; the drawn one beside the program otherwise.
    QIcon icon;
    QString icons = QString::fromStdString(platform::dataDirectory()) + "/../icons/hicolor/";
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(icons + QString("%1x%1/apps/zentrova.png").arg(size));
    QApplication::setWindowIcon(QIcon::fromTheme("zentrova", icon));

    QString priv, screenshot, scenario;
    bool exitAfterPaint = false;
    QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--priv" && i + 1 < args.size())
            priv = args[++i];
        else if (args[i] == "--screenshot" && i + 1 < args.size())
            screenshot = args[++i];
        else if (args[i] == "--scenario" && i + 1 < args.size())
            scenario = args[++i];
        else if (args[i] == "--exit-after-paint")
            exitAfterPaint = true;
        else {
            std::cerr << usage;
            return 2;
        }
    }
    QString pluginDir = QString::fromStdString(platform::pluginDirectory());
    QString pictures = QString::fromStdString(platform::dataDirectory()) + "/pictures";
    if (!scenario.isEmpty())
        return playScenario(app, scenario, priv, pictures);

    bool own = priv.isEmpty();
    priv = takePrivate(own ? defaultPrivDir() : priv, own);
    if (priv.isEmpty())
        return 2;

    desktop::DesktopOptions options{priv, pluginDir, {pluginDir, scriptsDir()}, pictures};
    desktop::DesktopHost host(options);

    // Filling the screen is the window manager's to do, inside its frame; the size counts
    // only where no window manager runs.
    host.window().resize(QGuiApplication::primaryScreen()->availableGeometry().size());
    host.window().showMaximized();

    desktop::SessionEnd sessionEnd(host);
    QString error;
    if (!screenshot.isEmpty()) {
        // Dialogs that come up at start-up are closed, so that the bar itself shows.
        desktop::setDialogHook([](QDialog& d, desktop::DialogKind) { d.accept(); });
    }
    // --exit-after-paint, for timing start-up: quits once the bar has painted, with
    // any start-up box closed unseen; exit status 1 when the bar did not open.
    if (exitAfterPaint) {
        desktop::setDialogHook([](QDialog& d, desktop::DialogKind) { d.accept(); });
        app.installEventFilter(new QuitAfterFirstPaint(host));
        // Looks after the open, which is queued next.
        QTimer::singleShot(0, &host, [&] {
            QTimer::singleShot(0, &host, [&] {
                if (host.forms().empty())
                    QApplication::exit(1);
            });
        });
    }
    QTimer::singleShot(0, &host, [&] {
        if (!host.openForm("zentform", &error)) {
            // A picture of an empty desktop is no picture of the bar.
            if (!screenshot.isEmpty()) {
                std::cerr << "zenthost: could not open the bar: " << error.toStdString() << "\n";
                QApplication::exit(1);
                return;
            }
            desktop::showBox(&host.window(), desktop::DialogKind::Stop, "Zentrova", "Could not open the bar:\n" + error);
        } else {
            sessionEnd.watchDisplay();
        }
        if (screenshot.isEmpty())
            return;
        QTimer::singleShot(1500, &host, [&] {
            QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
            QString why;
            if (!saveScreenshot(shot, screenshot, &why)) {
                std::cerr << "zenthost: cannot write " << screenshot.toStdString() << ": " << why.toStdString() << "\n";
                host.closeAll();
                QApplication::exit(1);
                return;
            }
            std::cout << screenshot.toStdString() << "\n";
            host.closeAll();
            QApplication::quit();
        });
    });
    // Scripts handed over by `zenthost --run` from other processes of this user.
    std::unique_ptr<desktop::ScriptSocket> scripts;
    if (screenshot.isEmpty() && !exitAfterPaint)
        scripts = std::make_unique<desktop::ScriptSocket>(
            [&host](const std::string& s, std::string& why) { return host.loadScript(s, why); });
    return app.exec();
}

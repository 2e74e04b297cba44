// SPDX-License-Identifier: MIT
// zenthost: the desktop host with the bar open, and its other modes (see --help), one
// function each.
#include <QApplication>
#include <QBuffer>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QTimer>

#include "platform/common/PluginLoader.h"
#include "platform/desktop/BarShortcut.h"
#include "platform/desktop/DesktopHost.h"
#include "platform/desktop/Dialogs.h"
#include "platform/desktop/FormView.h"
#include "platform/desktop/ScenarioHost.h"
#include "platform/desktop/ScriptSocket.h"
#include "platform/desktop/SessionEnd.h"
#include "platform/desktop/keys/XTestSender.h"
#include "platform/desktop/wayland/DisplayCheck.h"
#include "platform/linux/PrivateDir.h"
#include "platform/linux/Resources.h"
#include "platform/sim/ScenarioInput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <utility>
#include <variant>
#include <vector>

namespace {

// $XDG_DATA_HOME/zentrova/priv, made private to the user when missing.
QString defaultPrivDir() { return QString::fromStdString(platform::linux_host::dataHome() + "/zentrova/priv"); }

QString scriptsDir() { return QString::fromStdString(platform::linux_host::dataHome() + "/zentrova/scripts"); }

QString picturesDir() { return QString::fromStdString(platform::dataDirectory()) + "/pictures"; }

const QString barForm = "zentform";

// Runs `f` once the event loop runs.
template <class F>
void onceRunning(QObject* context, F f)
{
    QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
}

// The private folder by its real path, or empty once standard error says why it
// cannot be trusted: nothing in it is read then.
QString takePrivate(const QString& dir, bool make)
{
    const std::string given = QFile::encodeName(dir).toStdString();
    const auto trust =
        make ? platform::linux_host::makePrivateFolder(given) : platform::linux_host::checkPrivateFolder(given);
    if (trust)
        return QFile::decodeName(trust.path.c_str());
    std::cerr << "zenthost: " << platform::linux_host::privateFolderRefusal(trust) << "\n";
    return {};
}

// zenthost --scenario FILE: the scenario on the real widgets, its transcript on
// standard output; the exit status is the scripted host's.
int playScenario(const QString& file, QString priv)
{
    auto text = sim::loadScenario(file.toStdString(), "zenthost", std::cout);
    if (!text)
        return 2;
    bool temporary = priv.isEmpty();
    if (temporary) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zenthost.XXXXXX").string();
        if (!mkdtemp(tmpl.data())) {
            std::cerr << "zenthost: cannot make a private directory in " << tmpl << ": " << std::strerror(errno)
                      << "\n";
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
    onceRunning(&window, [&] {
        sim::SimConfig config{priv.toStdString(), platform::pluginDirectory()};
        status = desktop::runDesktopScenario(*text, config, window, picturesDir(), std::cout);
        QApplication::quit();
    });
    QApplication::exec();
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

// The way keys are typed in this session, or why they cannot be.
std::string keyRoute()
{
    const char* display = std::getenv("DISPLAY");
    const auto x11 = std::make_shared<desktop::keys::XDisplay>(display ? display : "");
    desktop::keys::XTestSender x(x11);
    const desktop::WaylandRoute wayland = desktop::chooseWaylandKeys(x11);
    return desktop::describeKeyRoute(wayland.sender.get(), wayland.why, x);
}

enum class Mode { Window, Screenshot, Scenario, ExitAfterPaint, Run, FocusBar };

struct CommandLine {
    Mode mode = Mode::Window;
    QString priv;    // empty: the user's own private folder
    QString target;  // the FILE or SCRIPT the mode names
};

const char* const usageLine =
    "usage: zenthost [--priv DIR] [--screenshot FILE | --scenario FILE | --exit-after-paint | --run SCRIPT |\n"
    "                 --focus-bar]\n";

// In the style of every other message: lower case first, no full stop (Qt's own texts
// have both).
int misused(QString what)
{
    if (what.endsWith('.'))
        what.chop(1);
    if (!what.isEmpty())
        what[0] = what[0].toLower();
    std::cerr << "zenthost: " << what.toStdString() << "\n" << usageLine << "Try 'zenthost --help' for more.\n";
    return 2;
}

// The route only where there is a display to type on; what the X library says while it
// is tried (such as an authorisation refused) stays out of the help.
std::string keyRouteForHelp()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return {};
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && devNull >= 0)
        ::dup2(devNull, STDERR_FILENO);
    std::string route = keyRoute();
    if (saved >= 0 && devNull >= 0)
        ::dup2(saved, STDERR_FILENO);
    for (const int fd : {saved, devNull})
        if (fd >= 0)
            ::close(fd);
    return route + "\n";
}

// The command line, read before Qt connects to any display; or the exit status once
// the help, the version or a misuse has been written.
std::variant<CommandLine, int> readCommandLine(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
    const QCommandLineOption version("version", "Show the version and exit.");
    const QCommandLineOption priv("priv", "The private folder that holds the settings, instead of the user's own.",
                                  "DIR");
    // Qt's own, which every Qt program takes; they stand for $DISPLAY and $QT_QPA_PLATFORM,
    // which the programs the bar starts then share.
    const struct {
        QCommandLineOption option;
        const char* variable;
    } qtOptions[] = {
        {{"display", "The X display to open the bar on, in place of $DISPLAY.", "DISPLAY"}, "DISPLAY"},
        {{"platform", "Qt's platform plug-in (such as xcb or wayland), in place of $QT_QPA_PLATFORM.", "NAME"},
         "QT_QPA_PLATFORM"}};
    const struct {
        Mode mode;
        QCommandLineOption option;
    } modes[] = {
        {Mode::Screenshot,
         {"screenshot",
          "Open the bar, close any start-up box, save a picture of the screen as PNG, print its path "
          "and exit.",
          "FILE"}},
        {Mode::Scenario,
         {"scenario",
          "Play a scenario (\"-\" reads standard input) on the real widgets and write its transcript "
          "to standard output; offscreen when there is no display.",
          "FILE"}},
        {Mode::ExitAfterPaint, {"exit-after-paint", "Quit once the bar has painted, for timing the start-up."}},
        {Mode::Run,
         {"run", "Have the running host of this user run the script (such as zentlist); one is started when none runs.",
          "SCRIPT"}},
        {Mode::FocusBar,
         {"focus-bar",
          "Move the keyboard focus to the running host's bar, as its shortcut does (bind this to a key "
          "in a Wayland compositor)."}},
    };
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "The desktop host of the Zentrova button bar: without a mode, the host window "
        "with the bar on it.");
    parser.addOptions({help, version, priv});
    for (const auto& m : modes)
        parser.addOption(m.option);
    for (const auto& q : qtOptions)
        parser.addOption(q.option);
    // "-display" as Qt spells it, not as the letters -d -i -s ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    if (!parser.parse(args)) {
        // Qt names an unknown option without its dashes: it is named as it was typed.
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            QString typed = unknown.first();
            for (const QString& arg : args.mid(1)) {
                const QString word = arg.section('=', 0, 0);
                if (word.startsWith('-') && QString(word).remove(QRegularExpression("^-+")) == unknown.first()) {
                    typed = word;
                    break;
                }
            }
            return misused("unknown option '" + typed + "'");
        }
        return misused(parser.errorText());
    }
    if (parser.isSet(help)) {
        // Qt's usage line names no program when there is no application object yet.
        QString text = parser.helpText();
        std::cout << usageLine << text.mid(text.indexOf('\n') + 1).toStdString() << "\n";
        // How keys would be typed here, or why they cannot be; the session bus the
        // portal is asked on wants an application object, though not a display.
        int qtArgc = 1;
        QCoreApplication core(qtArgc, argv);
        std::cout << keyRouteForHelp();
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return misused("unexpected argument '" + parser.positionalArguments().first() + "'");
    if (parser.isSet(version)) {
        std::cout << "zenthost " << ZENT_VERSION << "\n";
        return 0;
    }
    for (const auto& q : qtOptions) {
        if (!parser.isSet(q.option))
            continue;
        const QString value = parser.value(q.option);
        if (value.isEmpty())
            return misused("-" + q.option.names().first() + " needs a " + q.option.valueName());
        qputenv(q.variable, value.toLocal8Bit());
    }

    CommandLine cl;
    QString chosen;
    for (const auto& m : modes) {
        const QString name = "--" + m.option.names().first();
        if (!parser.isSet(m.option))
            continue;
        if (!chosen.isEmpty())
            return misused(chosen + " and " + name + " cannot be used together");
        chosen = name;
        cl.mode = m.mode;
        if (!m.option.valueName().isEmpty()) {
            cl.target = parser.value(m.option);
            if (cl.target.isEmpty())
                return misused(name + " needs a " + m.option.valueName());
        }
    }
    if (parser.isSet(priv)) {
        cl.priv = parser.value(priv);
        if (cl.priv.isEmpty())
            return misused("--priv needs a DIR");
    }
    return cl;
}

// Names the program to the desktop: its name, version and desktop file; the host
// window sets the icon along with its menu bar.
void describeApplication()
{
    QApplication::setApplicationName("zenthost");
    QApplication::setApplicationVersion(ZENT_VERSION);
    QGuiApplication::setDesktopFileName("zentrova");
}

// The host on its private folder with its window up, or nothing once standard error
// says why the folder cannot be used.
std::unique_ptr<desktop::DesktopHost> makeHost(const CommandLine& cl)
{
    const bool own = cl.priv.isEmpty();
    const QString priv = takePrivate(own ? defaultPrivDir() : cl.priv, own);
    if (priv.isEmpty())
        return nullptr;
    const QString plugins = QString::fromStdString(platform::pluginDirectory());
    auto host = std::make_unique<desktop::DesktopHost>(
        desktop::DesktopOptions{priv, plugins, {plugins, scriptsDir()}, picturesDir()});
    // The bar is drawn first; a screenshot takes the host window as well.
    host->showWindow(cl.mode != Mode::Screenshot);
    return host;
}

// The bar opened, or false once standard error says why.
bool openBar(desktop::DesktopHost& host)
{
    QString error;
    if (host.openForm(barForm, &error))
        return true;
    std::cerr << "zenthost: could not open the bar: " << error.toStdString() << "\n";
    return false;
}

// How long a bar that opened may take to paint before the host gives up on it.
constexpr std::chrono::seconds paintWait{20};

// The modes that end at the bar's first paint: start-up boxes are closed unseen, a bar
// that does not open or never paints ends with status 1, and `painted` says how it ends.
int untilFirstPaint(const CommandLine& cl, const std::function<int()>& painted)
{
    auto host = makeHost(cl);
    if (!host)
        return 2;
    desktop::SessionEnd sessionEnd(*host);
    host->window().dialogs().setHook([](QDialog& d, desktop::DialogKind) { d.accept(); });
    QObject::connect(host.get(), &desktop::DesktopHost::barShown, host.get(), [&] {
        const int status = painted();
        host->closeAll();
        QApplication::exit(status);
    });
    onceRunning(host.get(), [&] {
        if (!openBar(*host)) {
            QApplication::exit(1);
            return;
        }
        sessionEnd.watchDisplay();
        QTimer::singleShot(paintWait, host.get(), [] {
            std::cerr << "zenthost: the bar did not paint within " << paintWait.count() << " s\n";
            QApplication::exit(1);
        });
    });
    return QApplication::exec();
}

// zenthost --screenshot FILE: the screen with the bar on it, as soon as the bar shows.
int takeScreenshot(const CommandLine& cl)
{
    return untilFirstPaint(cl, [&] {
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        QString why;
        if (!saveScreenshot(shot, cl.target, &why)) {
            std::cerr << "zenthost: cannot write " << cl.target.toStdString() << ": " << why.toStdString() << "\n";
            return 1;
        }
        std::cout << cl.target.toStdString() << "\n";
        return 0;
    });
}

// zenthost --exit-after-paint, for timing the start-up.
int timeStartup(const CommandLine& cl)
{
    return untilFirstPaint(cl, [] { return 0; });
}

// zenthost: the host window with the bar, for the user.
int runWindow(const CommandLine& cl)
{
    auto host = makeHost(cl);
    if (!host)
        return 2;
    desktop::SessionEnd sessionEnd(*host);
    onceRunning(host.get(), [&] {
        QString error;
        if (host->openForm(barForm, &error))
            sessionEnd.watchDisplay();
        else
            host->window().dialogs().showBox(&host->window(), desktop::DialogKind::Stop, "Zentrova",
                                             "Could not open the bar:\n" + error);
    });
    // Scripts handed over by `zenthost --run` from other processes of this user.
    desktop::ScriptSocket scripts([&host](const std::string& s, std::string& why) { return host->loadScript(s, why); });
    // A second start on the same folder is this host's to take over.
    const std::string ownFolder = desktop::folderId(QFile::encodeName(host->privDir()).toStdString());
    scripts.onShow([&host, ownFolder](const std::string& folder, std::string& why) -> std::function<void()> {
        if (folder != ownFolder) {
            why = "this host runs on another private folder";
            return {};
        }
        return [&host] { host->raiseWindow(); };
    });
    // The keyboard's way to the bar: a key grabbed on X11, `zenthost --focus-bar` anywhere.
    scripts.onFocusBar([&host] { host->focusBar(); });
    desktop::BarShortcut shortcut([&host] { host->focusBar(); });
    host->window().setBarShortcut(shortcut.active() ? shortcut.keys() : QString());
    if (!shortcut.active()) {
        qInfo().noquote() << "no keyboard shortcut to the bar:" << shortcut.whyNot();
        // Said where the user looks, unless they asked for none.
        if (shortcut.keys().compare("none", Qt::CaseInsensitive) != 0)
            host->window().setHostMessage("No keyboard shortcut to the bar: " + shortcut.whyNot());
    }
    return QApplication::exec();
}

// zenthost [--priv DIR] --run SCRIPT: no window here; the running host runs the script,
// or one started with the same private folder does.
int runInHost(const CommandLine& cl)
{
    std::vector<std::string> hostArgs;
    if (!cl.priv.isEmpty())
        hostArgs = {"--priv", QFile::encodeName(cl.priv).toStdString()};
    return desktop::runInHost(cl.target.toStdString(), hostArgs);
}

// Measured: below about 20 the host hangs or aborts at start; the rest is room for
// dialogs, pictures and the programs' pipes.
constexpr rlim_t minDescriptors = 64;

}  // namespace

int main(int argc, char** argv)
{
    auto read = readCommandLine(argc, argv);
    if (const int* status = std::get_if<int>(&read))
        return *status;
    const CommandLine cl = std::get<CommandLine>(std::move(read));
    if (cl.mode == Mode::Run)
        return runInHost(cl);
    if (cl.mode == Mode::FocusBar)
        return desktop::focusBarInHost();
    // One host per private folder: a second start raises the first one's window.
    if (cl.mode == Mode::Window &&
        desktop::handOverStart(QFile::encodeName(cl.priv.isEmpty() ? defaultPrivDir() : cl.priv).toStdString()))
        return 0;

    // Short of descriptors, the windowing libraries hang or abort without a word of why;
    // say it before opening anything.
    if (auto shortage = platform::linux_host::descriptorShortage(minDescriptors)) {
        std::cerr << "zenthost: " << *shortage << "\n";
        return 1;
    }
    // A scenario needs widgets, not a screen: without a display it plays offscreen.
    if (cl.mode == Mode::Scenario && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (auto problem = desktop::checkDisplay()) {
        std::cerr << *problem << "\n";
        return 1;
    }
    QApplication app(argc, argv);
    describeApplication();
    switch (cl.mode) {
    case Mode::Scenario: return playScenario(cl.target, cl.priv);
    case Mode::Screenshot: return takeScreenshot(cl);
    case Mode::ExitAfterPaint: return timeStartup(cl);
    case Mode::Window:
    case Mode::Run:
    case Mode::FocusBar: break;
    }
    return runWindow(cl);
}

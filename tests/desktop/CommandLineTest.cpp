// SPDX-License-Identifier: MIT
// zenthost and zentsim as commands: help, version and misuse answered before any display
// is opened, standard input still read by zentsim, and the modes that end at the bar's
// first paint.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <vector>

#include "host/Document.h"
#include "tests/common/OwnX.h"

namespace {

// Runs the built zenthost and zentsim as child processes and judges them by exit status, standard
// output and standard error. Each test prepares an environment and often a temporary folder, hands
// them to run(), and checks the ProgramRun that comes back. Environments start from noDisplay(),
// so a display or Qt platform is there only when a test adds one. Two tables of cases drive the
// parameterized suites; the plug-in tests work on a copy of the program, beside which another form
// plug-in can be laid.
struct ProgramRun {
    int status = -1;  // -1 when the program did not exit normally
    QString out, err;
};

// The environment of a session without any display.
QProcessEnvironment noDisplay()
{
    // Starts from the caller's environment, so PATH, the home folder and the like stay, and takes
    // out only what could lead Qt to a display or platform.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    return env;
}

ProgramRun run(const QString& program, const QStringList& args, const QByteArray& input = {},
               const QProcessEnvironment& env = noDisplay())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    // A program that could not be started gives the default result: status -1 and no output, which
    // no expected status matches.
    if (!p.waitForStarted())
        return {};
    p.write(input);
    // Closing the channel gives the child its end of file; without it a zentsim reading "-" would
    // go on waiting for more scenario lines.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    ProgramRun r;
    // After a crash exitCode() means nothing, so -1 stands in for it and cannot be mistaken for
    // one of the programs' own statuses.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

QString bin(const char* program) { return QString(ZENT_BIN_DIR) + "/" + program; }

// One command line and the answer it must give. PrintTo lets GoogleTest show the case's name in
// place of the raw bytes of the struct.
struct CliCase {
    friend void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* program;
    std::vector<const char*> args;
    const char* input;  // standard input
    int status;
    bool toStdout;  // where the answer goes; the other stream stays empty
    // Every one of these texts must occur in the answer, in any order.
    std::vector<const char*> shows;
};

class CommandLine : public ::testing::TestWithParam<CliCase> {};

// Checks both streams, not just the expected one: help and version belong on standard output,
// complaints on standard error, and a word on the wrong stream fails the case. Both streams go
// into each failure message, so a misplaced answer can be seen there.
TEST_P(CommandLine, AnswersWithoutADisplayOnTheRightStreamAndStatus)
{
    const CliCase& c = GetParam();
    QStringList args;
    for (const char* a : c.args)
        args << a;
    const ProgramRun r = run(bin(c.program), args, c.input);
    const QString& answer = c.toStdout ? r.out : r.err;
    const QString& other = c.toStdout ? r.err : r.out;
    const std::string seen = "stdout:\n" + r.out.toStdString() + "stderr:\n" + r.err.toStdString();
    EXPECT_EQ(r.status, c.status) << seen;
    for (const char* text : c.shows)
        EXPECT_TRUE(answer.contains(text)) << "no \"" << text << "\" in\n" << seen;
    EXPECT_TRUE(other.isEmpty()) << seen;
    // An option that slips through the parser would be opened as a scenario file, and that failure
    // could have the right status too; the wording tells the two apart.
    EXPECT_FALSE(seen.find("cannot read") != std::string::npos) << "an option taken for a scenario:\n" << seen;
    if (!c.toStdout) {
        // One style: who complains, then lower case, and no full stop.
        const QString first = r.err.section('\n', 0, 0);
        EXPECT_TRUE(first.startsWith(QString(c.program) + ": ")) << "the first line says who complains\n" << seen;
        // The 2 skips the colon and the space after the program's name: "zenthost: unknown option
        // '-x'" leaves "unknown option '-x'". Only the first line is held to the style, since
        // usage text may follow it.
        const QString what = first.mid(QString(c.program).size() + 2);
        EXPECT_FALSE(what.isEmpty() || what[0].isUpper() || what.endsWith('.')) << seen;
    }
}

// The options as the help spells them, with their placeholders. HostHelp picks them by index, so a
// new entry here is checked only once it is added there as well.
const char* const hostModes[] = {"--priv <DIR>",       "--screenshot <FILE>", "--scenario <FILE>",
                                 "--exit-after-paint", "--run <SCRIPT>",      "--version"};

// Status 0 goes with an answer on standard output and 2 with misuse on standard error. The case's
// name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLine,
    ::testing::Values(
        CliCase{
            "HostHelp",
            "zenthost",
            {"--help"},
            "",
            0,
            true,
            {"usage: zenthost", hostModes[0], hostModes[1], hostModes[2], hostModes[3], hostModes[4], hostModes[5]}},
        CliCase{"HostShortHelp", "zenthost", {"-h"}, "", 0, true, {"usage: zenthost", "--screenshot"}},
        CliCase{"HostVersion", "zenthost", {"--version"}, "", 0, true, {"zenthost " ZENT_VERSION "\n"}},
        CliCase{"HostUnknownOption", "zenthost", {"--bogus"}, "", 2, false, {"unknown option '--bogus'", "--help"}},
        CliCase{"HostUnknownShortOption", "zenthost", {"-x"}, "", 2, false, {"unknown option '-x'"}},
        CliCase{"HostUnknownSingleDashWord", "zenthost", {"-colour"}, "", 2, false, {"unknown option '-colour'"}},
        CliCase{"HostDisplayWithoutValue", "zenthost", {"-display"}, "", 2, false, {"missing value after '-display'"}},
        CliCase{"HostVersionWithAStrayWord", "zenthost", {"--version", "x"}, "", 2, false, {"unexpected argument 'x'"}},
        CliCase{"HostUnknownAfterAMode",
                "zenthost",
                {"--screenshot", "a.png", "--colour"},
                "",
                2,
                false,
                {"unknown option '--colour'"}},
        CliCase{"HostPrivWithoutValue", "zenthost", {"--priv"}, "", 2, false, {"missing value after '--priv'"}},
        CliCase{"HostScreenshotWithoutValue",
                "zenthost",
                {"--screenshot"},
                "",
                2,
                false,
                {"missing value after '--screenshot'"}},
        CliCase{"HostRunWithoutValue", "zenthost", {"--run"}, "", 2, false, {"missing value after '--run'"}},
        CliCase{"HostEmptyValue", "zenthost", {"--scenario="}, "", 2, false, {"--scenario needs a FILE"}},
        CliCase{"HostTwoModes",
                "zenthost",
                {"--screenshot", "a.png", "--run", "zentlist"},
                "",
                2,
                false,
                {"--screenshot and --run cannot be used together"}},
        CliCase{"HostStrayArgument", "zenthost", {"here"}, "", 2, false, {"unexpected argument 'here'"}},
        CliCase{"SimHelp",
                "zentsim",
                {"--help"},
                "",
                0,
                true,
                {"usage: zentsim", "--priv DIR", "--version", "\"-\"", "3 when the bar itself failed"}},
        CliCase{"SimShortHelp", "zentsim", {"-h"}, "", 0, true, {"usage: zentsim"}},
        CliCase{"SimVersion", "zentsim", {"--version"}, "", 0, true, {"zentsim " ZENT_VERSION "\n"}},
        CliCase{"SimVersionWithAStrayWord", "zentsim", {"--version", "x"}, "", 2, false, {"unexpected argument 'x'"}},
        CliCase{"SimUnknownOption", "zentsim", {"--bogus", "-"}, "open\n", 2, false, {"unknown option '--bogus'"}},
        CliCase{"SimUnknownShortOption", "zentsim", {"-x"}, "", 2, false, {"unknown option '-x'"}},
        CliCase{"SimPrivWithoutValue", "zentsim", {"-", "--priv"}, "", 2, false, {"missing value after '--priv'"}},
        CliCase{"SimNoScenario", "zentsim", {}, "", 2, false, {"no scenario given", "usage: zentsim"}},
        CliCase{"SimTwoScenarios", "zentsim", {"a.zs", "b.zs"}, "", 2, false, {"one scenario at a time"}},
        CliCase{"SimStandardInput", "zentsim", {"-"}, "open\n", 0, true, {"\"page\":\"BARPAGE\""}},
        CliCase{"SimStandardInputAfterDashes", "zentsim", {"--", "-"}, "open\n", 0, true, {"\"page\":\"BARPAGE\""}},
        CliCase{"SimPrivWithEquals",
                "zentsim",
                {"--priv=/nonexistent/zent", "-"},
                "open\n",
                2,
                false,
                {"/nonexistent/zent"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Where there is a display the key route is said, and what the X library says while it is
// tried stays out of the help.
TEST(Help, NamesTheKeyRouteWithNoneOfXsComplaints)
{
    // A server that wants a cookie the client does not have.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString auth = dir.filePath("auth");
    {
        // The inner block ends the file's life, and so flushes and closes it, before the server is
        // started with its path.
        QFile file(auth);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One entry for any address and display: family, address, number, name, data.
        const QByteArray name = "MIT-MAGIC-COOKIE-1", cookie(16, '\x5a');
        // The length 6 is needed because the literal holds zero bytes: without it the array would
        // end at the first of them, after two bytes.
        QByteArray entry("\xff\xff\0\0\0\0", 6);
        // Each field is preceded by its length in two bytes, high byte first: 18 for the name
        // gives 00 12 in hex, 16 for the cookie 00 10. The fixed zero high byte limits this to
        // fields shorter than 256 bytes.
        for (const QByteArray& field : {name, cookie})
            entry += QByteArray(1, '\0') + char(field.size()) + field;
        file.write(entry);
    }
    const zent_test::OwnX x(auth.toStdString());
    if (x.display().empty())
        GTEST_SKIP() << "no Xvfb";
    QProcessEnvironment env = noDisplay();
    env.insert("DISPLAY", QString::fromStdString(x.display()));
    // No file of this name is made, so the client finds no cookie to offer and cannot fall back on
    // the user's own.
    env.insert("XAUTHORITY", dir.filePath("none"));
    const ProgramRun refused = run(bin("zenthost"), {"--help"}, {}, env);
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(refused.err, "");
    // Leaving off the first letter catches both "Authorization" and "authorization".
    EXPECT_FALSE(refused.out.contains("uthori")) << refused.out.toStdString();
    EXPECT_TRUE(refused.out.contains("Keys ")) << refused.out.toStdString();
}

// Where `part` lies pixel for pixel inside `whole`.
bool containsPicture(const QImage& whole, const QImage& part)
{
    // Both pictures get the same 32-bit format first, so that one pixel is one QRgb and rows can
    // be compared directly whatever the files were stored in.
    const QImage w = whole.convertToFormat(QImage::Format_RGB32);
    const QImage p = part.convertToFormat(QImage::Format_RGB32);
    // The bounds keep the part wholly inside: a part 12 high in a picture 30 high is tried at y
    // from 0 to 18. A part larger than the whole is tried nowhere and gives false.
    for (int y = 0; y + p.height() <= w.height(); ++y) {
        for (int x = 0; x + p.width() <= w.width(); ++x) {
            bool same = true;
            for (int py = 0; same && py < p.height(); ++py) {
                // The offset x is added after the cast, so it counts pixels and not bytes.
                const auto* a = reinterpret_cast<const QRgb*>(w.constScanLine(y + py)) + x;
                const auto* b = reinterpret_cast<const QRgb*>(p.constScanLine(py));
                // The first row that differs ends this position, which keeps the search over every
                // position affordable.
                same = std::equal(b, b + p.width(), a);
            }
            if (same)
                return true;
        }
    }
    return false;
}

QProcessEnvironment offscreen()
{
    QProcessEnvironment env = noDisplay();
    // Qt's offscreen platform paints into memory, so windows get their paint events with no
    // display at all.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

TEST(FirstPaint, ScreenshotShowsTheBarWithItsPictures)
{
    QTemporaryDir dir;  // made private to the user
    ASSERT_TRUE(dir.isValid());
    const QString shot = dir.filePath("bar.png");
    const ProgramRun r = run(bin("zenthost"), {"--priv", dir.path(), "--screenshot", shot}, {}, offscreen());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The path of the picture is the whole of standard output, so a script can take it from there.
    EXPECT_EQ(r.out, shot + "\n");
    QImage picture;
    ASSERT_TRUE(picture.load(shot)) << "not a picture";
    for (const char* name : {"info.bmp", "number16.bmp", "frog.bmp"}) {
        const QImage file(QString(ZENT_PICTURE_DIR) + "/" + name);
        // An unreadable file must stop the test here: a picture without rows would count as found
        // at the first position.
        ASSERT_FALSE(file.isNull()) << name;
        // Inside the picture's own edge, which a button's frame may draw over.
        const QImage inside = file.copy(file.rect().adjusted(2, 2, -2, -2));
        EXPECT_TRUE(containsPicture(picture, inside)) << name << " is not on the screenshot";
    }
}

// Where a program in dir/bin looks for its plug-ins, as it is laid out in the build.
QString pluginFolder(const QTemporaryDir& dir)
{
    // Keeps the step from the program folder to the plug-in folder and applies it to the copy.
    // With programs in /b/bin and plug-ins in /b/lib/p the step is ../lib/p, which gives
    // dir/lib/p.
    return QDir::cleanPath(dir.filePath("bin/") + QDir(ZENT_BIN_DIR).relativeFilePath(ZENT_PLUGIN_DIR));
}

// A copy of `program` in dir/bin, with the form plug-in `form` of the test plug-ins put
// where the program looks for its own (none when empty).
QString withFormPlugin(const QTemporaryDir& dir, const char* program, const char* form)
{
    // The program has to be a copy, because it finds its plug-ins relative to where it lies.
    // QFile::copy does not overwrite, so each call needs a fresh folder.
    QString copy = dir.filePath(QString("bin/") + program);
    QDir().mkpath(dir.filePath("bin"));
    // EXPECT and not ASSERT, since an ASSERT returns without a value and this function has to
    // return one.
    EXPECT_TRUE(QFile::copy(bin(program), copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner);
    // Looks at the first character, so form must not be null; the caller with a null form uses the
    // program from the build instead.
    if (*form) {
        QDir().mkpath(pluginFolder(dir));
        EXPECT_TRUE(
            QFile::copy(QString(ZENT_STALE_PLUGIN_DIR) + "/lib" + form + ".so", pluginFolder(dir) + "/libzentform.so"));
    }
    return copy;
}

// The end shared by both refusals, a wrong version and none. It is built from the host's own
// constant, so the tests follow when the interface version goes up.
const std::string hostTakes = ", and this host takes version " + std::to_string(host::pluginInterfaceVersion) +
                              ": rebuild the plug-in for this host";

struct PaintCase {
    friend void PrintTo(const PaintCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* form;  // a test plug-in in place of the bar's, "" for none; nullptr: the build's own
    int status;
    std::vector<std::string> says;  // parts of standard error
};

class ExitAfterPaint : public ::testing::TestWithParam<PaintCase> {};

TEST_P(ExitAfterPaint, EndsAtTheFirstPaintOrSaysWhyNot)
{
    const PaintCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // With nullptr the program runs where it was built, beside its real plug-ins; otherwise a copy
    // runs, which sees only what withFormPlugin laid out.
    const QString program = c.form ? withFormPlugin(dir, "zenthost", c.form) : bin("zenthost");
    QDir().mkpath(dir.filePath("priv"));
    // Read, write and enter for the owner alone, whatever the umask gave the new folder.
    QFile::setPermissions(dir.filePath("priv"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const ProgramRun r = run(program, {"--priv", dir.filePath("priv"), "--exit-after-paint"}, {}, offscreen());
    EXPECT_EQ(r.status, c.status) << r.err.toStdString();
    // Holds for the failures as well: the reason a bar did not open goes to standard error alone.
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    for (const std::string& part : c.says)
        EXPECT_TRUE(r.err.contains(QString::fromStdString(part))) << r.err.toStdString();
}

// Opens is the control, which shows that the same command line succeeds with the real plug-ins.
// The stale plug-in is expected to name a version one above the host's, so the refusal has to
// quote two different numbers.
INSTANTIATE_TEST_SUITE_P(
    Bars, ExitAfterPaint,
    ::testing::Values(
        PaintCase{"Opens", nullptr, 0, {}}, PaintCase{"WithoutItsPlugins", "", 1, {"zenthost: could not open the bar"}},
        PaintCase{
            "WithAPluginOfAnotherVersion",
            "zentstale",
            1,
            {"zenthost: could not open the bar: ", "/libzentform.so is built for plug-in interface version " +
                                                       std::to_string(host::pluginInterfaceVersion + 1) + hostTakes}},
        PaintCase{"WithAPluginWithoutAVersion",
                  "zentunversioned",
                  1,
                  {"zenthost: could not open the bar: ",
                   "/libzentform.so carries no plug-in interface version (zentInterfaceVersion)" + hostTakes}}),
    [](const auto& info) { return std::string(info.param.name); });

// Qt's own -platform and -display, as any Qt program takes them, in place of the
// environment's.
TEST(QtOptions, ChooseThePlatformAndTheDisplay)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        QStringList args;
        int status;
        const char* says;
    } cases[] = {{{"-platform", "offscreen"}, 0, ""},
                 {{"--platform=offscreen"}, 0, ""},
                 {{"-display", ":4711"}, 1, "no X server answers on DISPLAY \":4711\""}};
    for (const auto& c : cases) {
        // The environment is run()'s default, without display or platform, so only the option
        // under test can decide where the bar opens.
        const ProgramRun r = run(bin("zenthost"), c.args + QStringList{"--priv", dir.path(), "--exit-after-paint"});
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
    }
}

// The scripted host refuses the same plug-ins in the same words, as a scenario error.
TEST(Zentsim, RefusesAFormPluginOfAnotherVersion)
{
    const std::pair<const char*, std::string> plugins[] = {
        {"zentstale", " is built for plug-in interface version " + std::to_string(host::pluginInterfaceVersion + 1)},
        {"zentunversioned", " carries no plug-in interface version (zentInterfaceVersion)"}};
    for (const auto& [form, its] : plugins) {
        // A new folder for each plug-in, since both are copied to the same file name.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const ProgramRun r = run(withFormPlugin(dir, "zentsim", form), {"-"}, "open\n");
        // Here the refusal is status 2, a scenario error, where zenthost ends with 1 for the same
        // plug-in.
        EXPECT_EQ(r.status, 2) << form << "\n" << r.err.toStdString();
        EXPECT_EQ(r.out.toStdString(),
                  "{\"ev\":\"error\",\"text\":\"line 1: cannot load zentform: " + pluginFolder(dir).toStdString() +
                      "/libzentform.so" + its + hostTakes + "\"}\n");
    }
}

// Short of descriptors the windowing libraries hung or aborted without a word: the host
// says so and exits before touching its files, and a soft limit below the hard one is
// raised instead.
TEST(DescriptorLimit, TooFewToGoOnIsSaidAndALowSoftLimitIsRaised)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString priv = dir.path() + "/priv";
    ASSERT_TRUE(QDir().mkdir(priv));
    ASSERT_TRUE(QFile::setPermissions(priv, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QFile settings(priv + "/Mcrolist.txt");
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    // A macro file with known content, so the folder is not empty and the refused run has
    // something it must leave alone.
    settings.write("F5 = Print\n");
    settings.close();
    QFile scenario(dir.path() + "/s.zs");
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
    // Opens the bar, sets the answer for the dialog to come, changes a button through it and
    // closes, so that the host has something to save.
    scenario.write("open\nanswer \"changed\"\nrclick ZENTRKEY16 shift\nclose\n");
    scenario.close();
    QProcessEnvironment env = noDisplay();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Bash sets the limit and then exec replaces it, so the host inherits the limit. The words
    // after the script arrive as $0, $1 and $2, which keeps the paths out of the shell's parsing.
    // timeout kills a host that hangs, and the status then fails the test.
    auto hostUnder = [&](const QString& ulimit) {
        return run("bash",
                   {"-c", ulimit + " && exec timeout -s KILL 60 \"$0\" --priv \"$1\" --scenario \"$2\"",
                    bin("zenthost"), priv, scenario.fileName()},
                   {}, env);
    };

    // The window host on a display of its own, where 12 to 18 hung it or aborted it.
    zent_test::OwnX x;
    if (x.display().empty())
        GTEST_SKIP() << "no Xvfb";
    QProcessEnvironment onX = noDisplay();
    onX.insert("DISPLAY", QString::fromStdString(x.display()));
    // Plain ulimit -n lowers the soft and the hard limit together, so the host has no room to
    // raise its own and must refuse.
    const ProgramRun refused = run(
        "bash", {"-c", "ulimit -n 16 && exec timeout -s KILL 20 \"$0\" --priv \"$1\"", bin("zenthost"), priv}, {}, onX);
    EXPECT_EQ(refused.status, 1) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.startsWith("zenthost: only 16 files may be open at once (ulimit -n)"))
        << refused.err.toStdString();
    // Hidden entries are listed too, so a lock or temporary file would also show. This check has
    // to come before the next run, which writes into the same folder.
    EXPECT_EQ(QDir(priv).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"Mcrolist.txt"})
        << "nothing written";

    // The soft limit goes down first, because a hard limit cannot be set below the soft one in
    // force. The host then starts with 20 and may raise itself up to 1024.
    const ProgramRun raised = hostUnder("ulimit -S -n 20 && ulimit -H -n 1024");
    EXPECT_EQ(raised.status, 0) << raised.err.toStdString();
    EXPECT_TRUE(raised.out.contains("\"ev\":\"write\"")) << raised.out.toStdString();
    // The saved file shows that the raised limit carried the host through the whole scenario, not
    // only past its start.
    EXPECT_TRUE(QFile::exists(priv + "/Zentrova.ini"));
}

}  // namespace

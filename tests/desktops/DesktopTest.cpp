// SPDX-License-Identifier: MIT
// Keys on the big Wayland desktops end to end, in headless sessions of their own (kde.sh:
// KWin with its RemoteDesktop portal; gnome.sh: mutter with GNOME's): the host on
// XWayland, a click on ZENTRKEY1 through XWayland, and a recording terminal, native or
// xterm, that writes exactly the bytes its keys made. Skipped with the reason where a
// session cannot start (its packages missing, no ordinary user).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/common/Watching.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zent_test::quote;
using zent_test::readFile;
using zent_test::run;
using zent_test::waitUntil;

// A text of letters, capitals, shifted symbols, Enter and Tab, with characters a US
// layout lacks; and what a terminal on a raw line (Enter as "\n") receives of it.
const std::string mixedKeys = "Zentrova 1+(ab)!@#$&*_{+}{^}{%}{~}~{TAB}é ß ñ Ж 中 end";
const std::string mixedExact = "Zentrova 1AB!@#$&*_+^%~\n\té ß ñ Ж 中 end";
const std::string mixedOnLayout = "Zentrova 1AB!@#$&*_+^%~\n\t     end";
const char* offLayoutNamed = "\"é\" \"ß\" \"ñ\" \"Ж\" \"中\" are not on the keyboard layout";

// A long text, the same every run, of letters, capitals, digits, punctuation (the
// notation's own characters among them), Enter and some characters a US layout lacks:
// its keys, and what a terminal on a raw line receives of them. XWayland's US map has
// "(" and ")" on keys of their own as well as over "9" and "0".
struct LongText {
    std::string keys, onLayout;
};

LongText longText(std::size_t length)
{
    const std::string plain =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 !@#$%^&*()_+-=[]{};:'\",./<>?|\\`~";
    const std::string notation = "+^%~(){}[]";
    const char* const off[] = {"é", "ß", "ñ", "Ж", "中"};
    LongText text;
    unsigned seed = 7;
    for (std::size_t i = 0; i < length; ++i) {
        seed = seed * 1103515245u + 12345u;
        const unsigned r = (seed >> 8) % 1000;
        if (r < 20) {
            text.keys += off[r % 5];
        } else if (r < 35) {
            text.keys += "~";
            text.onLayout += "\n";
        } else if (r < 75) {
            // Symbols a layout may keep on one key, on two levels, next to each other.
            text.keys += "9{(}0{)}";
            text.onLayout += "9(0)";
        } else {
            const char c = plain[r % plain.size()];
            text.keys += notation.find(c) == std::string::npos ? std::string(1, c) : "{" + std::string(1, c) + "}";
            text.onLayout += c;
        }
    }
    return text;
}

// One desktop's session, and what differs between desktops.
class OnDesktop : public testing::Test {
protected:
    static void startSession(const std::string& rigScript)
    {
        rig = rigScript;
        std::string tmpl = (fs::temp_directory_path() / "zent-desktop.XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            skipWhy = "no temporary folder";
            return;
        }
        dir = tmpl;
        ::chmod(dir.c_str(), 0755);
        auto [err, status] = run(rig + " start " + dir + " 2>&1");
        if (status != 0) {
            skipWhy = "no headless session here: " + err;
            return;
        }
        // The session's user reaches the programs and writes its files here.
        const std::string app = dir + "/app";
        for (const char* part : {"bin/zenthost", "bin/zent_portaltype", "lib/zentrova", "share/zentrova"}) {
            fs::create_directories(fs::path(app + "/" + part).parent_path());
            fs::copy(std::string(ZENT_BUILD_DIR) + "/" + part, app + "/" + part,
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        }
        // The probes too: the source tree may be where the session's user cannot read (/root).
        for (const char* probe : {ZENT_KDE_PROBE, ZENT_GNOME_PROBE})
            fs::copy_file(probe, probeCopy(probe));
        run("chmod -R a+rX " + app);
        fs::create_directories(files());
        fs::permissions(files(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
        run("chown --reference=" + dir + "/run " + files());
    }

    // Where the session's user runs the probe script `source` from.
    static std::string probeCopy(const char* source) { return dir + "/app/" + fs::path(source).filename().string(); }

    static void TearDownTestSuite()
    {
        if (dir.empty())
            return;
        run(rig + " stop " + dir);
        std::error_code ec;
        fs::remove_all(dir, ec);
        dir.clear();
        skipWhy.clear();
    }

    void SetUp() override
    {
        if (!skipWhy.empty())
            GTEST_SKIP() << skipWhy;
    }

    void TearDown() override
    {
        // (By the session's own pids: GNOME's session has a pid namespace of its own.)
        for (const std::string name : {"host", "program", "typer"}) {
            const std::string pid = readFile(files() + "/" + name + ".pid");
            if (!pid.empty())
                inSession("kill " + pid);
            fs::remove(files() + "/" + name + ".pid");
        }
        std::this_thread::sleep_for(300ms);
    }

    // The session user's own folder, where its programs write.
    static std::string files() { return dir + "/mine"; }

    static std::pair<std::string, int> inSession(const std::string& command)
    {
        return run(rig + " run " + dir + " sh -c " + quote(command) + " 2>&1");
    }

    // `command` in the session, in the background, its pid in files/NAME.pid.
    static void startInSession(const std::string& name, const std::string& command)
    {
        const std::string f = files() + "/" + name;
        inSession("setsid sh -c " + quote("echo $$ > " + f + ".pid; exec " + command) + " > " + f +
                  ".log 2>&1 < /dev/null &");
    }

    // The host on XWayland with ZENTRKEY1 holding `keys`, once its bar shows.
    void startHost(const std::string& keys, const std::string& environment = "")
    {
        static int hosts = 0;
        const std::string priv = files() + "/priv" + std::to_string(++hosts);
        std::string ini = "ZENTRKEY1|M|" + keys + "|||\n";
        for (int i = 2; i <= 16; ++i)
            ini += "ZENTRKEY" + std::to_string(i) + "|N||||\n";
        ini += "RECORDER|Recorder.exe|%FO^{DELETE}PDOXWIN.REC~";
        std::ofstream(dir + "/ini") << ini;
        run("chmod a+r " + dir + "/ini");
        ASSERT_EQ(inSession("mkdir -m 700 " + priv + " && cp " + dir + "/ini " + priv + "/Zentrova.ini && touch " +
                            priv + "/Mcrolist.txt")
                      .second,
                  0);
        startInSession("host",
                       "env -u QT_QPA_PLATFORM " + environment + " " + dir + "/app/bin/zenthost --priv " + priv);
        ASSERT_TRUE(waitUntil([&] { return barGeometry().find("X=") != std::string::npos; }))
            << "the bar did not open on XWayland:\n"
            << hostLog();
        std::this_thread::sleep_for(1s);  // the host window maps after the bar
    }

    static std::string hostLog() { return readFile(files() + "/host.log"); }

    static std::string barGeometry()
    {
        return inSession("xdotool search --onlyvisible --name '^Zentrova$' getwindowgeometry --shell").first;
    }

    // A click in the middle of ZENTRKEY1 through XWayland, which moves no focus.
    static void clickKey1()
    {
        const std::string g = barGeometry();
        auto field = [&](const char* name) {
            const auto at = g.find(std::string("\n") + name + "=");
            return at == std::string::npos ? -1 : std::stoi(g.substr(at + std::strlen(name) + 2));
        };
        const int x = field("X") + (150 + 195) / 15, y = field("Y") + (45 + 187) / 15;
        auto [log, status] = inSession("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
        EXPECT_EQ(status, 0) << log;
    }

    // The bytes a recording program wrote once `size` are in (or at the deadline), and a
    // moment more for any that come too many.
    static std::string received(const std::string& file, std::size_t size)
    {
        waitUntil([&] { return readFile(file).size() >= size; }, 20s);
        std::this_thread::sleep_for(500ms);
        return readFile(file);
    }

    // A shell on a raw line that writes what it receives to `file`.
    static std::string recorder(const std::string& file)
    {
        return "sh -c " + quote("stty -icanon -echo -isig; echo > " + file + ".ready; exec cat > " + file);
    }

    // zent_portaltype typing `keys` through the portal, as the host does, with a portal
    // session of its own.
    static void startTyper(const std::string& keys)
    {
        static int texts = 0;
        const std::string file = dir + "/keys" + std::to_string(++texts);
        std::ofstream(file) << keys;
        run("chmod a+r " + file);
        startInSession("typer", dir + "/app/bin/zent_portaltype " + file);
    }

    static std::string typerLog() { return readFile(files() + "/typer.log"); }

    // xterm recording into `file`, once it has the focus (a new X window takes it).
    static testing::AssertionResult startXterm(const std::string& file)
    {
        startInSession("program", "xterm -e " + recorder(file));
        const bool up = waitUntil([&] {
            const std::string pid = readFile(files() + "/program.pid");
            return fs::exists(file + ".ready") && !pid.empty() &&
                   inSession("xdotool getactivewindow getwindowpid").first.find(pid) != std::string::npos;
        });
        if (!up)
            return testing::AssertionFailure()
                   << "xterm did not come up with the focus: " << readFile(files() + "/program.log");
        return testing::AssertionSuccess();
    }

    static inline std::string rig, dir, skipWhy;
};

class Kde : public OnDesktop {
protected:
    static void SetUpTestSuite() { startSession(ZENT_KDE_RIG); }

    // Konsole recording into `file`, made the active window by a KWin script.
    static testing::AssertionResult startKonsole(const std::string& file)
    {
        startInSession("program", "konsole --nofork -e " + recorder(file));
        if (!waitUntil([&] { return fs::exists(file + ".ready"); }))
            return testing::AssertionFailure() << "Konsole did not start: " << readFile(files() + "/program.log");
        const std::string pid = readFile(files() + "/program.pid");
        auto [log, status] = inSession("python3 " + probeCopy(ZENT_KDE_PROBE) + " activate " + pid);
        // With a native window active KWin names no X window active.
        if (status != 0 || !waitUntil([] {
                return inSession("xprop -root _NET_ACTIVE_WINDOW").first.find("# 0x0") != std::string::npos;
            }))
            return testing::AssertionFailure() << "Konsole did not take the focus: " << log;
        return testing::AssertionSuccess();
    }
};

// Twice: the second click shows that nothing stayed down after the first (a Shift left
// down would type "ZENTROVA" and "END").
TEST_F(Kde, AClickTypesIntoKonsoleExactlyNamesWhatTheLayoutLacksAndLeavesNothingDown)
{
    ASSERT_NO_FATAL_FAILURE(startHost(mixedKeys));
    const std::string out = files() + "/konsole";
    ASSERT_TRUE(startKonsole(out));
    clickKey1();
    EXPECT_EQ(received(out, mixedOnLayout.size()), mixedOnLayout) << hostLog();
    EXPECT_NE(hostLog().find(offLayoutNamed), std::string::npos) << hostLog();
    clickKey1();
    EXPECT_EQ(received(out, 2 * mixedOnLayout.size()), mixedOnLayout + mixedOnLayout) << hostLog();
}

// The portal's calls overlap where their order cannot change the text: a long text with
// every kind of key arrives exact, twice (nothing stays down).
TEST_F(Kde, ALongMixedTextArrivesInKonsoleExactAndInOrder)
{
    const LongText text = longText(2500);
    const std::string out = files() + "/konsole-long";
    ASSERT_TRUE(startKonsole(out));
    for (int round = 1; round <= 2; ++round) {
        startTyper(text.keys);
        std::string want;
        for (int i = 0; i < round; ++i)
            want += text.onLayout;
        EXPECT_EQ(received(out, want.size()), want) << typerLog();
        EXPECT_TRUE(waitUntil([] { return typerLog().find("not on the keyboard layout") != std::string::npos; }))
            << typerLog();
    }
}

// An X program gets its keys through X Test on XWayland, off-layout characters included.
TEST_F(Kde, AClickTypesIntoXtermExactly)
{
    ASSERT_NO_FATAL_FAILURE(startHost(mixedKeys));
    const std::string out = files() + "/xterm";
    ASSERT_TRUE(startXterm(out));
    clickKey1();
    EXPECT_EQ(received(out, mixedExact.size()), mixedExact) << hostLog();
}

class Gnome : public OnDesktop {
protected:
    static void SetUpTestSuite() { startSession(ZENT_GNOME_RIG); }

    // foot recording into `file`; a new window takes the focus as it maps (with no X
    // window ever active, mutter names none).
    static testing::AssertionResult startFoot(const std::string& file)
    {
        startInSession("program", "foot " + recorder(file));
        if (!waitUntil([&] { return fs::exists(file + ".ready"); }))
            return testing::AssertionFailure() << "foot did not start: " << readFile(files() + "/program.log");
        if (!waitUntil([] {
                const std::string active = inSession("xprop -root _NET_ACTIVE_WINDOW").first;
                return active.find("# 0x0") != std::string::npos || active.find("not found") != std::string::npos;
            }))
            return testing::AssertionFailure() << "foot did not take the focus";
        return testing::AssertionSuccess();
    }

    // The desktop's question whether the host may type, answered as a user would (over
    // the accessibility bus): "allow" or "cancel".
    static testing::AssertionResult answer(const std::string& how)
    {
        auto [log, status] = inSession("python3 " + probeCopy(ZENT_GNOME_PROBE) + " answer " + how + " --timeout 20");
        if (status != 0)
            return testing::AssertionFailure() << "the question was not answered: " << log << "\nhost log:\n"
                                               << hostLog();
        return testing::AssertionSuccess();
    }

    static bool questionOpen()
    {
        return inSession("python3 " + probeCopy(ZENT_GNOME_PROBE) + " dialogs").first.find("Remote desktop") !=
               std::string::npos;
    }

    static bool hostSaid(const std::string& what)
    {
        return waitUntil([&] { return hostLog().find(what) != std::string::npos; }, 10s);
    }
};

// GNOME asks at the first keys of every host; once allowed, the session is kept.
TEST_F(Gnome, AClickAsksThenTypesIntoFootExactlyNamesWhatTheLayoutLacksAndLeavesNothingDown)
{
    ASSERT_NO_FATAL_FAILURE(startHost(mixedKeys));
    const std::string out = files() + "/foot";
    ASSERT_TRUE(startFoot(out));
    clickKey1();
    ASSERT_TRUE(answer("allow"));
    EXPECT_EQ(received(out, mixedOnLayout.size()), mixedOnLayout) << hostLog();
    EXPECT_NE(hostLog().find(offLayoutNamed), std::string::npos) << hostLog();
    clickKey1();
    EXPECT_FALSE(questionOpen()) << "asked again";
    EXPECT_EQ(received(out, 2 * mixedOnLayout.size()), mixedOnLayout + mixedOnLayout) << hostLog();
}

TEST_F(Gnome, ALongMixedTextArrivesInFootExactAndInOrder)
{
    const LongText text = longText(2500);
    const std::string out = files() + "/foot-long";
    ASSERT_TRUE(startFoot(out));
    for (int round = 1; round <= 2; ++round) {
        startTyper(text.keys);
        ASSERT_TRUE(answer("allow"));
        std::string want;
        for (int i = 0; i < round; ++i)
            want += text.onLayout;
        EXPECT_EQ(received(out, want.size()), want) << typerLog();
        EXPECT_TRUE(waitUntil([] { return typerLog().find("not on the keyboard layout") != std::string::npos; }))
            << typerLog();
    }
}

TEST_F(Gnome, AClickTypesIntoXtermExactly)
{
    ASSERT_NO_FATAL_FAILURE(startHost(mixedKeys));
    const std::string out = files() + "/xterm";
    ASSERT_TRUE(startXterm(out));
    clickKey1();
    EXPECT_EQ(received(out, mixedExact.size()), mixedExact) << hostLog();
}

// A question cancelled, or left unanswered until the host withdraws it, says why, and
// the next click asks again and types.
struct Unanswered {
    friend void PrintTo(const Unanswered& c, std::ostream* os) { *os << c.name; }
    const char* name;
    bool cancel;  // else left to time out
};

class GnomeQuestion : public Gnome, public testing::WithParamInterface<Unanswered> {};

TEST_P(GnomeQuestion, LeavesAReasonAndTheNextClickAsksAgainAndTypes)
{
    ASSERT_NO_FATAL_FAILURE(startHost("abc", "ZENTHOST_PORTAL_WAIT=4000"));
    const std::string out = files() + "/foot-" + GetParam().name;
    ASSERT_TRUE(startFoot(out));
    clickKey1();
    if (GetParam().cancel) {
        ASSERT_TRUE(answer("cancel"));
        EXPECT_TRUE(hostSaid("question was cancelled")) << hostLog();
    } else {
        EXPECT_TRUE(hostSaid("nobody answered the desktop's question")) << hostLog();
        EXPECT_TRUE(waitUntil([] { return !questionOpen(); }, 5s)) << "the question stayed open";
    }
    clickKey1();
    ASSERT_TRUE(answer("allow"));
    EXPECT_EQ(received(out, 3), "abc") << hostLog();
}

INSTANTIATE_TEST_SUITE_P(Gnome, GnomeQuestion,
                         testing::Values(Unanswered{"Cancelled", true}, Unanswered{"TimedOut", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// SPDX-License-Identifier: MIT
// Keys on Wayland end to end, in the headless sway session of rig.sh: foot runs
// `cat` on a raw terminal, so the file it writes holds exactly the bytes its keys
// made, and the focus is read from sway. Skipped with the reason where the session
// cannot start (sway and its companions missing, or no ordinary user to run it).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/common/Watching.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zent_test::quote;
using zent_test::readFile;
using zent_test::run;
using zent_test::waitUntil;

class Sway : public testing::Test {
protected:
    static void SetUpTestSuite() { startRig("us"); }

    // The session with the seat's keyboard on `layout`.
    static void startRig(const std::string& layout)
    {
        std::string tmpl = (fs::temp_directory_path() / "zent-wayland.XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            skipWhy = "no temporary folder";
            return;
        }
        dir = tmpl;
        ::chmod(dir.c_str(), 0755);
        auto [err, status] = run(std::string(ZENT_RIG) + " start " + dir + " " + layout + " 2>&1");
        if (status != 0) {
            skipWhy = "no headless sway session here: " + err;
            return;
        }
        // The session's user reaches the programs here.
        fs::create_directories(dir + "/bin");
        fs::copy_file(ZENT_WLTYPE, dir + "/bin/zent_wltype");
        fs::copy_file(ZENT_WLHOLD, dir + "/bin/zent_wlhold");
        fs::copy_file(ZENT_KEYCLIENT, dir + "/bin/zent_keyclient");
        fs::copy_file(ZENT_GTK_TEXT, dir + "/bin/gtk_text.py");
        // withpid FILE CMD...: runs CMD with its pid in FILE (sway's commands take "$" as
        // their own variables).
        std::ofstream(dir + "/bin/withpid") << "#!/bin/sh\necho $$ > \"$1\"; shift; exec \"$@\"\n";
        fs::permissions(dir + "/bin/withpid", fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
        fs::permissions(dir + "/bin", fs::perms::all, fs::perm_options::add);
    }

    static void TearDownTestSuite()
    {
        if (dir.empty())
            return;
        run(std::string(ZENT_RIG) + " stop " + dir);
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

    // Each test's windows and host go with it, so that the next one's foot is the one
    // focused and its bar the only one.
    void TearDown() override
    {
        if (!skipWhy.empty())
            return;
        inSession(
            "swaymsg '[app_id=foot] kill'; swaymsg '[class=zenthost] kill'; "
            "swaymsg '[title=\"Zentrova key client\"] kill'");
        EXPECT_TRUE(
            waitUntil([] { return inSession("swaymsg -t get_tree").first.find("\"pid\"") == std::string::npos; }, 5s))
            << "windows stayed after the test:\n"
            << inSession("swaymsg -t get_tree").first;
        const std::string hostPid = dir + "/files/host.pid", pid = readFile(hostPid);
        if (pid.empty())
            return;
        const bool ended = waitUntil([&] { return ::kill(std::stoi(pid), 0) != 0; }, 10s);
        if (!ended)
            ::kill(std::stoi(pid), SIGKILL);
        EXPECT_TRUE(ended) << "the host did not end with its window closed:\n" << readFile(dir + "/files/host.log");
        fs::remove(hostPid);
    }

    static std::pair<std::string, int> inSession(const std::string& command)
    {
        return run(std::string(ZENT_RIG) + " run " + dir + " sh -c " + quote(command) + " 2>&1");
    }

    // foot with `cat` on a raw terminal writing to `file`, once it has the focus.
    void startFoot(const std::string& file)
    {
        const std::string ready = file + ".ready";
        inSession("swaymsg exec " +
                  quote("foot sh -c " + quote("stty raw -echo; echo > " + ready + "; exec cat > " + file)));
        ASSERT_TRUE(waitUntil([&] { return fs::exists(ready) && focusedApp() == "foot"; }))
            << "foot did not come up with the focus (" << (fs::exists(ready) ? "it runs" : "it never ran `cat`") << ")"
            << whatSwaySays();
    }

    // An X program under XWayland that writes a line for each key it receives, once it
    // has the focus (see tests/keys/KeyClient.cpp).
    void startKeyClient(const std::string& file)
    {
        inSession("swaymsg exec " + quote(dir + "/bin/zent_keyclient --take-focus --out " + file));
        ASSERT_TRUE(waitUntil([&] {
            // Its last word on the focus is that it has it, and sway agrees.
            const std::string lines = "\n" + readFile(file);
            const auto focus = lines.rfind("\nfocus\n"), blur = lines.rfind("\nblur\n");
            return focus != std::string::npos && (blur == std::string::npos || focus > blur) &&
                   focusedNode().find("\"Zentrova key client\"") != std::string::npos;
        })) << "the X key client did not come up with the focus: "
            << readFile(file) << whatSwaySays();
    }

    // sway's description of the window with the keyboard focus.
    static std::string focusedNode()
    {
        const std::string tree = inSession("swaymsg -t get_tree").first;
        const auto at = tree.find("\"focused\": true");
        if (at == std::string::npos)
            return "";
        const auto end = tree.find("\"focused\"", at + 1);
        return tree.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }

    // For a failure's message: the window sway has focused, and the end of sway's log
    // (where the programs it started say why they did not come up).
    static std::string whatSwaySays()
    {
        const std::string log = readFile(dir + "/sway.log");
        return "\nsway's focus: " + focusedNode().substr(0, 1500) + "\nsway's log ends:\n" +
               log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    }

    // The app_id (or X class) of the window sway gives the keyboard focus.
    static std::string focusedApp()
    {
        const std::string node = focusedNode();
        for (const char* key : {"\"app_id\": \"", "\"class\": \""}) {
            const auto k = node.find(key);
            if (k != std::string::npos) {
                const auto from = k + std::strlen(key);
                return node.substr(from, node.find('"', from) - from);
            }
        }
        return "";
    }

    // The host on XWayland with ZENTRKEY1 holding `command` (code "|" text), once its bar shows.
    void startHost(const std::string& command, const std::string& environment = "")
    {
        inSession("swaymsg exec " + quote(hostCommand(command, environment)));
        ASSERT_TRUE(waitUntil([&] { return barGeometry().find("X=") != std::string::npos; }))
            << "the bar did not open on XWayland:\n"
            << readFile(dir + "/files/host.log");
        // The host's own window shows a moment after the bar, and sway focuses it as it
        // maps: the user's program must come after it, or the host's window takes its focus.
        ASSERT_TRUE(waitUntil([&] { return inSession("swaymsg -q '[class=zenthost] nop'").second == 0; }))
            << "sway never showed the host's window:\n"
            << readFile(dir + "/files/host.log") << whatSwaySays();
    }

    // The command that starts the host with ZENTRKEY1 holding `command`, its pid in
    // files/host.pid and its output in files/host.log.
    static std::string hostCommand(const std::string& command, const std::string& environment)
    {
        return hostCommand(std::vector<std::string>{command}, environment);
    }

    // The same with ZENTRKEY1 and on holding `keys` (the others none), and the Recorder
    // starting `recorder`.
    static std::string hostCommand(const std::vector<std::string>& keys, const std::string& environment,
                                   const std::string& recorder = "Recorder.exe|%FO^{DELETE}PDOXWIN.REC~")
    {
        const std::string app = dir + "/app", priv = dir + "/priv";
        for (const char* part : {"bin/zenthost", "lib/zentrova", "share/zentrova"}) {
            fs::create_directories(fs::path(app + "/" + part).parent_path());
            fs::copy(
                std::string(ZENT_BUILD_DIR) + "/" + part, app + "/" + part,
                fs::copy_options::recursive | fs::copy_options::copy_symlinks | fs::copy_options::overwrite_existing);
        }
        run("chmod -R a+rX " + app);
        // The private folder is the session user's own, as the host wants it.
        const std::string stage = dir + "/files/stage";
        fs::create_directories(stage);
        std::string ini;
        for (std::size_t i = 0; i < 16; ++i)
            ini += "ZENTRKEY" + std::to_string(i + 1) + "|" + (i < keys.size() ? keys[i] : std::string("N|")) + "|||\n";
        std::ofstream(stage + "/Zentrova.ini") << ini << "RECORDER|" << recorder;
        EXPECT_TRUE(std::ofstream(stage + "/Mcrolist.txt"));
        run("chmod -R a+rX " + stage);
        fs::create_directories(priv);
        fs::permissions(priv, fs::perms::owner_all);
        if (::geteuid() == 0) {
            EXPECT_EQ(run("chown zent_wayland " + priv).second, 0);
        }
        EXPECT_EQ(inSession("cp " + stage + "/* " + priv).second, 0);
        return dir + "/bin/withpid " + dir + "/files/host.pid env " + environment + " " + app +
               "/bin/zenthost --priv " + priv + " > " + dir + "/files/host.log 2>&1";
    }

    static std::string barGeometry()
    {
        return inSession("xdotool search --onlyvisible --name '^Zentrova$' getwindowgeometry --shell").first;
    }

    // Where the bar is once it stands still: sway tiles the host window anew as the user's
    // program opens beside it, and the bar follows the host window a moment later.
    struct Bar {
        int key1x, key1y;  // the middle of ZENTRKEY1 on the screen
        int x, y;          // its top left corner, where no object is
    };
    static Bar whereTheBarIs()
    {
        std::string geometry = barGeometry();
        waitUntil([&] {
            std::this_thread::sleep_for(200ms);
            return std::exchange(geometry, barGeometry()) == geometry;
        });
        auto field = [&](const char* name) {
            const auto at = geometry.find(std::string("\n") + name + "=");
            return at == std::string::npos ? -1 : std::stoi(geometry.substr(at + std::strlen(name) + 2));
        };
        // Twips / 15 = pixels.
        return {field("X") + (150 + 195) / 15, field("Y") + (45 + 187) / 15, field("X"), field("Y")};
    }

    // In a binary PPM picture that shows the host window (a run of its teal), the top
    // left corner of the bar over it: the first row with a run of the bar's grey, from the
    // row's first grey pixel. A run is 100 pixels wide.
    static std::optional<std::pair<int, int>> barOnHost(const std::string& ppm)
    {
        std::istringstream in(ppm);
        std::string magic;
        int w = 0, h = 0, max = 0;
        if (!(in >> magic >> w >> h >> max) || magic != "P6" || max != 255)
            return std::nullopt;
        in.get();
        const std::string pixels(std::istreambuf_iterator<char>(in), {});
        if (pixels.size() < static_cast<std::size_t>(w) * h * 3)
            return std::nullopt;
        auto is = [&](int x, int y, const char* rgb) {
            return pixels.compare((static_cast<std::size_t>(y) * w + x) * 3, 3, rgb, 3) == 0;
        };
        auto firstRun = [&](const char* rgb) -> std::optional<std::pair<int, int>> {
            for (int y = 0; y < h; ++y)
                for (int x = 0, run = 0; x < w; ++x)
                    if ((run = is(x, y, rgb) ? run + 1 : 0) == 100) {
                        int left = 0;
                        while (!is(left, y, rgb))
                            ++left;
                        return std::pair(left, y);
                    }
            return std::nullopt;
        };
        const char teal[] = {0, '\x80', '\x80'}, grey[] = {'\xc0', '\xc0', '\xc0'};
        return firstRun(teal) ? firstRun(grey) : std::nullopt;
    }

    static void click(int x, int y)
    {
        auto [log, status] = inSession("swaymsg seat seat0 cursor set " + std::to_string(x) + " " + std::to_string(y) +
                                       " && swaymsg seat seat0 cursor press button1 && swaymsg seat seat0 cursor "
                                       "release button1");
        EXPECT_EQ(status, 0) << log;
    }

    // `keys` typed on the seat's own keyboard (wayvnc's), each held `holdMs`; true once
    // they are sent, else a failure says why.
    static testing::AssertionResult typeOnTheSeat(const std::string& keys, int holdMs = 0)
    {
        auto [log, status] = run("python3 " + std::string(ZENT_VNC_KEYS) + " " + dir + "/run/vnc.sock " + quote(keys) +
                                 " " + (holdMs ? std::to_string(holdMs) : "") + " 2>&1");
        if (status != 0)
            return testing::AssertionFailure() << "the seat's keyboard did not type " << keys << ": " << log;
        return testing::AssertionSuccess();
    }

    // The text the X key client received: the characters of its key presses, in order.
    static std::string keyClientText(const std::string& file)
    {
        std::string text;
        std::istringstream lines(readFile(file));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string what, keysym, mods, hex;
            if (!(words >> what >> keysym >> mods >> hex) || what != "press" || hex == "-")
                continue;
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        }
        return text;
    }

    // What `file` holds once `size` bytes are in, or at the deadline. A loaded machine's
    // foot takes its time over thousands of keys and glyphs, so the deadline is generous;
    // a moment more shows any key that comes too many.
    static std::string typedInto(const std::string& file, std::size_t size)
    {
        waitUntil([&] { return readFile(file).size() >= size; }, 60s);
        std::this_thread::sleep_for(200ms);
        return readFile(file);
    }

    static inline std::string dir, skipWhy;
};

// (No "|": the settings file keeps a command between "|" separators.)
// Keys as foot writes them to a raw terminal: Enter a carriage return, Backspace DEL,
// F5 its escape sequence, Ctrl+C ETX, Alt+f ESC f.
struct Typed {
    const char* name;
    const char* keys;
    const char* bytes;
};

const Typed mixed{"Mixed", "Zentrova 1+(ab)!@#$&*_{+}{^}{%}{~}~{TAB}é ß € ñ Ж 中 ж{F5}x{BACKSPACE}^c%f",
                  "Zentrova 1AB!@#$&*_+^%~\r\té ß € ñ Ж 中 ж\x1b[15~x\x7f\x03\x1b"
                  "f"};

TEST_F(Sway, TheVirtualKeyboardTypesExactTextIntoFootWhichKeepsTheFocus)
{
    const std::string out = dir + "/files/exact";
    ASSERT_NO_FATAL_FAILURE(startFoot(out));
    auto [log, status] = inSession(dir + "/bin/zent_wltype " + quote(mixed.keys));
    ASSERT_EQ(status, 0) << log;
    EXPECT_EQ(typedInto(out, std::strlen(mixed.bytes)), mixed.bytes);
    EXPECT_EQ(focusedApp(), "foot");
}

TEST_F(Sway, ALongTextOverSeveralKeymapsArrivesWholeAndInOrder)
{
    // 600 symbols do not fit one keymap of 255 key codes; 3,000 strokes outrun the burst.
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        const char32_t c = 0x4E00 + static_cast<char32_t>(i * 7 % 600);
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
        if (i % 97 == 0)
            text += "Az";
    }
    const std::string out = dir + "/files/long";
    ASSERT_NO_FATAL_FAILURE(startFoot(out));
    auto [log, status] = inSession(dir + "/bin/zent_wltype " + quote(text));
    ASSERT_EQ(status, 0) << log;
    const std::string got = typedInto(out, text.size());
    const auto differ = std::mismatch(got.begin(), got.end(), text.begin(), text.end());
    EXPECT_TRUE(got == text) << got.size() << " of " << text.size() << " bytes, the first difference at byte "
                             << (differ.first - got.begin()) << "; the focus is on \"" << focusedApp() << "\"";
}

// Editing keys work in GTK 3 by key bindings, looked up by key code in the keymap GTK
// holds when it gets to the key: once the typing is done that may be the seat's own
// again (a Backspace after Enter still deletes the line break), and GTK finds nothing on
// a keymap's highest key code (a Backspace, Left or Delete there was lost). Each text is
// typed with a keymap of its own, into one text view.
TEST_F(Sway, EditingKeysReachAGtkProgram)
{
    const std::string out = dir + "/files/gtk";
    inSession("swaymsg exec " + quote("GDK_BACKEND=wayland /usr/bin/python3 " + dir + "/bin/gtk_text.py " + out));
    if (!waitUntil([&] { return fs::exists(out + ".ready"); }))
        GTEST_SKIP() << "no GTK 3 window came up (python3-gi and gir1.2-gtk-3.0 are needed)" << whatSwaySays();
    const struct {
        const char* keys;
        const char* after;  // the whole text, as Python writes it
    } steps[] = {
        {"Zen~{BACKSPACE}z", "'Zenz'"},
        {"ab{BACKSPACE}", "'Zenza'"},
        {"{LEFT}{BACKSPACE}c", "'Zenca'"},
        {"{LEFT}{DEL}x", "'Zenxa'"},
    };
    for (const auto& step : steps) {
        auto [log, status] = inSession(dir + "/bin/zent_wltype " + quote(step.keys));
        EXPECT_EQ(status, 0) << log;
        waitUntil([&] { return readFile(out) == step.after; });
        std::this_thread::sleep_for(300ms);
        ASSERT_EQ(readFile(out), step.after) << "after " << step.keys;
    }
    inSession("swaymsg '[title=\"Zentrova GTK text\"] kill'");
}

// The bar's own windows on XWayland, clicked through sway's seat: the click types into
// foot, which keeps the keyboard focus all along.
TEST_F(Sway, AClickOnAZentroKeyTypesIntoFootWhichKeepsTheFocus)
{
    ASSERT_NO_FATAL_FAILURE(startHost(std::string("M|") + mixed.keys));
    const std::string out = dir + "/files/clicked";
    ASSERT_NO_FATAL_FAILURE(startFoot(out));
    const Bar bar = whereTheBarIs();
    click(bar.key1x, bar.key1y);
    EXPECT_EQ(focusedApp(), "foot") << "the click took the focus";
    EXPECT_EQ(typedInto(out, std::strlen(mixed.bytes)), mixed.bytes) << "host log:\n"
                                                                     << readFile(dir + "/files/host.log");
    EXPECT_EQ(focusedApp(), "foot");
}

// The same click with an X program focused under XWayland: it reads XWayland's keymap,
// not the virtual keyboard's, so its keys go through X Test on XWayland and come exact.
TEST_F(Sway, AClickOnAZentroKeyTypesIntoAnXProgramExactly)
{
    const char* keys = "Zentrova 1+(ab)!@#$&*_{+}{^}{%}{~} é ß € ñ Ж 中 ж";
    const std::string text = "Zentrova 1AB!@#$&*_+^%~ é ß € ñ Ж 中 ж";
    ASSERT_NO_FATAL_FAILURE(startHost(std::string("M|") + keys));
    const std::string out = dir + "/files/xclient-typed";
    ASSERT_NO_FATAL_FAILURE(startKeyClient(out));
    const Bar bar = whereTheBarIs();
    click(bar.key1x, bar.key1y);
    waitUntil([&] { return keyClientText(out).size() >= text.size(); });
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(keyClientText(out), text) << "host log:\n"
                                        << readFile(dir + "/files/host.log") << "client:\n"
                                        << readFile(out);
}

// The session on other layouts than the seat's US one.
template <class Layout>
class SwayOn : public Sway {
public:
    static void SetUpTestSuite() { startRig(Layout::name); }
};
struct German {
    static constexpr const char* name = "de";
};
struct French {
    static constexpr const char* name = "fr";
};
struct LayoutName {
    template <class Layout>
    static std::string GetName(int)
    {
        return Layout::name;
    }
};
using Layouts = testing::Types<German, French>;
TYPED_TEST_SUITE(SwayOn, Layouts, LayoutName);

// XWayland gives each keyboard device its own map: after a key of the seat's own keyboard
// the core keyboard holds the seat's layout, while X Test keys are read in the X Test
// device's map. The click that follows the user's key is exact all the same.
TYPED_TEST(SwayOn, AClickAfterTheUsersOwnKeyTypesIntoAnXProgramExactly)
{
    const char* keys = "zy@#€ß Zentrova 1+(ab)!$&*_{+}{^}{%}{~} é ñ Ж 中";
    const std::string text = "zy@#€ß Zentrova 1AB!$&*_+^%~ é ñ Ж 中";
    ASSERT_NO_FATAL_FAILURE(this->startHost(std::string("M|") + keys));
    const std::string out = TestFixture::dir + "/files/xclient-" + TypeParam::name;
    ASSERT_NO_FATAL_FAILURE(this->startKeyClient(out));
    ASSERT_TRUE(TestFixture::typeOnTheSeat("q"));
    ASSERT_TRUE(waitUntil([&] { return TestFixture::keyClientText(out) == "q"; })) << "the user's key did not arrive:\n"
                                                                                   << readFile(out);
    const auto bar = TestFixture::whereTheBarIs();
    TestFixture::click(bar.key1x, bar.key1y);
    waitUntil([&] { return TestFixture::keyClientText(out).size() >= text.size() + 1; });
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(TestFixture::keyClientText(out), "q" + text)
        << "host log:\n"
        << readFile(TestFixture::dir + "/files/host.log") << "client:\n"
        << readFile(out);
}

// sway tiles the host window beside the user's program: on the right half, the bar
// would run off the output from the host window's corner. It is moved back onto the
// output whole, so that every button can be reached.
TEST_F(Sway, TheWholeBarStaysOnTheOutputWhenTheHostWindowIsTiledToTheRight)
{
    ASSERT_NO_FATAL_FAILURE(startFoot(dir + "/files/beside"));
    ASSERT_NO_FATAL_FAILURE(startHost("M|x"));
    const std::string host =
        inSession("xdotool search --onlyvisible --name '^Zentrova host$' getwindowgeometry --shell").first;
    ASSERT_TRUE(waitUntil([&] {
        const std::string g =
            inSession("xdotool search --onlyvisible --name '^Zentrova host$' getwindowgeometry --shell").first;
        return g.find("\nX=0\n") == std::string::npos && g.find("X=") != std::string::npos;
    })) << "sway did not tile the host window to the right: "
        << host;
    const Bar bar = whereTheBarIs();
    EXPECT_EQ(bar.x, 0) << "the bar (1024 pixels wide) runs off the 1024-pixel output:\n" << barGeometry();
}

// An X program that hands over to its running instance: the keys go to the X window that
// shows with the startup id the program was given, not to the foot the user was in.
TEST_F(Sway, KeysGoToTheRunningXInstanceTheStartedProgramHandedOverTo)
{
    const std::string instance = dir + "/files/instance", user = dir + "/files/handing-user",
                      script = dir + "/files/hand-over.sh";
    std::ofstream(script) << "#!/bin/sh\nsleep 0.5\nw=$(xdotool search --name '^Zentrova key client$' | head -1)\n"
                          << "xprop -id \"$w\" -f _NET_STARTUP_ID 8u -set _NET_STARTUP_ID \"$DESKTOP_STARTUP_ID\"\n"
                          << "exec swaymsg '[title=\"Zentrova key client\"] focus'\n";
    fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    ASSERT_NO_FATAL_FAILURE(startHost("S|" + script + "]Handed"));
    ASSERT_NO_FATAL_FAILURE(startKeyClient(instance));
    ASSERT_NO_FATAL_FAILURE(startFoot(user));
    const Bar bar = whereTheBarIs();
    click(bar.key1x, bar.key1y);
    waitUntil([&] { return keyClientText(instance).size() >= 6; });
    EXPECT_EQ(keyClientText(instance), "Handed") << "host log:\n"
                                                 << readFile(dir + "/files/host.log") << whatSwaySays();
    EXPECT_EQ(readFile(user), "") << "keys went into the window the user was in";
}

// A typing tool's keymap of three letters and no modifier reaches XWayland's core
// keyboard: X Test keys are read in the X Test device's own map all the same, so the
// host lives and the text arrives exact.
TEST_F(Sway, AClickIntoAnXProgramAfterAKeymapWithoutModifiersTypesExactly)
{
    // (The typing tool's own key comes first.)
    const std::string text = "aZentrova 1AB!@# é";
    ASSERT_NO_FATAL_FAILURE(startHost("M|Zentrova 1+(ab)!@# é"));
    const std::string out = dir + "/files/after-bare";
    ASSERT_NO_FATAL_FAILURE(startKeyClient(out));
    auto [typed, status] = inSession(dir + "/bin/zent_wlhold --bare");
    ASSERT_EQ(status, 0) << typed;
    ASSERT_TRUE(waitUntil([] { return inSession("xmodmap -pm").first.find("Shift_L") == std::string::npos; }, 5s))
        << "XWayland kept its modifiers:\n"
        << inSession("xmodmap -pm").first;
    const Bar bar = whereTheBarIs();
    click(bar.key1x, bar.key1y);
    const std::string log = dir + "/files/host.log";
    waitUntil([&] { return keyClientText(out).size() >= text.size(); });
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(keyClientText(out), text) << "host log:\n" << readFile(log) << "client:\n" << readFile(out);
    const std::string pid = readFile(dir + "/files/host.pid");
    EXPECT_EQ(::kill(std::stoi(pid), 0), 0) << "the host died:\n" << readFile(log);
}

// A button that starts a native Wayland program and then types: the keys wait for the
// program's window to take the focus, and go there, never into the foot the user was in.
// sway gives no X window the keyboard that asks for it (focus_on_window_activation
// urgent): the keyboard path ends at once and the host says so, rather than showing a
// mark that keys never reach.
TEST_F(Sway, TheKeyboardPathSwayRefusesEndsAndIsSaidInTheHostWindow)
{
    startHost("M|abc");
    const std::string file = dir + "/files/refused.out";
    startFoot(file);
    auto [log, status] = inSession(dir + "/app/bin/zenthost --priv " + dir + "/priv --focus-bar");
    ASSERT_EQ(status, 0) << log;
    EXPECT_TRUE(waitUntil([&] {
        return readFile(dir + "/files/host.log").find("Keys cannot reach the bar") != std::string::npos;
    })) << readFile(dir + "/files/host.log");
    EXPECT_EQ(focusedApp(), "foot");
}

TEST_F(Sway, KeysAfterAProgramStartGoToItsNewWindow)
{
    const std::string user = dir + "/files/user", started = dir + "/files/started";
    ASSERT_NO_FATAL_FAILURE(startHost("S|foot sh -c " + quote("stty raw -echo; exec cat > " + started) + "]hello~"));
    ASSERT_NO_FATAL_FAILURE(startFoot(user));
    const Bar bar = whereTheBarIs();
    click(bar.key1x, bar.key1y);
    const std::string got = typedInto(started, 6);
    EXPECT_EQ(got.substr(0, 5), "hello") << "host log:\n" << readFile(dir + "/files/host.log");
    EXPECT_EQ(readFile(user), "") << "keys went into the window the user was in";
}

// footclient hands its terminal to the running foot server, whose process draws the
// window: the keys follow it there (footclient holds a socket to the server), never into
// the foot the user was in.
TEST_F(Sway, KeysAfterAProgramStartGoToTheWindowOfTheServerItHandedOverTo)
{
    const std::string user = dir + "/files/user-of-server", started = dir + "/files/served",
                      serverPid = dir + "/files/server.pid";
    inSession("swaymsg exec " + quote(dir + "/bin/withpid " + serverPid + " foot --server"));
    ASSERT_TRUE(waitUntil([&] { return inSession("ls $XDG_RUNTIME_DIR").first.find("foot-") != std::string::npos; }))
        << "the foot server did not start" << whatSwaySays();
    ASSERT_NO_FATAL_FAILURE(
        startHost("S|footclient sh -c " + quote("stty raw -echo; exec cat > " + started) + "]served~"));
    ASSERT_NO_FATAL_FAILURE(startFoot(user));
    const Bar bar = whereTheBarIs();
    click(bar.key1x, bar.key1y);
    const std::string got = typedInto(started, 7);
    EXPECT_EQ(got.substr(0, 6), "served") << "host log:\n" << readFile(dir + "/files/host.log") << whatSwaySays();
    EXPECT_EQ(readFile(user), "") << "keys went into the window the user was in";
    ::kill(std::stoi(readFile(serverPid)), SIGTERM);
}

// A window the user opens while the keys wait for a program that shows none is not the
// program's: nothing is typed there, and the host says why.
TEST_F(Sway, AWindowTheUserOpensDuringTheWaitGetsNoKeys)
{
    const std::string user = dir + "/files/user-before", opened = dir + "/files/user-opened",
                      sleeper = dir + "/files/sleeper.pid";
    ASSERT_NO_FATAL_FAILURE(
        startHost("S|" + dir + "/bin/withpid " + sleeper + " sleep 30]never~", "ZENTHOST_KEY_WAIT=4000"));
    ASSERT_NO_FATAL_FAILURE(startFoot(user));
    const Bar bar = whereTheBarIs();
    click(bar.key1x, bar.key1y);
    // Once the host has taken the click and waits.
    std::this_thread::sleep_for(1s);
    ASSERT_NO_FATAL_FAILURE(startFoot(opened));
    const std::string log = dir + "/files/host.log";
    EXPECT_TRUE(waitUntil([&] { return readFile(log).find("showed no window") != std::string::npos; }, 8s))
        << readFile(log);
    EXPECT_NE(readFile(log).find("the new window with the focus (foot) is not of"), std::string::npos) << readFile(log);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(readFile(opened), "") << "keys went into the window the user opened";
    EXPECT_EQ(readFile(user), "");
    ::kill(std::stoi(readFile(sleeper)), SIGTERM);
}

// The user switches to another of their windows while the keys wait for a program that
// comes late: that window gets nothing, and the keys go to the program's once it shows.
TEST_F(Sway, AWindowTheUserSwitchesToDuringTheWaitGetsNoKeys)
{
    const std::string other = dir + "/files/switched-to", user = dir + "/files/switched-from",
                      started = dir + "/files/late";
    ASSERT_NO_FATAL_FAILURE(startHost(
        "S|sh -c " + quote("sleep 2; exec foot sh -c " + quote("stty raw -echo; exec cat > " + started)) + "]late~"));
    ASSERT_NO_FATAL_FAILURE(startFoot(other));
    ASSERT_NO_FATAL_FAILURE(startFoot(user));
    const Bar bar = whereTheBarIs();
    click(bar.key1x, bar.key1y);
    std::this_thread::sleep_for(1s);
    // The user's other foot stands left of the one they are in.
    const std::string from = focusedNode();
    inSession("swaymsg focus left");
    ASSERT_TRUE(waitUntil([&] { return focusedApp() == "foot" && focusedNode() != from; }, 2s))
        << "the user's switch did not happen" << whatSwaySays();
    EXPECT_EQ(typedInto(started, 5).substr(0, 4), "late") << "host log:\n"
                                                          << readFile(dir + "/files/host.log") << whatSwaySays();
    EXPECT_EQ(readFile(other), "") << "keys went into the window the user switched to";
    EXPECT_EQ(readFile(user), "");
}

// Where the compositor does not say which process a window is of (sway's IPC not
// reachable), a native program's window cannot be told to be the started program's:
// nothing is typed, and the host says why.
TEST_F(Sway, WithoutTheCompositorsWordOnProcessesNothingIsTypedAndTheHostSaysWhy)
{
    const std::string user = dir + "/files/no-ipc-user", started = dir + "/files/no-ipc-started";
    ASSERT_NO_FATAL_FAILURE(startHost("S|foot sh -c " + quote("stty raw -echo; exec cat > " + started) + "]hello~",
                                      "-u SWAYSOCK ZENTHOST_KEY_WAIT=3000"));
    ASSERT_NO_FATAL_FAILURE(startFoot(user));
    const Bar bar = whereTheBarIs();
    click(bar.key1x, bar.key1y);
    const std::string log = dir + "/files/host.log";
    EXPECT_TRUE(waitUntil([&] { return readFile(log).find("cannot be told to be its") != std::string::npos; }, 8s))
        << readFile(log);
    EXPECT_EQ(readFile(started), "");
    EXPECT_EQ(readFile(user), "");
}

// cage nested in the session shows one window, the host's, filling its output, and draws
// no X window that bypasses it: the bar stands inside the host window, where it is seen
// and clicked. A started foot covers the host; cage lists no windows, so its keys are not
// typed, and the reason says so.
TEST_F(Sway, UnderCageTheBarIsInsideTheHostWindowAndAStartedProgramIsToldWhyNoKeys)
{
    if (inSession("command -v cage").second != 0)
        GTEST_SKIP() << "cage is not installed (scripts/test.sh installs it)";
    const std::string started = dir + "/files/cage-started", cagePid = dir + "/files/cage.pid";
    const std::string host =
        hostCommand("S|" + dir + "/bin/withpid " + started + " foot]abc~", "ZENTHOST_KEY_WAIT=1000");
    // sway's own backend (headless) is not handed down: cage opens a window in sway.
    inSession("swaymsg exec " +
              quote(dir + "/bin/withpid " + cagePid + " env WLR_BACKENDS=wayland cage -- sh -c " + quote(host)));
    // The bar over the host window, in sway's capture of cage's window at the corner of
    // the output. (Before the host window maps, cage shows the bar alone for a moment.)
    std::optional<std::pair<int, int>> corner;
    const bool seen = waitUntil([&] {
        return (corner = barOnHost(inSession("grim -t ppm -").first)).has_value() &&
               readFile(dir + "/files/host.log").find("reach X programs only") != std::string::npos;
    });
    EXPECT_TRUE(seen) << "no bar in cage's window; host log:\n" << readFile(dir + "/files/host.log");
    if (corner) {
        click(corner->first + (150 + 195) / 15, corner->second + (45 + 187) / 15);
        EXPECT_TRUE(waitUntil([&] { return fs::exists(started); })) << "the click on ZENTRKEY1 started nothing";
        EXPECT_TRUE(waitUntil([&] {
            return readFile(dir + "/files/host.log").find("a native Wayland window cannot be told to be its") !=
                   std::string::npos;
        })) << readFile(dir + "/files/host.log");
    }
    const std::string pid = readFile(cagePid);
    if (!pid.empty())
        ::kill(std::stoi(pid), SIGTERM);
}

// weston nested in the session, with XWayland (the host on X, its window in a frame of
// weston's X window manager) or without (the host a native Wayland client).
struct WestonSession {
    friend void PrintTo(const WestonSession& c, std::ostream* os) { *os << c.name; }
    const char* name;
    bool xwayland;
};

// Where a button of the bar is, from its left edge in twips, relative to the bar's corner.
struct BarButton {
    friend void PrintTo(const BarButton& c, std::ostream* os) { *os << c.name; }
    const char* name;
    int left;
    bool leaves;  // the bar goes from its place (minimized, closed), else a dialog opens
};

class SwayWeston : public Sway {
protected:
    void TearDown() override
    {
        if (const std::string pid = readFile(westonPid()); !pid.empty()) {
            ::kill(std::stoi(pid), SIGTERM);
            EXPECT_TRUE(waitUntil([&] { return ::kill(std::stoi(pid), 0) != 0; }, 10s)) << "weston did not end";
            fs::remove(westonPid());
        }
        Sway::TearDown();
    }

    static std::string westonPid() { return dir + "/files/weston.pid"; }

    // weston in a window of sway's; the environment that puts the host in it, or "" with
    // a failure. A weston that crashed as it came up, or whose XWayland found no free X
    // display (another X server took it at the same moment), is started again, twice at
    // most, and each time is said.
    static std::string startWeston(bool xwayland)
    {
        const std::string log = dir + "/files/weston.log", socket = "zent-weston";
        for (int start = 1; start <= 3; ++start) {
            fs::remove(log);
            fs::remove(westonPid());
            const std::string weston = dir + "/bin/withpid " + westonPid() +
                                       " weston --backend=wayland-backend.so --use-pixman --socket=" + socket +
                                       " --log=" + log + (xwayland ? " --xwayland" : "");
            if (::geteuid() == 0) {
                // weston gives up on XWayland where an X server that was killed left its
                // socket in /tmp/.X11-unix: it gets a folder of its own there, and X
                // programs reach its X server by the abstract socket.
                run("setsid unshare -m --propagation private sh -c " +
                    quote("mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix && exec " + std::string(ZENT_RIG) +
                          " run " + dir + " " + weston) +
                    " >/dev/null 2>&1 &");
            } else {
                inSession("swaymsg exec " + quote(weston));
            }
            std::string display;
            bool failed = false;
            waitUntil([&] {
                const std::string said = readFile(log);
                failed = said.find("caught signal 11") != std::string::npos ||
                         said.find("failed to bind to /tmp/.X11-unix/") != std::string::npos;
                const char* listening = "xserver listening on display ";
                const auto at = said.find(listening);
                if (xwayland && at != std::string::npos)
                    display =
                        said.substr(at + std::strlen(listening), said.find('\n', at) - at - std::strlen(listening));
                return failed || (fs::exists(dir + "/run/" + socket) && (!xwayland || !display.empty()));
            });
            if (!failed && xwayland && !display.empty())
                return "WAYLAND_DISPLAY=" + socket + " DISPLAY=" + display;
            if (!failed && !xwayland && fs::exists(dir + "/run/" + socket))
                return "-u DISPLAY WAYLAND_DISPLAY=" + socket;
            if (!failed)
                break;
            std::cerr << "weston did not come up (start " << start << " of 3):\n" << readFile(log) << "\n";
            if (const std::string pid = readFile(westonPid()); !pid.empty()) {
                ::kill(std::stoi(pid), SIGTERM);
                waitUntil([&] { return ::kill(std::stoi(pid), 0) != 0; }, 5s);
            }
        }
        ADD_FAILURE() << "weston did not come up:\n" << readFile(log) << whatSwaySays();
        return "";
    }

    // The host in weston, with ZENTRKEYn starting `touch files/weston-key-n` and the
    // Recorder `touch files/weston-recorder`; the corner of its bar in sway's capture
    // once it stands still, after a click on the host window that weston raises.
    static std::optional<std::pair<int, int>> startHostIn(const std::string& environment)
    {
        std::vector<std::string> keys;
        for (int n = 1; n <= 16; ++n)
            keys.push_back("E|touch " + dir + "/files/weston-key-" + std::to_string(n));
        inSession("swaymsg exec " + quote(hostCommand(keys, environment, "touch " + dir + "/files/weston-recorder|")));
        std::optional<std::pair<int, int>> corner;
        waitUntil([&] { return (corner = barOnHost(inSession("grim -t ppm -").first)).has_value(); });
        if (!corner) {
            ADD_FAILURE() << "no bar over the host window in weston's window; host log:\n"
                          << readFile(dir + "/files/host.log") << "\nweston's log:\n"
                          << readFile(dir + "/files/weston.log");
            return corner;
        }
        click(corner->first + 300, corner->second + 200);
        waitUntil([&] {
            std::this_thread::sleep_for(300ms);
            const auto now = barOnHost(inSession("grim -t ppm -").first);
            return std::exchange(corner, now) == now;
        });
        return corner;
    }

    static void stopHost()
    {
        const std::string pid = readFile(dir + "/files/host.pid");
        if (pid.empty())
            return;
        ::kill(std::stoi(pid), SIGTERM);
        EXPECT_TRUE(waitUntil([&] { return ::kill(std::stoi(pid), 0) != 0; }, 10s)) << "the host did not end";
        fs::remove(dir + "/files/host.pid");
    }

    // A click on the button whose left edge is `left` twips into the bar at `corner`.
    static void clickButton(const std::pair<int, int>& corner, int left)
    {
        click(corner.first + (left + 195) / 15, corner.second + (45 + 187) / 15);
    }

    // How many pixels differ between two captures of the same size.
    static std::size_t changed(const std::string& a, const std::string& b)
    {
        std::size_t n = a.size() == b.size() ? 0 : std::max(a.size(), b.size());
        for (std::size_t i = 0; i + 2 < std::min(a.size(), b.size()); i += 3)
            n += a.compare(i, 3, b, i, 3) != 0;
        return n;
    }
};

class SwayWestonBar : public SwayWeston, public testing::WithParamInterface<WestonSession> {};

// Each ZentroKey starts its program, the Recorder its own, and the Mover takes the bar
// through its three places and back.
TEST_P(SwayWestonBar, EveryZentroKeyTheRecorderAndTheMoverAnswerAClick)
{
    if (inSession("command -v weston").second != 0)
        GTEST_SKIP() << "weston is not installed (scripts/test.sh installs it)";
    const std::string environment = startWeston(GetParam().xwayland);
    ASSERT_FALSE(environment.empty());
    const auto corner = startHostIn(environment);
    ASSERT_TRUE(corner);
    std::string silent;
    for (int n = 1; n <= 16; ++n) {
        clickButton(*corner, 150 + 420 * (n - 1));
        if (!waitUntil([&] { return fs::exists(dir + "/files/weston-key-" + std::to_string(n)); }, 5s))
            silent += " " + std::to_string(n);
    }
    EXPECT_EQ(silent, "") << "these ZentroKeys started nothing; host log:\n" << readFile(dir + "/files/host.log");
    clickButton(*corner, 7395);
    EXPECT_TRUE(waitUntil([&] { return fs::exists(dir + "/files/weston-recorder"); }, 5s))
        << "the Recorder started nothing; host log:\n"
        << readFile(dir + "/files/host.log");
    // Covering the SpeedBar (higher), above the status line (lower), then back.
    std::optional<std::pair<int, int>> at = corner;
    for (const char* place : {"higher", "lower", "back"}) {
        const int before = at ? at->second : -1;
        clickButton(*at, 8145);
        const bool moved = waitUntil([&] {
            at = barOnHost(inSession("grim -t ppm -").first);
            return at && (place[0] == 'h'   ? at->second < before
                          : place[0] == 'l' ? at->second > before
                                            : *at == *corner);
        });
        ASSERT_TRUE(moved) << "the Mover did not take the bar " << place << " than y=" << before << " (now at "
                           << (at ? std::to_string(at->first) + "," + std::to_string(at->second) : "none")
                           << ", first at " << corner->first << "," << corner->second << "); host log:\n"
                           << readFile(dir + "/files/host.log");
    }
    stopHost();
}

INSTANTIATE_TEST_SUITE_P(Wayland, SwayWestonBar,
                         testing::Values(WestonSession{"WithXWayland", true}, WestonSession{"Native", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Info and Tools open a dialog, Minimize and Close take the bar from its place: each on a
// host of its own, since the dialog waits for an answer and the bar is gone.
class SwayWestonUtility : public SwayWeston,
                          public testing::WithParamInterface<std::tuple<WestonSession, BarButton>> {};

TEST_P(SwayWestonUtility, AUtilityButtonAnswersAClick)
{
    if (inSession("command -v weston").second != 0)
        GTEST_SKIP() << "weston is not installed (scripts/test.sh installs it)";
    const WestonSession& session = std::get<0>(GetParam());
    const BarButton& button = std::get<1>(GetParam());
    const std::string environment = startWeston(session.xwayland);
    ASSERT_FALSE(environment.empty());
    const auto corner = startHostIn(environment);
    ASSERT_TRUE(corner);
    const std::string before = inSession("grim -t ppm -").first;
    clickButton(*corner, button.left);
    // A dialog is some 250 by 150 pixels.
    // A dialog leaves the bar where it was: a screen that changed because weston or its X
    // server went away is no answer.
    const bool answered = waitUntil(
        [&] {
            const std::string now = inSession("grim -t ppm -").first;
            const auto at = barOnHost(now);
            return button.leaves ? at != corner : at == corner && changed(before, now) > 20000;
        },
        10s);
    EXPECT_TRUE(answered) << button.name << (button.leaves ? " left the bar in its place" : " opened no dialog")
                          << "; host log:\n"
                          << readFile(dir + "/files/host.log");
    stopHost();
}

INSTANTIATE_TEST_SUITE_P(
    Wayland, SwayWestonUtility,
    testing::Combine(testing::Values(WestonSession{"WithXWayland", true}, WestonSession{"Native", false}),
                     testing::Values(BarButton{"Info", 7020, false}, BarButton{"Tools", 7770, false},
                                     BarButton{"Minimize", 9090, true}, BarButton{"Close", 8715, true})),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name; });

// A virtual keyboard's client killed while it holds keys: sway lets go of them, so the
// program stops repeating the key at once and the next key of the seat's own keyboard
// (wayvnc's) comes out as it is, unshifted.
struct Killed {
    friend void PrintTo(const Killed& c, std::ostream* os) { *os << c.name; }
    const char* name;
    bool host;      // zenthost mid-string with Shift held, else a client that holds A down
    bool xProgram;  // the host types into the X key client (X Test on XWayland), else foot
};

// A table row whose user's program is the X key client under XWayland, or foot.
template <class Row>
class SwayWithAProgram : public Sway, public testing::WithParamInterface<Row> {
protected:
    void startUsersProgram(const std::string& file)
    {
        if (this->GetParam().xProgram)
            startKeyClient(file);
        else
            startFoot(file);
    }
    // The text the user's program received: foot's raw bytes, or the key client's characters.
    std::string received(const std::string& file) const
    {
        return this->GetParam().xProgram ? keyClientText(file) : readFile(file);
    }
    // For a failure's message when keys did not come: what the host said, what the
    // program wrote, and where sway had the focus.
    std::string whereTheKeysWent(const std::string& file) const
    {
        return "host log:\n" + readFile(dir + "/files/host.log") + "\nthe program's file:\n" +
               readFile(file).substr(0, 2000) + whatSwaySays();
    }
};

class SwayKill : public SwayWithAProgram<Killed> {};

TEST_P(SwayKill, NothingStaysHeldAfterTheKeysClientIsKilled)
{
    const std::string out = dir + "/files/killed-" + GetParam().name, pidFile = out + ".pid";
    // XWayland's key map before: on the X route the characters it lacks are lent key codes.
    const std::string keymap = inSession("xmodmap -pke").first;
    if (GetParam().host) {
        std::string text;
        for (int i = 0; i < 1500; ++i)
            text += GetParam().xProgram ? "AЖ" : "AA";
        ASSERT_NO_FATAL_FAILURE(startHost("M|" + text, "ZENTHOST_KEY_PAUSE=5"));
        ASSERT_NO_FATAL_FAILURE(startUsersProgram(out));
        const Bar bar = whereTheBarIs();
        click(bar.key1x, bar.key1y);
    } else {
        ASSERT_NO_FATAL_FAILURE(startFoot(out));
        inSession("swaymsg exec " + quote(dir + "/bin/withpid " + pidFile + " " + dir + "/bin/zent_wlhold"));
    }
    // Killed once the keys have begun and the held key repeats (or Shift is down mid-string).
    ASSERT_TRUE(waitUntil([&] { return received(out).size() >= 10; })) << "no key arrived\n" << whereTheKeysWent(out);
    const std::string pid = readFile(GetParam().host ? dir + "/files/host.pid" : pidFile);
    ASSERT_FALSE(pid.empty());
    ASSERT_EQ(::kill(std::stoi(pid), SIGKILL), 0);
    // The keys already on their way come in first: the file stands still for a while.
    std::size_t atKill = received(out).size();
    waitUntil([&] {
        std::this_thread::sleep_for(500ms);
        const std::size_t now = received(out).size();
        return std::exchange(atKill, now) == now;
    });
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(received(out).size(), atKill) << "a key kept repeating after the kill";
    EXPECT_EQ(inSession("xmodmap -pke").first, keymap) << "lent key codes stayed on XWayland";
    ASSERT_TRUE(typeOnTheSeat("abc1"));
    waitUntil([&] { return received(out).size() >= atKill + 4; });
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(received(out).substr(atKill), "abc1") << "the keyboard was left with a key or Shift held";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Wayland, SwayKill,
                         testing::Values(Killed{"Host", true, false},
                                         Killed{"HostTypingIntoAnXProgram", true, true},
                                         Killed{"HeldKey", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A long run stopped by the user: a click on the bar (XWayland sees it, whatever has the
// focus), or Escape on the seat's own keyboard, which XWayland sees only while an X
// program has the focus (a native one's keys are its own). Then no key comes any more and
// nothing is held: the next keys of the seat's keyboard come out unshifted.
struct Stop {
    friend void PrintTo(const Stop& c, std::ostream* os) { *os << c.name; }
    const char* name;
    bool xProgram;  // the user's program the X key client, else foot
    bool byKey;     // Escape held through wayvnc, else a click on the bar
};

class SwayStop : public SwayWithAProgram<Stop> {};

TEST_P(SwayStop, ALongRunStopsAndLeavesNothingHeld)
{
    const std::string out = dir + "/files/stop-" + GetParam().name;
    ASSERT_NO_FATAL_FAILURE(startHost("M|" + std::string(3000, 'A'), "ZENTHOST_KEY_PAUSE=5"));
    ASSERT_NO_FATAL_FAILURE(startUsersProgram(out));
    const Bar bar = whereTheBarIs();
    click(bar.key1x, bar.key1y);
    ASSERT_TRUE(waitUntil([&] { return received(out).size() >= 20; })) << whereTheKeysWent(out);
    if (GetParam().byKey) {
        ASSERT_TRUE(typeOnTheSeat("{Escape}", 300));
    } else {
        click(bar.x + 4, bar.y + 4);
    }
    const std::string said = GetParam().byKey ? "stopped by a key on the keyboard after" : "stopped by a click after";
    ASSERT_TRUE(waitUntil([&] { return readFile(dir + "/files/host.log").find(said) != std::string::npos; }, 3s))
        << "host log:\n"
        << readFile(dir + "/files/host.log");
    std::this_thread::sleep_for(200ms);
    const std::string atStop = received(out);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(received(out), atStop) << "keys still came after the stop";
    EXPECT_LT(atStop.size(), 3000u);
    // (The user's Escape reaches the X program as well.)
    EXPECT_EQ(atStop.find_first_not_of(GetParam().byKey ? "A\x1b" : "A"), std::string::npos);
    if (!GetParam().xProgram) {
        EXPECT_EQ(focusedApp(), "foot");
    }
    ASSERT_TRUE(typeOnTheSeat("abc1"));
    waitUntil([&] { return received(out).size() >= atStop.size() + 4; }, 5s);
    EXPECT_EQ(received(out).substr(atStop.size()), "abc1") << "the keyboard was left with a key or Shift held";
}

INSTANTIATE_TEST_SUITE_P(Wayland, SwayStop,
                         testing::Values(Stop{"ClickWithFoot", false, false}, Stop{"ClickWithAnXProgram", true, false},
                                         Stop{"EscapeWithAnXProgram", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// SPDX-License-Identifier: MIT
// The bar's keys on a real X server: ZentroKeys clicked with xdotool on the bar's own
// window type into zent_keyclient, a window of ours that writes down every key it
// receives; and `zenthost --run zentlist` makes the bar list its objects. Every test
// starts an Xvfb of its own on a free display.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/mman.h>
#include <sys/prctl.h>

#include "platform/desktop/keys/GuardRecord.h"
#include "platform/desktop/keys/KeyGuard.h"
#include "platform/desktop/keys/KeySymbols.h"
#include "platform/linux/CommandLine.h"
#include "tests/common/SettingsFile.h"
#include "tests/common/TempFolder.h"
#include "tests/common/Watching.h"
#include "tests/common/XSession.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::linux_host::findProgram;
using zent_test::readFile;
using zent_test::settingsFile;
using zent_test::waitUntil;

bool isModifierKeysym(const std::string& name)
{
    static const char* names[] = {"Shift_L", "Shift_R", "Control_L",        "Control_R",
                                  "Alt_L",   "Alt_R",   "Meta_L",           "Meta_R",
                                  "Super_L", "Super_R", "ISO_Level3_Shift", "ISO_Level5_Shift"};
    for (const char* n : names)
        if (name == n)
            return true;
    return false;
}

// What a client's record says it received: characters as they are, Ctrl and Alt keys and
// keys without a character as <MODS-NAME> and <NAME>; modifier keys themselves left out.
std::string typed(const std::string& record)
{
    std::stringstream lines(record);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        std::stringstream fields(line);
        std::string what, name, mods, hex;
        fields >> what >> name >> mods >> hex;
        if (what != "press" || isModifierKeysym(name))
            continue;
        std::string text;
        for (std::size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
            text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        const bool ctrlAlt = mods.find_first_of("CA") != std::string::npos;
        if (!ctrlAlt && !text.empty() && static_cast<unsigned char>(text[0]) >= 0x20 && text != "\x7f")
            out += text;
        else
            out += "<" + (ctrlAlt ? mods + "-" : std::string()) + name + ">";
    }
    return out;
}

// Letters of both cases, digits, symbols (those of the notation in braces) and
// characters a US layout lacks, drawn the same way every run.
std::pair<std::string, std::string> mixedKeys(std::size_t count)
{
    const std::vector<std::vector<std::string>> kinds = {
        {"a", "b", "k", "q", "x", "z", "m", "e"},
        {"A", "B", "K", "Q", "X", "Z", "M", "E"},
        {"0", "1", "2", "5", "7", "9"},
        {" ", "!", "\"", "#",  "$", "&", "'", "*", ",", "-", ".", "/", ":", ";", "<", "=",
         ">", "?", "@",  "\\", "_", "`", "+", "^", "%", "~", "(", ")", "{", "}", "[", "]"},
        {"é", "è", "à", "ç", "ñ", "ø", "å", "ß", "æ", "œ", "€", "£", "¥", "π", "Ж", "я", "漢", "字", "ü", "Ö"},
    };
    const std::string special = "+^%~(){}[]";
    std::string notation, expected;
    std::uint32_t seed = 20240611;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (std::size_t i = 0; i < count; ++i) {
        const auto& kind = kinds[next() % kinds.size()];
        const std::string& c = kind[next() % kind.size()];
        notation += c.size() == 1 && special.find(c[0]) != std::string::npos ? "{" + c + "}" : c;
        expected += c;
    }
    return {notation, expected};
}

class BarOnX : public ::testing::Test, protected zent_test::XSession {
protected:
    void SetUp() override
    {
        if (!findProgram("Xvfb"))
            GTEST_SKIP() << "Xvfb is not installed: these tests need a real X server";
        if (!findProgram("xdotool"))
            GTEST_SKIP() << "xdotool is not installed: it clicks the bar";
        ASSERT_FALSE(dir.empty());
        fs::create_directories(dir + "/priv");
        fs::create_directories(dir + "/run");
        ::chmod((dir + "/run").c_str(), 0700);
        ASSERT_TRUE(startX(screenSize, dir + "/xvfb.log")) << "Xvfb did not start";
    }

    void TearDown() override
    {
        // The folder with the programs' logs stays for a failure to be looked into.
        if (HasFailure() && dpy) {
            std::cout << desktopState() << "logs: " << dir << "\n";
            folder_.keep();
        }
        for (pid_t pid : detached)
            ::kill(pid, SIGTERM);
        // The window manager's group: the session bus it runs on and what that bus started
        // (the accessibility bus) outlive the window manager itself.
        if (wmGroup)
            ::kill(-wmGroup, SIGTERM);
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            ::kill(*it, SIGTERM);
            ::waitpid(*it, nullptr, 0);
        }
        if (wmGroup && waitUntil([&] { return ::kill(-wmGroup, 0) != 0; }, 2s) == false)
            ::kill(-wmGroup, SIGKILL);
    }

    // Starts a program with the test's display and runtime directory, its output in `log`.
    // `ownGroup`: in a process group of its own, whose id is the pid.
    pid_t spawn(const std::vector<std::string>& args, const std::string& log, bool track = true, bool ownGroup = false)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string var = *e;
            const std::string name = var.substr(0, var.find('='));
            if (name != "DISPLAY" && name != "XDG_RUNTIME_DIR" && name != "QT_QPA_PLATFORM" &&
                name != "WAYLAND_DISPLAY" && name.rfind("ZENTHOST_", 0) != 0)
                env.push_back(var);
        }
        if (!display.empty())
            env.push_back("DISPLAY=" + display);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        env.push_back("XDG_RUNTIME_DIR=" + dir + "/run");
        env.push_back("QT_QPA_PLATFORM=xcb");
        std::vector<char*> argv, envp;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const auto& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        if (ownGroup) {
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
            posix_spawnattr_setpgroup(&attributes, 0);
        }
        pid_t pid = 0;
        const int err = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(err, 0) << args[0];
        if (err == 0 && track)
            children.push_back(pid);
        return err == 0 ? pid : 0;
    }

    int runToEnd(const std::vector<std::string>& args, const std::string& log)
    {
        const pid_t pid = spawn(args, log, false);
        int status = 0;
        if (pid == 0 || ::waitpid(pid, &status, 0) != pid)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // `records`: ZENTRKEYn's action and its text, such as "M|abc".
    void startBar(const std::map<int, std::string>& records, const std::string& recorder = {})
    {
        std::map<int, std::string> lines;
        for (const auto& [n, record] : records)
            lines[n] = "ZENTRKEY" + std::to_string(n) + "|" + record + "|||";
        std::ofstream(dir + "/priv/Zentrova.ini")
            << (recorder.empty() ? settingsFile(lines) : settingsFile(lines, recorder));
        ASSERT_TRUE(std::ofstream(dir + "/priv/Mcrolist.txt"));
        host = spawn({hostProgram, "--priv", dir + "/priv"}, dir + "/host.log");
        bar = waitForWindow("Zentrova");
        ASSERT_TRUE(bar) << "the bar did not open:\n" << readFile(dir + "/host.log");
        // The host window comes up once the bar has shown, and a window manager activates
        // it: a program the user starts after that keeps the focus.
        const Window host = waitForWindow("Zentrova host");
        ASSERT_TRUE(host) << "no host window:\n" << readFile(dir + "/host.log");
        // (A sanitized host on a loaded machine takes seconds over it.)
        if (rootWindow("_NET_SUPPORTING_WM_CHECK")) {
            ASSERT_TRUE(waitUntil([&] { return rootWindow("_NET_ACTIVE_WINDOW") == host; }, 15s))
                << "the window manager did not activate the host window";
        }
        // A window manager maximizes the host window after that, and the bar follows it: a
        // click placed by where the bar was before would land on the host window.
        ASSERT_TRUE(waitUntil([&] { return barStandsOnTheFilledScreen(host); }))
            << "the host window did not come to fill the screen with the bar on it";
    }

    // The host window, its frame included, fills the work area and the bar stands on its origin.
    bool barStandsOnTheFilledScreen(Window host)
    {
        XWindowAttributes screen{}, a{};
        XGetWindowAttributes(dpy, DefaultRootWindow(dpy), &screen);
        std::vector<unsigned long> area = property(DefaultRootWindow(dpy), "_NET_WORKAREA", XA_CARDINAL);
        if (area.size() < 4)
            area = primaryArea;
        if (area.size() < 4)
            area = {0, 0, static_cast<unsigned long>(screen.width), static_cast<unsigned long>(screen.height)};
        std::vector<unsigned long> frame = property(host, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        if (frame.size() != 4)
            frame = {0, 0, 0, 0};  // left, right, top, bottom
        int x = 0, y = 0, barX = 0, barY = 0;
        Window child = 0;
        if (!XGetWindowAttributes(dpy, host, &a))
            return false;
        XTranslateCoordinates(dpy, host, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
        XTranslateCoordinates(dpy, bar, DefaultRootWindow(dpy), 0, 0, &barX, &barY, &child);
        const auto l = static_cast<long>(frame[0]), r = static_cast<long>(frame[1]), t = static_cast<long>(frame[2]),
                   b = static_cast<long>(frame[3]);
        return x - l == static_cast<long>(area[0]) && y - t == static_cast<long>(area[1]) &&
               a.width + l + r == static_cast<long>(area[2]) && a.height + t + b == static_cast<long>(area[3]) &&
               barX == x && barY == y + (1584 + 7) / 15;
    }

    // A window for a failure message: its name, place on the screen, map state and states.
    std::string describe(Window w)
    {
        if (w == None || w == PointerRoot)
            return w == None ? "none" : "the pointer's window";
        std::stringstream s;
        s << "0x" << std::hex << w << std::dec << " '" << name(w) << "'";
        XWindowAttributes a{};
        if (!XGetWindowAttributes(dpy, w, &a))
            return s.str() + " (gone)";
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
        s << " " << a.width << "x" << a.height << "+" << x << "+" << y << " "
          << (a.map_state == IsViewable   ? "viewable"
              : a.map_state == IsUnmapped ? "unmapped"
                                          : "unviewable");
        if (a.override_redirect)
            s << " override-redirect";
        for (const std::string& state : atoms(w, "_NET_WM_STATE"))
            s << " " << state.substr(state.rfind('_') + 1);
        if (w == bar)
            s << "  <- the bar";
        return s.str();
    }

    // What explains a failure on the desktop: the windows from the bottom up (the window
    // manager's stacking list, else the root's children), the focus, every click with what
    // was under the pointer then, and a picture of the screen.
    std::string desktopState()
    {
        std::string s = "windows from the bottom up:\n";
        std::vector<unsigned long> stack = property(DefaultRootWindow(dpy), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
        if (!rootWindow("_NET_SUPPORTING_WM_CHECK")) {
            Window r = 0, p = 0, *kids = nullptr;
            unsigned n = 0;
            if (XQueryTree(dpy, DefaultRootWindow(dpy), &r, &p, &kids, &n) && kids) {
                for (unsigned i = 0; i < n; ++i) {
                    XWindowAttributes a{};
                    if (XGetWindowAttributes(dpy, kids[i], &a) && a.map_state == IsViewable)
                        stack.push_back(kids[i]);
                }
                XFree(kids);
            }
        }
        for (unsigned long w : stack)
            s += "  " + describe(w) + "\n";
        if (std::find(stack.begin(), stack.end(), bar) == stack.end())
            s += "  the bar is not among them: " + describe(bar) + "\n";
        s += "focus: " + describe(focus()) + "\nactive: " + describe(rootWindow("_NET_ACTIVE_WINDOW")) + "\n";
        for (const std::string& c : clicks)
            s += c + "\n";
        s += "pointer: " + grabbedBy(XGrabPointer(dpy, DefaultRootWindow(dpy), False, 0, GrabModeAsync, GrabModeAsync,
                                                  None, None, CurrentTime));
        XUngrabPointer(dpy, CurrentTime);
        s += ", keyboard: " +
             grabbedBy(XGrabKeyboard(dpy, DefaultRootWindow(dpy), False, GrabModeAsync, GrabModeAsync, CurrentTime));
        XUngrabKeyboard(dpy, CurrentTime);
        for (const char* log : {"host.log", "wm.log"})
            s += std::string("\n") + log + ":\n" + readFile(dir + "/" + log);
        return s + "\nscreen: " + screenshot(dir + "/screen.ppm") + "\n";
    }

    // Where a click went, for desktopState().
    void noteClick(int x, int y, const std::string& what)
    {
        int barX = 0, barY = 0;
        Window child = 0;
        XTranslateCoordinates(dpy, bar, DefaultRootWindow(dpy), 0, 0, &barX, &barY, &child);
        clicks.push_back(what + " at " + std::to_string(x) + "," + std::to_string(y) + " (the bar now at " +
                         std::to_string(barX) + "," + std::to_string(barY) + "): under the pointer " +
                         describe(underPointer()));
    }

    // A client writing what it receives into a file of its own; `more` its further options.
    std::string startClient(const std::string& tag, bool takeFocus, const std::vector<std::string>& more = {})
    {
        std::string out = dir + "/" + tag + ".keys";
        std::vector<std::string> args{ZENT_KEYCLIENT, "--out", out};
        if (takeFocus)
            args.push_back("--take-focus");
        args.insert(args.end(), more.begin(), more.end());
        spawn(args, dir + "/" + tag + ".log");
        EXPECT_TRUE(waitUntil([&] {
            const std::string r = readFile(out);
            return r.find("mapped") != std::string::npos && (!takeFocus || r.find("focus") != std::string::npos);
        })) << tag
            << " did not come up";
        return out;
    }

    // A left click in the middle of ZENTRKEYn, as laid out (twips / 15 = pixels).
    void click(int n)
    {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(dpy, bar, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
        x += (150 + 420 * (n - 1) + 195) / 15;
        y += (45 + 187) / 15;
        ASSERT_EQ(runToEnd({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"},
                           dir + "/xdotool.log"),
                  0);
        noteClick(x, y, "click on ZENTRKEY" + std::to_string(n));
    }

    // Waits for `expected` to arrive whole, then a moment more for anything extra.
    std::string received(const std::string& out, const std::string& expected)
    {
        waitUntil([&] { return typed(readFile(out)).size() >= expected.size(); });
        std::this_thread::sleep_for(300ms);
        return typed(readFile(out));
    }

    std::vector<std::string> keyRecords()
    {
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir + "/run/zentrova-keys", ec))
            found.push_back(e.path().filename().string());
        return found;
    }

    // Skips when the window manager is not installed; "none" starts nothing.
    void startWindowManager(const std::string& name)
    {
        if (name == "none")
            return;
        if (!findProgram(name))
            GTEST_SKIP() << name << " is not installed";
        std::vector<std::string> wm{name};
        if (name == "xfwm4") {
            if (!findProgram("dbus-run-session"))
                GTEST_SKIP() << "xfwm4 needs a session bus and dbus-run-session is not installed";
            wm.insert(wm.begin(), {"dbus-run-session", "--"});
        }
        wmGroup = spawn(wm, dir + "/wm.log", true, true);
        ASSERT_TRUE(waitUntil([&] {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False), 0, 1,
                               False, XA_WINDOW, &type, &format, &count, &after, &data);
            if (data)
                XFree(data);
            return count == 1;
        })) << name
            << " did not start:\n"
            << readFile(dir + "/wm.log");
        // Named on the root before it manages anything, and a window mapped before it does
        // stays unmapped for good (openbox; on a loaded machine the host's bar was one): it
        // is ready once a window of ours that it was shown gets managed.
        const Atom wmState = XInternAtom(dpy, "WM_STATE", False);
        auto managed = [&](Window w) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(dpy, w, wmState, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data);
            if (data)
                XFree(data);
            return type != None;
        };
        EXPECT_TRUE(waitUntil([&] {
            const Window probe = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
            XMapWindow(dpy, probe);
            XSync(dpy, False);
            const bool ready = waitUntil([&] { return managed(probe); }, 200ms);
            XDestroyWindow(dpy, probe);
            XSync(dpy, False);
            return ready;
        })) << name
            << " manages no window:\n"
            << readFile(dir + "/wm.log");
    }

    void xdotool(const std::vector<std::string>& args)
    {
        std::vector<std::string> all{"xdotool"};
        all.insert(all.end(), args.begin(), args.end());
        ASSERT_EQ(runToEnd(all, dir + "/xdotool.log"), 0) << readFile(dir + "/xdotool.log");
    }
    zent_test::TempFolder folder_{"zentkeys"};
    const std::string& dir = folder_.path();
    std::string screenSize = "1024x768x24";
    // Where the host window fills with no window manager when there are several monitors:
    // the primary one's x, y, width and height.
    std::vector<unsigned long> primaryArea;
    std::vector<std::string> extraEnv;  // for the programs started, such as ZENTHOST_KEY_PAUSE=2
    std::string hostProgram = ZENTHOST;
    Window bar = 0;
    pid_t host = 0;
    std::vector<pid_t> children, detached;
    pid_t wmGroup = 0;  // the window manager's process group, once started
    std::vector<std::string> clicks;
};

TEST_F(BarOnX, MKeysReachTheProgramThatHadTheFocusAndTheLayoutComesBack)
{
    startBar({{1, "M|Zentrova 1+(ab)^c{BS}{LEFT 2}é€ß~%f"}});
    const std::string out = startClient("client", true);
    const auto layout = keyboardMapping();
    click(1);
    const std::string expected = "Zentrova 1AB<C-c><BackSpace><Left><Left>é€ß<Return><A-f>";
    EXPECT_EQ(received(out, expected), expected);
    EXPECT_TRUE(modifiersDown().empty());
    EXPECT_TRUE(waitUntil([&] { return keyboardMapping() == layout; }))
        << "the key codes lent to é, € and ß were not given back";
}

TEST_F(BarOnX, ModifiersTheUserHoldsDoNotLeakIntoTheKeys)
{
    startBar({{1, "M|abc1"}});
    const std::string out = startClient("client", true);
    ASSERT_EQ(runToEnd({"xdotool", "keydown", "shift"}, dir + "/xdotool.log"), 0);
    click(1);
    EXPECT_EQ(received(out, "abc1"), "abc1");
    EXPECT_TRUE(modifiersDown().empty());
}

TEST_F(BarOnX, AMixedStringOf500KeysArrivesExactly)
{
    const auto [keys, expected] = mixedKeys(500);
    startBar({{5, "M|" + keys}});
    const std::string out = startClient("client", true);
    click(5);
    EXPECT_EQ(received(out, expected), expected);
    EXPECT_TRUE(modifiersDown().empty());
}

// Without Caps Lock a lent key code holds any two symbols, with it a letter and its
// capital: key codes lent the first way are given back before Caps Lock types on them.
TEST_F(BarOnX, LentLettersStayExactWhenCapsLockComesOn)
{
    startBar({{1, "M|é€üñЖ"}, {2, "M|{CAPSLOCK}é€üñЖ{CAPSLOCK}"}});
    const std::string out = startClient("client", true);
    const std::string keys = "é€üñЖ", caps = "<Caps_Lock>";
    std::string expected = keys;
    click(1);
    ASSERT_EQ(received(out, expected), expected);
    // The user's Caps Lock comes on, and the same keys are typed again.
    ASSERT_EQ(runToEnd({"xdotool", "key", "Caps_Lock"}, dir + "/xdotool.log"), 0);
    click(1);
    expected += caps + keys;
    ASSERT_EQ(received(out, expected), expected);
    ASSERT_EQ(runToEnd({"xdotool", "key", "Caps_Lock"}, dir + "/xdotool.log"), 0);
    // The keys' own Caps Lock.
    click(2);
    expected += caps + caps + keys + caps;
    EXPECT_EQ(received(out, expected), expected);
}

class StartedProgram : public BarOnX, public ::testing::WithParamInterface<bool> {};

// Its window is found by _NET_WM_PID, or, without it, as the newest one since the start.
TEST_P(StartedProgram, SKeysGoToTheStartedProgramNotToTheOneThatHadTheFocus)
{
    const std::string out = dir + "/started.keys";
    const std::string program = std::string(ZENT_KEYCLIENT) + " --out " + out + (GetParam() ? "" : " --no-pid");
    startBar({{2, "S|" + program + "]Started é€ß~"}});
    const std::string before = startClient("before", true);
    click(2);
    const std::string expected = "Started é€ß<Return>";
    EXPECT_EQ(received(out, expected), expected);
    EXPECT_EQ(typed(readFile(before)), "");
    EXPECT_TRUE(modifiersDown().empty());
}

INSTANTIATE_TEST_SUITE_P(FoundBy, StartedProgram, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "ByPid" : "Newest"; });

TEST_F(BarOnX, ZentlistFromAnotherProcessListsTheRunningBarsObjects)
{
    startBar({});
    EXPECT_EQ(runToEnd({ZENTHOST, "--run", "zentlist"}, dir + "/run.log"), 0) << readFile(dir + "/run.log");
    EXPECT_TRUE(waitForWindow("Zentrova Objects")) << readFile(dir + "/host.log");
}

TEST_F(BarOnX, ZentlistWithNoHostRunningStartsOneThatListsTheObjects)
{
    std::ofstream(dir + "/priv/Zentrova.ini") << settingsFile({});
    ASSERT_TRUE(std::ofstream(dir + "/priv/Mcrolist.txt"));
    EXPECT_EQ(runToEnd({ZENTHOST, "--priv", dir + "/priv", "--run", "zentlist"}, dir + "/run.log"), 0)
        << readFile(dir + "/run.log");
    const Window list = waitForWindow("Zentrova Objects");
    EXPECT_TRUE(list) << readFile(dir + "/run.log");
    if (list)
        detached.push_back(windowPid(list));
    EXPECT_TRUE(findWindow("Zentrova"));
}

// A pipe the caller reads to its end: the host it started does not hold it open.
TEST_F(BarOnX, RunThatStartsAHostEndsTheCallersOutput)
{
    std::ofstream(dir + "/priv/Zentrova.ini") << settingsFile({});
    ASSERT_TRUE(std::ofstream(dir + "/priv/Mcrolist.txt"));
    const std::string fifo = dir + "/run.out";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Open before the start, which waits for the program's own open of the other end.
    const int out = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(out, 0);
    const pid_t client = spawn({ZENTHOST, "--priv", dir + "/priv", "--run", "zentlist"}, fifo, false);
    std::string said;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + 40s;
    pollfd p{out, POLLIN, 0};
    while (!ended && std::chrono::steady_clock::now() < deadline && ::poll(&p, 1, 500) >= 0) {
        char buf[256];
        const ssize_t n = (p.revents & (POLLIN | POLLHUP)) ? ::read(out, buf, sizeof buf) : -1;
        ended = n == 0;
        if (n > 0)
            said.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out);
    int status = -1;
    EXPECT_EQ(::waitpid(client, &status, 0), client);
    EXPECT_TRUE(ended) << "the output is still open; said:\n" << said;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    if (const Window list = waitForWindow("Zentrova Objects"))
        detached.push_back(windowPid(list));
    EXPECT_TRUE(fs::exists(dir + "/run/zentrova/zenthost.log")) << "the started host keeps no log";
}

// A script that cannot run does not leave a bar open that nobody asked for.
TEST_F(BarOnX, RunOfAMistypedScriptClosesTheHostItStarted)
{
    std::ofstream(dir + "/priv/Zentrova.ini") << settingsFile({});
    ASSERT_TRUE(std::ofstream(dir + "/priv/Mcrolist.txt"));
    EXPECT_EQ(runToEnd({ZENTHOST, "--priv", dir + "/priv", "--run", "zentlsit"}, dir + "/run.log"), 1);
    const std::string said = readFile(dir + "/run.log");
    EXPECT_NE(said.find("zentlsit"), std::string::npos) << said;
    EXPECT_NE(said.find("closed again"), std::string::npos) << said;
    const Window bar = findWindow("Zentrova");
    EXPECT_FALSE(bar) << "the started bar stays open";
    if (bar)
        detached.push_back(windowPid(bar));
}

// The bar's windows with a window manager and without: a click types into the program the
// user is in and leaves it the focus; where the user types (the command page, a dialog)
// the focus is lent and given back.
class FocusStaysWithTheUser : public BarOnX, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override
    {
        BarOnX::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        startWindowManager(GetParam());
    }

    // A press of the mouse `button` at (dx, dy) pixels from the bar's top-left corner.
    void clickBar(int dx, int dy, int button, bool ctrl = false)
    {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(dpy, bar, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
        std::vector<std::string> args{"xdotool", "mousemove", std::to_string(x + dx), std::to_string(y + dy)};
        if (ctrl)
            args.insert(args.end(), {"keydown", "ctrl"});
        args.insert(args.end(), {"click", std::to_string(button)});
        if (ctrl)
            args.insert(args.end(), {"keyup", "ctrl"});
        ASSERT_EQ(runToEnd(args, dir + "/xdotool.log"), 0);
        noteClick(x + dx, y + dy, std::string(ctrl ? "Ctrl+" : "") + "button " + std::to_string(button));
    }
};

TEST_P(FocusStaysWithTheUser, AClickTypesIntoTheUsersProgramWhichKeepsTheFocus)
{
    startBar({{1, "M|abc"}});
    const std::string out = startClient("client", true);
    const Window user = focus();
    click(1);
    // Looked at while the click is handled and the keys are typed: it never moves.
    std::vector<Window> seen;
    for (int i = 0; i < 10; ++i, std::this_thread::sleep_for(50ms))
        seen.push_back(focus());
    EXPECT_EQ(received(out, "abc"), "abc");
    seen.push_back(focus());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), user), static_cast<long>(seen.size()));
    EXPECT_EQ(readFile(out).find("blur"), std::string::npos) << "the user's program lost the focus:\n" << readFile(out);
}

TEST_P(FocusStaysWithTheUser, TheBarsWindowRefusesTheFocusAndStaysAboveTheHostOffTaskbars)
{
    startBar({});
    const Window host = waitForWindow("Zentrova host");
    ASSERT_TRUE(host);
    XWMHints* hints = XGetWMHints(dpy, bar);
    ASSERT_TRUE(hints);
    EXPECT_TRUE((hints->flags & InputHint) && !hints->input) << "WM_HINTS input should be False";
    XFree(hints);
    Window parent = 0;
    EXPECT_TRUE(XGetTransientForHint(dpy, bar, &parent) && parent == host);
    const auto type = atoms(bar, "_NET_WM_WINDOW_TYPE");
    EXPECT_TRUE(!type.empty() && type[0] == "_NET_WM_WINDOW_TYPE_UTILITY");
    EXPECT_FALSE(has(type, "_NET_WM_WINDOW_TYPE_DOCK"));
    EXPECT_TRUE(waitUntil([&] {
        const auto state = atoms(bar, "_NET_WM_STATE");
        return has(state, "_NET_WM_STATE_ABOVE") && has(state, "_NET_WM_STATE_SKIP_TASKBAR") &&
               has(state, "_NET_WM_STATE_SKIP_PAGER");
    }));

    // The host window fills the screen, its frame on it: maximized by a window manager.
    XWindowAttributes a{};
    int x = 0, y = 0;
    Window child = 0;
    ASSERT_TRUE(waitUntil([&] {
        XGetWindowAttributes(dpy, host, &a);
        XTranslateCoordinates(dpy, host, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
        return GetParam() == "none" || has(atoms(host, "_NET_WM_STATE"), "_NET_WM_STATE_MAXIMIZED_VERT");
    }));
    const auto frame = property(host, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    const int frameTop = frame.size() == 4 ? static_cast<int>(frame[2]) : 0;
    EXPECT_GE(y - frameTop, 0) << "the host window's frame is above the screen's top";
    EXPECT_LE(y + a.height, 768);
    EXPECT_GE(a.height, 600) << "the host window does not fill the screen";
    // The bar stands on the host window's origin, wherever the window manager put that.
    int barX = 0, barY = 0;
    EXPECT_TRUE(waitUntil([&] {
        XTranslateCoordinates(dpy, bar, DefaultRootWindow(dpy), 0, 0, &barX, &barY, &child);
        return barY == y + (1584 + 7) / 15;
    })) << "bar at "
        << barY << ", host origin at " << y;
}

// A window of the user's laid over the bar and active: the bar stays on top of it, and a
// click on a ZentroKey types into that window.
TEST_P(FocusStaysWithTheUser, AUsersWindowOverTheBarDoesNotCoverIt)
{
    if (GetParam() == "none")
        GTEST_SKIP() << "with no window manager nothing keeps one window above another";
    startBar({{1, "M|abc"}});
    const std::string out = startClient("client", true);
    const Window user = focus();
    xdotool({"windowsize", std::to_string(user), "1000", "400", "windowmove", std::to_string(user), "0", "0",
             "windowactivate", std::to_string(user)});
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(dpy, bar, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    ASSERT_TRUE(waitUntil([&] {
        int ux = 0, uy = 0;
        XWindowAttributes a{};
        XGetWindowAttributes(dpy, user, &a);
        XTranslateCoordinates(dpy, user, DefaultRootWindow(dpy), 0, 0, &ux, &uy, &child);
        return ux <= x + 10 && uy <= y + 10 && ux + a.width > x + 40 && uy + a.height > y + 40;
    })) << "the user's window was not moved over the bar";
    click(1);
    EXPECT_EQ(received(out, "abc"), "abc");
    EXPECT_EQ(focus(), user);
}

TEST_P(FocusStaysWithTheUser, TheCommandPageAndADialogTakeTheFocusAndGiveItBack)
{
    startBar({});
    startClient("client", true);
    const Window user = focus();
    // Ctrl+right-click on ZENTRKEY1 brings the command page, where the user chooses.
    clickBar((150 + 195) / 15, (45 + 187) / 15, 3, true);
    EXPECT_TRUE(waitUntil([&] { return focus() == bar; })) << "the command page did not take the focus";
    // Its Cancel button (DONT) brings the bar page back, and the focus with it.
    clickBar((1830 + 5580 + 15 + 532) / 15, (30 + 15 + 15 + 165) / 15, 1);
    EXPECT_TRUE(waitUntil([&] { return focus() == user; })) << "the focus did not come back from the command page";
    // A right-click chooses a picture in the file browser; Escape closes it.
    clickBar((150 + 195) / 15, (45 + 187) / 15, 3);
    ASSERT_TRUE(waitForWindow("Select a picture")) << readFile(dir + "/host.log");
    EXPECT_TRUE(waitUntil([&] { return focus() != user; })) << "the file browser did not take the focus";
    ASSERT_EQ(runToEnd({"xdotool", "key", "Escape"}, dir + "/xdotool.log"), 0);
    EXPECT_TRUE(waitUntil([&] { return focus() == user; })) << "the focus did not come back from the dialog";
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, FocusStaysWithTheUser, ::testing::Values("none", "openbox", "xfwm4"),
                         [](const auto& info) {
                             return info.param == "none" ? std::string("NoWindowManager") : info.param;
                         });

}  // namespace

namespace {

// What cuts a long typing run short: a key pressed on the keyboard or a click, held until
// the stop is seen as a hand holds a key for longer than the typing looks between keys;
// or the host killed, whose guardian lets go of what it held and gives back the key codes
// it lent. Either way no key is left held, the layout is as before and the keys typed
// until then were exact.
struct CutShort {
    const char* name;
    bool killHost;
    std::vector<std::vector<std::string>> press;
    std::vector<std::string> release;
    std::string userKey;  // the key the user pressed, which their program receives too
};

void PrintTo(const CutShort& c, std::ostream* os) { *os << c.name; }

class ALongTypingRun : public BarOnX, public ::testing::WithParamInterface<CutShort> {};

TEST_P(ALongTypingRun, CutShortLeavesNoKeyHeldTheLayoutAsBeforeAndTheKeysExact)
{
    const CutShort& c = GetParam();
    extraEnv = {"ZENTHOST_KEY_PAUSE=2"};
    const auto [keys, expected] = mixedKeys(3000);
    startBar({{5, "M|" + keys}});
    const std::string out = startClient("client", true);
    const auto layout = keyboardMapping();
    click(5);
    ASSERT_TRUE(waitUntil([&] { return typed(readFile(out)).size() > 300; })) << readFile(dir + "/host.log");
    if (c.killHost) {
        ::kill(children.front(), SIGKILL);
        ::waitpid(children.front(), nullptr, 0);
        children.erase(children.begin());
    } else {
        for (auto args : c.press) {
            for (auto& a : args)
                if (a.empty())
                    a = std::to_string(bar);  // a place on the bar that holds no object
            xdotool(args);
        }
        const bool stopped =
            waitUntil([&] { return readFile(dir + "/host.log").find("stopped by") != std::string::npos; });
        xdotool(c.release);
        ASSERT_TRUE(stopped) << readFile(dir + "/host.log");
    }
    EXPECT_TRUE(waitUntil([&] { return keysDown().empty() && keyboardMapping() == layout; }))
        << "keys down:" << keysDownText() << "; layout as before: " << (keyboardMapping() == layout);
    std::string got = typed(readFile(out));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(typed(readFile(out)).size(), got.size()) << "keys still came after the stop";
    if (!c.userKey.empty())
        for (auto at = got.find(c.userKey); at != std::string::npos; at = got.find(c.userKey))
            got.erase(at, c.userKey.size());
    EXPECT_LT(got.size(), expected.size());
    EXPECT_EQ(got, expected.substr(0, got.size())) << "the keys before the stop were not exact";
    if (c.killHost) {
        EXPECT_TRUE(waitUntil([&] { return keyRecords().empty(); })) << "the guardian left its record";
    }
}

INSTANTIATE_TEST_SUITE_P(
    By, ALongTypingRun,
    ::testing::Values(
        CutShort{"Escape", false, {{"keydown", "Escape"}}, {"keyup", "Escape"}, "<Escape>"},
        CutShort{"AnyKey", false, {{"keydown", "F7"}}, {"keyup", "F7"}, "<F7>"},
        CutShort{"AClick", false, {{"mousemove", "--window", "", "4", "4"}, {"mousedown", "1"}}, {"mouseup", "1"}, ""},
        CutShort{"TheHostKilled", true, {}, {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The guardian killed while the host types a long string, Shift down and key codes lent.
// The host notices at its next key and starts a new guardian, which takes over what is
// held and lent then; a host that cannot start one stops, lets go of everything and says
// why. A host killed before it could notice leaves its record to the next host, even
// while the dead guardian is not yet reaped. Either way the next keys come out exact.
enum AfterTheGuardian {
    HostTypesOn,          // to the end of the string
    HostKilledLater,      // once its new guardian watches
    HostKilledUnnoticed,  // while still stopped, its guardian left unreaped; a new host starts
    NoGuardianToStart,    // the program was removed since the host started
};

struct GuardianKilled {
    const char* name;
    AfterTheGuardian then;
};

void PrintTo(const GuardianKilled& c, std::ostream* os) { *os << c.name; }

class AKilledGuardian : public BarOnX, public ::testing::WithParamInterface<GuardianKilled> {
protected:
    void TearDown() override
    {
        BarOnX::TearDown();
        if (subreaper) {
            ::prctl(PR_SET_CHILD_SUBREAPER, 0);
            while (::waitpid(-1, nullptr, WNOHANG) > 0) {
            }
        }
    }

    // The guardian's pid and state, as the host's record has them.
    static std::pair<pid_t, int> guardian(const std::string& record)
    {
        using desktop::keys::GuardRecord;
        const int fd = ::open(record.c_str(), O_RDONLY);
        if (fd < 0)
            return {0, -1};
        void* p = ::mmap(nullptr, sizeof(GuardRecord), PROT_READ, MAP_SHARED, fd, 0);
        ::close(fd);
        if (p == MAP_FAILED)
            return {0, -1};
        const auto* r = static_cast<const GuardRecord*>(p);
        const std::pair<pid_t, int> found{r->guardPid.load(), r->guardState.load()};
        ::munmap(p, sizeof(GuardRecord));
        return found;
    }

    // The state letter of /proc/PID/stat (R, S, Z, ...), and the parent's pid.
    static std::pair<char, pid_t> process(pid_t pid)
    {
        const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
            return {0, 0};
        std::istringstream fields(stat.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        fields >> state >> parent;
        return {state, parent};
    }

    bool subreaper = false;
};

TEST_P(AKilledGuardian, LeavesNoKeyHeldNoKeyCodeLentAndTheNextKeysExact)
{
    using desktop::keys::GuardRecord;
    const GuardianKilled& c = GetParam();
    if (c.then == NoGuardianToStart) {
        // A host of its own, whose guardian can be taken away; its plug-ins are the build's.
        const fs::path build = fs::path(ZENTHOST).parent_path().parent_path();
        fs::create_directories(dir + "/bin");
        fs::create_directories(dir + "/lib/zentrova");
        fs::copy_file(ZENTHOST, dir + "/bin/zenthost");
        for (const auto& entry : fs::directory_iterator(build / "lib/zentrova")) {
            const std::string to = dir + "/lib/zentrova/" + entry.path().filename().string();
            if (entry.path().filename() == "zentkeyguard")
                fs::copy_file(entry.path(), to);
            else
                fs::create_symlink(entry.path(), to);
        }
        hostProgram = dir + "/bin/zenthost";
    }
    if (c.then == HostKilledUnnoticed) {
        // The dead guardian, orphaned with its host, comes to this process, which leaves it unreaped.
        subreaper = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
        ASSERT_TRUE(subreaper) << std::strerror(errno);
    }
    extraEnv = {"ZENTHOST_KEY_PAUSE=2"};
    const auto [keys, expected] = mixedKeys(1500);
    startBar({{1, "M|abc1"}, {5, "M|" + keys}});
    const std::string out = startClient("client", true);
    const auto layout = keyboardMapping();
    click(5);
    ASSERT_TRUE(waitUntil([&] { return typed(readFile(out)).size() > 100; })) << readFile(dir + "/host.log");
    // The host stopped between keys with Shift down and a key code lent.
    ASSERT_TRUE(waitUntil([&] {
        ::kill(host, SIGSTOP);
        std::this_thread::sleep_for(20ms);  // what it sent has reached the server
        if (!modifiersDown().empty() && keyboardMapping() != layout)
            return true;
        ::kill(host, SIGCONT);
        return false;
    })) << "the typing was never caught with Shift down and a key code lent";
    const std::vector<std::string> records = keyRecords();
    ASSERT_EQ(records.size(), 1u);
    const std::string record = dir + "/run/zentrova-keys/" + records.front();
    const pid_t killed = guardian(record).first;
    ASSERT_GT(killed, 0);
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return process(killed).first == 'Z'; })) << "the guardian did not die";
    if (c.then == NoGuardianToStart)
        fs::remove(dir + "/lib/zentrova/zentkeyguard");

    auto killHost = [&] {
        ::kill(host, SIGKILL);
        ::waitpid(host, nullptr, 0);
        children.erase(std::find(children.begin(), children.end(), host));
        host = 0;
    };
    switch (c.then) {
    case HostTypesOn:
        ::kill(host, SIGCONT);
        EXPECT_EQ(received(out, expected), expected) << readFile(dir + "/host.log");
        break;
    case HostKilledLater:
        ::kill(host, SIGCONT);
        ASSERT_TRUE(waitUntil([&] {
            const auto [pid, state] = guardian(record);
            return pid != killed && state == GuardRecord::guardReady;
        })) << "the host did not start a new guardian:\n"
            << readFile(dir + "/host.log");
        killHost();
        break;
    case HostKilledUnnoticed:
        killHost();
        ASSERT_TRUE(waitUntil([&] { return process(killed) == std::pair<char, pid_t>('Z', ::getpid()); }));
        ASSERT_FALSE(modifiersDown().empty()) << "something let go of Shift before a new host started";
        break;
    case NoGuardianToStart:
        ::kill(host, SIGCONT);
        EXPECT_TRUE(waitUntil([&] {
            const std::string log = readFile(dir + "/host.log");
            return log.find("Keys: the typing was stopped") != std::string::npos &&
                   log.find("zentkeyguard") != std::string::npos;
        })) << readFile(dir + "/host.log");
        break;
    }
    if (c.then == HostKilledUnnoticed)
        startBar({{1, "M|abc1"}});
    EXPECT_TRUE(waitUntil([&] { return keysDown().empty() && keyboardMapping() == layout; }))
        << "keys down:" << keysDownText() << "; layout as before: " << (keyboardMapping() == layout);
    const std::string got = typed(readFile(out));
    if (c.then != HostTypesOn) {
        EXPECT_LT(got.size(), expected.size());
        EXPECT_EQ(got, expected.substr(0, got.size())) << "the keys before the end were not exact";
    }
    if (c.then == HostKilledLater) {
        EXPECT_TRUE(waitUntil([&] { return keyRecords().empty(); })) << "the new guardian left its record";
        startBar({{1, "M|abc1"}});
    }
    EXPECT_EQ(fs::exists(record), c.then == HostTypesOn || c.then == NoGuardianToStart)
        << "a record is kept while its host runs, and goes with it";
    click(1);
    EXPECT_EQ(received(out, got + "abc1"), got + "abc1") << readFile(dir + "/host.log");
    EXPECT_TRUE(waitUntil([&] { return keysDown().empty(); }));
}

INSTANTIATE_TEST_SUITE_P(Then, AKilledGuardian,
                         ::testing::Values(GuardianKilled{"TheHostTypesOn", HostTypesOn},
                                           GuardianKilled{"TheHostKilledOnceItsNewGuardianWatches", HostKilledLater},
                                           GuardianKilled{"TheHostKilledBeforeItNotices", HostKilledUnnoticed},
                                           GuardianKilled{"NoGuardianCanBeStartedAgain", NoGuardianToStart}),
                         [](const auto& info) { return std::string(info.param.name); });

// A program that shows its window late: its keys wait for it; one that never shows a
// window gets nothing typed anywhere, and the host says why.
struct LateProgram {
    friend void PrintTo(const LateProgram& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* script;  // @CLIENT@ and @OUT@ replaced
    const char* wait;    // ZENTHOST_KEY_WAIT
    bool typed;
};

class ProgramStartedLate : public BarOnX, public ::testing::WithParamInterface<LateProgram> {};

TEST_P(ProgramStartedLate, GetsItsKeysOrNothingIsTyped)
{
    const LateProgram& c = GetParam();
    const std::string out = dir + "/late.keys", script = dir + "/late.sh";
    std::string text = std::string("#!/bin/sh\n") + c.script + "\n";
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"@CLIENT@", ZENT_KEYCLIENT}, {"@OUT@", out}})
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from))
            text.replace(at, from.size(), to);
    std::ofstream(script) << text;
    ::chmod(script.c_str(), 0755);
    extraEnv = {std::string("ZENTHOST_KEY_WAIT=") + c.wait};
    startBar({{2, "S|" + script + "]Late é~"}});
    const std::string before = startClient("before", true);
    click(2);
    if (c.typed) {
        EXPECT_EQ(received(out, "Late é<Return>"), "Late é<Return>") << readFile(dir + "/host.log");
    } else {
        EXPECT_TRUE(waitUntil([&] {
            return readFile(dir + "/host.log").find("showed no window") != std::string::npos;
        })) << readFile(dir + "/host.log");
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(typed(readFile(out)), "") << "keys went to a window that is not the program's";
    }
    EXPECT_EQ(typed(readFile(before)), "") << "keys went to the program the user was in";
    EXPECT_TRUE(keysDown().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramStartedLate,
    ::testing::Values(LateProgram{"AfterThreeSeconds", "sleep 3\nexec @CLIENT@ --out @OUT@", "10000", true},
                      LateProgram{"ThroughALauncherThatExits", "sleep 1\n@CLIENT@ --out @OUT@ &", "10000", true},
                      // Found by the startup id the launcher handed on.
                      LateProgram{"ThroughALauncherWithoutAPid", "sleep 1\nsetsid @CLIENT@ --no-pid --out @OUT@ &",
                                  "10000", true},
                      LateProgram{"NeverShowingAWindow", "exec sleep 30", "1500", false},
                      // Nothing says it is the program's: not its session, no startup id.
                      LateProgram{"AnUnrelatedWindowThatOpens",
                                  "sleep 1\nenv -u DESKTOP_STARTUP_ID setsid @CLIENT@ --no-pid "
                                  "--out @OUT@ &\nexec sleep 30",
                                  "3000", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Two monitors side by side, the primary one on the right and less tall, and no window
// manager: the host window fills the primary one, and the bar stands on it where it
// would stand on a screen of that size alone (its top follows that monitor's height).
class BarOnTwoMonitors : public BarOnX {
protected:
    void SetUp() override
    {
        if (!findProgram("xrandr"))
            GTEST_SKIP() << "xrandr is not installed (package x11-xserver-utils)";
        screenSize = "2304x1024x24";
        BarOnX::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char* monitor : {"Left 1280/340x1024/270+0+0", "*Right 1024/270x768/200+1280+0"}) {
            const std::string m = monitor;
            ASSERT_EQ(runToEnd({"xrandr", "--setmonitor", m.substr(0, m.find(' ')), m.substr(m.find(' ') + 1), "none"},
                               dir + "/xrandr.log"),
                      0)
                << readFile(dir + "/xrandr.log");
        }
        primaryArea = {1280, 0, 1024, 768};
    }
};

TEST_F(BarOnTwoMonitors, TheHostOpensOnThePrimaryMonitorWithTheBarPlacedForItsHeight) { startBar({}); }

// A launcher that ends before the host could ask for its session: the program it left,
// with no startup id, is still found by the session it was started in.
TEST_F(BarOnX, KeysGoToTheProgramOfALauncherThatEndsAtOnce)
{
    const std::string out = dir + "/quick.keys", script = dir + "/quick.sh";
    std::ofstream(script) << "#!/bin/sh\nsleep 0.5\nexec " << ZENT_KEYCLIENT << " --out " << out << "\n";
    ::chmod(script.c_str(), 0755);
    startBar({{2, std::string("S|") + ZENT_QUICK_LAUNCHER + " " + script + "]Quick~"}});
    const std::string before = startClient("before", true);
    click(2);
    EXPECT_EQ(received(out, "Quick<Return>"), "Quick<Return>") << readFile(dir + "/host.log");
    EXPECT_EQ(typed(readFile(before)), "");
}

// The user switches to another of their windows while the keys wait for a program: that
// window is not the program's and gets nothing.
TEST_F(BarOnX, AWindowTheUserSwitchesToDuringTheWaitGetsNoKeys)
{
    const std::string other = startClient("other", false);
    std::this_thread::sleep_for(200ms);
    extraEnv = {"ZENTHOST_KEY_WAIT=2500"};
    startBar({{2, "S|sleep 30]never~"}});
    const std::string before = startClient("before", true);
    Window otherWindow = 0;
    ASSERT_TRUE(waitUntil([&] { return (otherWindow = windowOf(children.front())) != 0; }));
    click(2);
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(runToEnd({"xdotool", "windowfocus", std::to_string(otherWindow)}, dir + "/xdotool.log"), 0);
    EXPECT_TRUE(waitUntil([&] { return readFile(dir + "/host.log").find("showed no window") != std::string::npos; }))
        << readFile(dir + "/host.log");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(typed(readFile(other)), "");
    EXPECT_EQ(typed(readFile(before)), "");
}

// While keys wait for a started program's window, the bar answers: a click on another
// button stops the wait at once and is not run when the wait is over (it used to be, long
// after); the next click on that button runs it.
TEST_F(BarOnX, AClickDuringTheWaitForAProgramStopsTheWaitAndIsNotRunLater)
{
    extraEnv = {"ZENTHOST_KEY_WAIT=4000"};
    startBar({{2, "S|sleep 30]never"}, {3, "M|xyz"}});
    const std::string out = startClient("client", true);
    click(2);
    std::this_thread::sleep_for(500ms);
    click(3);
    EXPECT_TRUE(
        waitUntil([&] { return readFile(dir + "/host.log").find("stopped by a click") != std::string::npos; }, 2s))
        << readFile(dir + "/host.log");
    std::this_thread::sleep_for(4500ms);
    EXPECT_EQ(typed(readFile(out)), "") << "the click was run after the wait";
    click(3);
    EXPECT_EQ(received(out, "xyz"), "xyz") << readFile(dir + "/host.log");
}

// A program that hands over to a running instance: the keys go to the window that the
// instance shows with the program's startup id, not to the one the user was in.
TEST_F(BarOnX, KeysGoToTheRunningInstanceTheStartedProgramHandedOverTo)
{
    const std::string other = startClient("other", false);
    std::this_thread::sleep_for(200ms);
    const std::string before = startClient("before", true);
    // Once the bar is done with the click, as a program asking a running one would be.
    const std::string script = dir + "/hand-over.sh";
    Window otherWindow = 0;
    ASSERT_TRUE(waitUntil([&] { return (otherWindow = windowOf(children.front())) != 0; }));
    std::ofstream(script) << "#!/bin/sh\nsleep 0.5\nxprop -id " << otherWindow
                          << " -f _NET_STARTUP_ID 8u -set _NET_STARTUP_ID \"$DESKTOP_STARTUP_ID\"\n"
                          << "exec xdotool windowfocus " << otherWindow << "\n";
    ::chmod(script.c_str(), 0755);
    startBar({{2, "S|" + script + "]Handed~"}});
    click(2);
    EXPECT_EQ(received(other, "Handed<Return>"), "Handed<Return>") << readFile(dir + "/host.log");
    EXPECT_EQ(typed(readFile(before)), "");
}

}  // namespace

namespace {

// Records of earlier hosts: one whose host and guardian are gone is undone by a new
// host; one of a host still running (a second bar) is left to it.
TEST_F(BarOnX, ANewHostUndoesWhatAGoneHostLeftButNotWhatALiveOneHolds)
{
    using desktop::keys::GuardRecord;
    const auto layout = keyboardMapping();
    int lo = 0, hi = 0;
    XDisplayKeycodes(dpy, &lo, &hi);
    const std::ptrdiff_t per = std::ssize(layout) / (hi - lo + 1);
    const std::vector<int> free = emptyKeycodes();
    ASSERT_GE(free.size(), 2u);
    const pid_t gone = spawn({"true"}, dir + "/true.log", false);
    ::waitpid(gone, nullptr, 0);

    const std::string folder = dir + "/run/zentrova-keys";
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    auto leave = [&](const std::string& file, pid_t pid, std::uint64_t start, int kc, KeySym sym, int held) {
        XChangeKeyboardMapping(dpy, kc, 1, &sym, 1);
        if (held)
            XTestFakeKeyEvent(dpy, static_cast<unsigned>(held), True, CurrentTime);
        XSync(dpy, False);
        const int fd = ::open((folder + "/" + file).c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, sizeof(GuardRecord)), 0);
        auto* r =
            static_cast<GuardRecord*>(::mmap(nullptr, sizeof(GuardRecord), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        ::close(fd);
        ASSERT_NE(r, MAP_FAILED);
        r->magic = GuardRecord::magicValue;
        r->size = sizeof(GuardRecord);
        r->hostPid = pid;
        r->hostStart = start;
        std::snprintf(r->display, sizeof r->display, "%s", display.c_str());
        r->lent[kc].sets[0].syms[0] = static_cast<std::uint32_t>(sym);
        r->lent[kc].sets[0].count = 1;
        if (held)
            r->held[held] = 1;
        ::munmap(r, sizeof(GuardRecord));
    };
    const int shift = XKeysymToKeycode(dpy, XK_Shift_L);
    leave("gone.keys", gone, 1, free[0], XK_EuroSign, shift);
    leave("live.keys", ::getpid(), desktop::keys::processStart(::getpid()), free[1], XK_sterling, 0);
    ASSERT_EQ(modifiersDown().size(), 1u);

    startBar({});
    EXPECT_TRUE(waitUntil([&] { return modifiersDown().empty(); })) << "the gone host's Shift is still held";
    const auto now = keyboardMapping();
    EXPECT_EQ(now[(free[0] - lo) * per], static_cast<KeySym>(NoSymbol))
        << "the gone host's key code was not given back";
    EXPECT_EQ(now[(free[1] - lo) * per], static_cast<KeySym>(XK_sterling)) << "the live host's key code was taken";
    EXPECT_FALSE(fs::exists(folder + "/gone.keys"));
    EXPECT_TRUE(fs::exists(folder + "/live.keys"));
}

// The host's side of the guardian driven step by step, this process standing in for the
// host on an X connection of its own. A host killed while it types ends its pipe first;
// requests it sent may still be unread by the server (its socket is closed a moment
// later), and a key it pressed again may have had its earlier release flushed since.
enum HostStep {
    Press,        // recorded, then sent
    Release,      // sent, then noted
    Flushed,      // a round trip: the releases sent are taken
    RecordPress,  // recorded only: its request is still on its way
    RecordLend,   // a spare key code recorded as lent, its change on its way
    PipeEnds,     // the host's end as the guardian first sees it
    SendPress,    // what was on its way reaches the server
    SendLend,
    CloseConnection,
    KillGuardian,  // the host's next change asks after it: a new one takes over the record
};

struct HostEnd {
    const char* name;
    std::vector<HostStep> steps;
};

void PrintTo(const HostEnd& c, std::ostream* os) { *os << c.name; }

class GuardedHost : public BarOnX, public ::testing::WithParamInterface<HostEnd> {
protected:
    void TearDown() override
    {
        guard.reset();
        if (hostDpy)
            XCloseDisplay(hostDpy);
        if (record)
            ::munmap(record, sizeof(desktop::keys::GuardRecord));
        if (runtime)
            ::setenv("XDG_RUNTIME_DIR", runtime->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        BarOnX::TearDown();
    }

    std::unique_ptr<desktop::keys::KeyGuard> guard;
    Display* hostDpy = nullptr;
    desktop::keys::GuardRecord* record = nullptr;
    std::optional<std::string> runtime;
};

// A process's start time, read from its /proc stat line: field 22, counted after the
// command name, whatever that holds; nothing for one that ended or a line cut short.
TEST(ProcessStart, IsField22AfterTheLastParenthesis)
{
    const std::string tail = " 1 1234 1234 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 3 0 98765 1000 200\n";
    const struct {
        const char* name;
        std::string stat;
        std::uint64_t start;
    } cases[] = {
        {"plain", "1234 (zenthost) S" + tail, 98765},
        {"a name with spaces and parentheses", "1234 (a) b (c) R" + tail, 98765},
        {"the last field", "1234 (x) S 1 1234 1234 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 3 0 98765\n", 98765},
        {"a zombie", "1234 (zenthost) Z" + tail, 0},
        {"a dead one", "1234 (zenthost) X" + tail, 0},
        {"cut short", "1234 (zenthost) S 1 1234 1234 0 -1", 0},
        {"no name", "1234 zenthost S" + tail, 0},
        {"a start that is no number", "1234 (x) S 1 1234 1234 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 3 0 98x65 1\n", 0},
        {"empty", "", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(desktop::keys::startFromStat(c.stat), c.start) << c.name;
    std::ifstream own("/proc/self/stat");
    const std::string line((std::istreambuf_iterator<char>(own)), std::istreambuf_iterator<char>());
    EXPECT_NE(desktop::keys::processStart(::getpid()), 0u);
    EXPECT_EQ(desktop::keys::processStart(::getpid()), desktop::keys::startFromStat(line));
    EXPECT_EQ(desktop::keys::processStart(-1), 0u);
}

TEST_P(GuardedHost, TheGuardianLeavesNoKeyHeldAndNoKeyCodeLent)
{
    using desktop::keys::GuardRecord;
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"))
        runtime = r;
    ::setenv("XDG_RUNTIME_DIR", (dir + "/run").c_str(), 1);
    const auto layout = keyboardMapping();
    const std::vector<int> spare = emptyKeycodes();
    ASSERT_FALSE(spare.empty());
    const unsigned shift = XKeysymToKeycode(dpy, XK_Shift_L);
    KeySym euro = XK_EuroSign;

    hostDpy = XOpenDisplay(display.c_str());
    ASSERT_TRUE(hostDpy);
    guard = std::make_unique<desktop::keys::KeyGuard>(hostDpy, display);
    ASSERT_TRUE(waitUntil([&] { return keyRecords().size() == 1; }));
    const std::string file = dir + "/run/zentrova-keys/" + keyRecords().front();
    const int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    void* mapped = ::mmap(nullptr, sizeof(GuardRecord), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    ASSERT_NE(mapped, MAP_FAILED);
    record = static_cast<GuardRecord*>(mapped);
    ASSERT_TRUE(waitUntil([&] { return record->guardState.load() != GuardRecord::guardStarting; }));
    ASSERT_TRUE(guard->guarding()) << guard->whyNot();
    // It lives as long as the host: no C++ runtime of its own takes memory beside it (the
    // sanitizers' runtime brings one of its own).
    const std::string maps = readFile("/proc/" + std::to_string(record->guardPid.load()) + "/maps");
    ASSERT_NE(maps.find("zentkeyguard"), std::string::npos) << maps;
#ifndef __SANITIZE_ADDRESS__
    EXPECT_EQ(maps.find("libstdc++"), std::string::npos) << maps;
#endif

    for (HostStep step : GetParam().steps) {
        switch (step) {
        case Press:
            guard->pressing(shift);
            XTestFakeKeyEvent(hostDpy, shift, True, CurrentTime);
            break;
        case Release:
            XTestFakeKeyEvent(hostDpy, shift, False, CurrentTime);
            guard->released(shift);
            break;
        case Flushed:
            XSync(hostDpy, False);
            guard->flushed();
            break;
        case RecordPress: guard->pressing(shift); break;
        case RecordLend:
            guard->lending(static_cast<unsigned>(spare.front()), {static_cast<desktop::keys::Keysym>(euro)});
            break;
        case PipeEnds:
            XFlush(hostDpy);
            guard.reset();
            // Sent from here on, a request comes after the guardian has seen the end.
            ASSERT_TRUE(
                waitUntil([&] { return record->guardState.load() == GuardRecord::guardEnding || !fs::exists(file); }));
            break;
        case SendPress:
            XTestFakeKeyEvent(hostDpy, shift, True, CurrentTime);
            XSync(hostDpy, False);
            break;
        case SendLend:
            XChangeKeyboardMapping(hostDpy, spare.front(), 1, &euro, 1);
            XSync(hostDpy, False);
            break;
        case CloseConnection:
            XCloseDisplay(hostDpy);
            hostDpy = nullptr;
            break;
        case KillGuardian: {
            const pid_t killed = record->guardPid.load();
            ASSERT_EQ(::kill(killed, SIGKILL), 0);
            ASSERT_TRUE(waitUntil([&] { return desktop::keys::processStart(killed) == 0; }));
            std::string why;
            ASSERT_TRUE(guard->watching(&why)) << why;
            ASSERT_TRUE(waitUntil([&] {
                return record->guardPid.load() != killed && record->guardState.load() == GuardRecord::guardReady;
            })) << "no new guardian took over";
            break;
        }
        }
    }
    EXPECT_TRUE(waitUntil([&] { return keysDown().empty() && keyboardMapping() == layout; }))
        << "keys down:" << keysDownText() << "; mapping as before: " << (keyboardMapping() == layout);
    EXPECT_TRUE(waitUntil([&] { return !fs::exists(file); })) << "the guardian left its record";
}

INSTANTIATE_TEST_SUITE_P(
    Ends, GuardedHost,
    ::testing::Values(
        HostEnd{"AKeyPressedAgainAfterItsReleaseWentOut", {Press, Release, Press, Flushed, PipeEnds, CloseConnection}},
        HostEnd{"APressTheServerReadsAfterThePipeEnded", {RecordPress, PipeEnds, SendPress, CloseConnection}},
        HostEnd{"AKeyCodeLentAfterThePipeEnded", {RecordLend, PipeEnds, SendLend, CloseConnection}},
        HostEnd{"AGuardianKilledWithAKeyHeldAndAKeyCodeLent",
                {Press, RecordLend, SendLend, KillGuardian, PipeEnds, CloseConnection}},
        // Its X connection outlives the pipe: the guardian does not wait for it for ever.
        HostEnd{"AHostThatKeepsItsConnection", {Press, PipeEnds}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The macro recipe of the README: the RECORDER button starts cnee, which records the keys
// typed (here by xdotool, through X Test) until F12; a ZentroKey replays them into the
// program that has the focus. cnee records key codes, so the text keeps to the layout's
// own characters: one lent a spare code would replay as nothing.
TEST_F(BarOnX, CneeRecordsTheKeysTypedAndAZentroKeyReplaysThem)
{
    if (!findProgram("cnee"))
        GTEST_SKIP() << "cnee is not installed (Debian package cnee)";
    const std::string macro = dir + "/macro.xns", log = dir + "/cnee.log";
    startBar({{7, "E|cnee --replay --file " + macro}}, "RECORDER|cnee --record --keyboard --stop-key F12 --out-file " +
                                                           macro + " --verbose --err-file " + log + "||");
    const std::string recorded = startClient("recorded", true);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(dpy, bar, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    xdotool({"mousemove", std::to_string(x + (7395 + 195) / 15), std::to_string(y + (45 + 187) / 15), "click", "1"});
    ASSERT_TRUE(waitUntil([&] { return readFile(log).find("xnee_record_async() loop") != std::string::npos; }))
        << "cnee did not start recording:\n"
        << readFile(dir + "/host.log") << readFile(log).substr(0, 2000);

    const std::string text = "Hello, World! (1+2)*3 = 9; ok?";
    xdotool({"type", "--delay", "5", text});
    EXPECT_EQ(received(recorded, text), text);
    xdotool({"key", "F12"});
    ASSERT_TRUE(waitUntil([&] {
        return std::regex_search(readFile(macro), std::regex("\n[0-9]+,2,")) &&
               readFile(log).find("xnee_close_down") != std::string::npos;
    })) << "cnee did not stop on F12 with the keys recorded";

    const std::string replayed = startClient("replayed", true);
    click(7);
    EXPECT_EQ(received(replayed, text), text) << readFile(dir + "/host.log");
    EXPECT_TRUE(waitUntil([&] { return keysDown().empty(); }));
}

}  // namespace

namespace {

// Each layout under each window manager, as a user has them: a click types the exact mixed
// text into the user's program, which keeps the focus throughout; a host killed in the
// middle of a long string leaves no key held and the key mapping (`xmodmap -pke`) as it
// was, within a second.
class LayoutAndWindowManager : public BarOnX,
                               public ::testing::WithParamInterface<std::tuple<std::string, std::string>> {
protected:
    void SetUp() override
    {
        BarOnX::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!findProgram("setxkbmap") || !findProgram("xmodmap"))
            GTEST_SKIP() << "setxkbmap and xmodmap (package x11-xkb-utils, x11-xserver-utils) are not installed";
        ASSERT_EQ(runToEnd({"setxkbmap", std::get<0>(GetParam())}, dir + "/setxkbmap.log"), 0)
            << readFile(dir + "/setxkbmap.log");
        startWindowManager(std::get<1>(GetParam()));
    }

    std::string keyMap()
    {
        const std::string file = dir + "/pke." + std::to_string(++dumps);
        EXPECT_EQ(runToEnd({"xmodmap", "-pke"}, file), 0);
        return readFile(file);
    }
    int dumps = 0;
};

TEST_P(LayoutAndWindowManager, ExactTextFocusKeptAndACleanKeyboardAfterAKill)
{
    extraEnv = {"ZENTHOST_KEY_PAUSE=1"};
    auto [keys, expected] = mixedKeys(150);
    keys += "{LEFT 2}{BS}~";
    expected += "<Left><Left><BackSpace><Return>";
    const auto [longKeys, longExpected] = mixedKeys(3000);
    startBar({{1, "M|" + keys}, {5, "M|" + longKeys}});
    const std::string out = startClient("client", true);
    const Window user = focus();
    const std::string pke = keyMap();
    const auto mapping = keyboardMapping();

    click(1);
    std::vector<Window> seen;
    for (int i = 0; i < 10; ++i, std::this_thread::sleep_for(30ms))
        seen.push_back(focus());
    EXPECT_EQ(received(out, expected), expected);
    seen.push_back(focus());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), user), static_cast<long>(seen.size())) << "the focus moved";
    EXPECT_EQ(readFile(out).find("blur"), std::string::npos) << "the user's program lost the focus";
    EXPECT_TRUE(waitUntil([&] { return keyboardMapping() == mapping; })) << "lent key codes not given back";

    const std::size_t before = typed(readFile(out)).size();
    click(5);
    ASSERT_TRUE(waitUntil([&] { return typed(readFile(out)).size() > before + 300; })) << readFile(dir + "/host.log");
    ::kill(host, SIGKILL);
    EXPECT_TRUE(waitUntil([&] { return keysDown().empty() && keyboardMapping() == mapping; }))
        << "keys down:" << keysDownText() << "; mapping as before: " << (keyboardMapping() == mapping);
    EXPECT_EQ(keyMap(), pke);
    const std::string got = typed(readFile(out)).substr(before);
    EXPECT_EQ(got, longExpected.substr(0, got.size())) << "the keys before the kill were not exact";
}

INSTANTIATE_TEST_SUITE_P(Desktops, LayoutAndWindowManager,
                         ::testing::Combine(::testing::Values("us", "de", "fr", "ru", "jp", "il"),
                                            ::testing::Values("openbox", "xfwm4")),
                         [](const auto& info) { return std::get<0>(info.param) + "_" + std::get<1>(info.param); });

// Where the host keeps its key records, against another user who may write near them.
class RecordFolder : public BarOnX {
protected:
    void SetUp() override
    {
        BarOnX::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char* name : {"XDG_RUNTIME_DIR", "XDG_STATE_HOME"})
            if (const char* v = std::getenv(name))
                saved.emplace_back(name, v);
        ::setenv("XDG_RUNTIME_DIR", (dir + "/run").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
        hostDpy = XOpenDisplay(display.c_str());
        ASSERT_TRUE(hostDpy);
    }
    void TearDown() override
    {
        guard.reset();
        if (hostDpy)
            XCloseDisplay(hostDpy);
        ::unsetenv("XDG_RUNTIME_DIR");
        ::unsetenv("XDG_STATE_HOME");
        for (const auto& [name, value] : saved)
            ::setenv(name.c_str(), value.c_str(), 1);
        // The fresh folder found again through the state folder, when one was made.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir + "/state/zentrova", ec))
            if (e.is_symlink())
                fs::remove_all(fs::read_symlink(e.path()), ec);
        BarOnX::TearDown();
    }
    // Another user, as the test users' fixture made them.
    static std::optional<uid_t> otherUser()
    {
        const passwd* pw = ::getpwnam("zent_files");
        return pw ? std::optional<uid_t>(pw->pw_uid) : std::nullopt;
    }
    static std::vector<std::string> files(const std::string& folder)
    {
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec))
            found.push_back(e.path().filename().string());
        return found;
    }

    std::vector<std::pair<std::string, std::string>> saved;
    Display* hostDpy = nullptr;
    std::unique_ptr<desktop::keys::KeyGuard> guard;
};

// The folder is opened once: a folder of another user's put in its place after that
// gets no record, and the guardian removes the record from the folder held.
TEST_F(RecordFolder, ARecordGoesIntoTheFolderOpenedNotIntoOneSwappedInAfter)
{
    const auto other = otherUser();
    if (::geteuid() != 0 || !other)
        GTEST_SKIP() << "another user's folder needs root and the test users";
    std::string why;
    auto folder = desktop::keys::recordFolder(&why);
    ASSERT_TRUE(folder) << why;
    const std::string keys = dir + "/run/zentrova-keys";
    fs::rename(keys, dir + "/run/held");
    fs::create_directory(keys);
    ASSERT_EQ(::chown(keys.c_str(), *other, static_cast<gid_t>(-1)), 0);
    ::chmod(keys.c_str(), 0777);

    guard = std::make_unique<desktop::keys::KeyGuard>(hostDpy, display, std::move(folder));
    EXPECT_TRUE(guard->guarding()) << guard->whyNot();
    EXPECT_EQ(files(dir + "/run/held").size(), 1u);
    EXPECT_TRUE(files(keys).empty()) << "a record went into the folder put in its place";
    guard.reset();
    EXPECT_TRUE(waitUntil([&] { return files(dir + "/run/held").empty(); })) << "the guardian left its record";
}

// A file found at the record's name, another user's, is neither opened nor changed.
TEST_F(RecordFolder, AFileFoundAtTheRecordsNameIsNotTaken)
{
    const auto other = otherUser();
    if (::geteuid() != 0 || !other)
        GTEST_SKIP() << "another user's file needs root and the test users";
    const std::string keys = dir + "/run/zentrova-keys";
    fs::create_directory(keys);
    ::chmod(keys.c_str(), 0700);
    const std::string theirs = keys + "/" + std::to_string(::getpid()) + "-" +
                               std::to_string(desktop::keys::processStart(::getpid())) + ".keys";
    std::ofstream(theirs) << "theirs";
    ASSERT_EQ(::chown(theirs.c_str(), *other, static_cast<gid_t>(-1)), 0);

    guard = std::make_unique<desktop::keys::KeyGuard>(hostDpy, display);
    EXPECT_FALSE(guard->guarding());
    EXPECT_NE(guard->whyNot().find("File exists"), std::string::npos) << guard->whyNot();
    EXPECT_TRUE(readFile(theirs) == "theirs") << "the file found was written";
    EXPECT_EQ(files(keys).size(), 1u);
}

// $XDG_RUNTIME_DIR is taken only when it is an absolute path, and a folder whose chain
// another user may write is no more taken for the records than for the bar's files: a
// folder made fresh in /tmp serves instead.
struct RuntimeCase {
    const char* name;
    std::string runtime;  // "@" for the test's folder
    const char* refused;  // the folder, under "@", where no record may be
};

void PrintTo(const RuntimeCase& c, std::ostream* os) { *os << c.name; }

class UntrustedRuntime : public RecordFolder, public ::testing::WithParamInterface<RuntimeCase> {};

TEST_P(UntrustedRuntime, TheRecordsGoToAFreshFolderOfTheUsersOwn)
{
    const RuntimeCase& c = GetParam();
    fs::create_directories(dir + "/shared/run");
    ::chmod((dir + "/shared").c_str(), 0777);
    ::chmod((dir + "/shared/run").c_str(), 0700);
    std::string runtime = c.runtime;
    if (runtime.starts_with('@'))
        runtime = dir + runtime.substr(1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    guard = std::make_unique<desktop::keys::KeyGuard>(hostDpy, display);
    fs::current_path(cwd);

    EXPECT_TRUE(guard->guarding()) << guard->whyNot();
    EXPECT_TRUE(files(dir + c.refused).empty()) << "a record went into " << c.refused;
    std::error_code ec;
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const fs::path fresh = fs::read_symlink(dir + "/state/zentrova/runtime-" + host, ec);
    ASSERT_FALSE(ec) << "no fresh folder noted in the state folder";
    EXPECT_EQ(fresh.parent_path(), "/tmp");
    struct stat st {};
    ASSERT_EQ(::lstat(fresh.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0777) == 0700);
    EXPECT_EQ(files(fresh.string() + "/zentrova-keys").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Runtime, UntrustedRuntime,
                         ::testing::Values(RuntimeCase{"AFolderAboveOthersMayWrite", "@/shared/run",
                                                       "/shared/run/zentrova-keys"},
                                           RuntimeCase{"Relative", "run", "/run/zentrova-keys"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The root of the mount that holds `path`; "/" when none below it is one.
std::string mountRootOf(fs::path path)
{
    for (; path.has_relative_path(); path = path.parent_path()) {
        struct statx st {};
        if (::statx(AT_FDCWD, path.c_str(), 0, 0, &st) == 0 && (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
            (st.stx_attributes & STATX_ATTR_MOUNT_ROOT))
            return path.string();
    }
    return "/";
}

// A runtime folder with no room left: the record's space cannot be had, and the host
// goes on unguarded and says why, rather than dying of SIGBUS as it writes the record.
TEST_F(RecordFolder, AFullRuntimeFolderLeavesTheHostUnguardedAndSaysWhy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a full file system of the test's own needs root (a mount in a namespace of its own)";
    const std::string full = dir + "/full";
    fs::create_directory(full);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        auto say = [&](const std::string& text, int status) {
            ::write(report[1], text.data(), text.size());
            ::_exit(status);
        };
        // Where / is a chroot's folder and no mount, only the mount under it can be made private.
        const auto keptIn = [&] {
            return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ||
                   ::mount(nullptr, mountRootOf(full).c_str(), nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        };
        if (::unshare(CLONE_NEWNS) != 0 || !keptIn() ||
            ::mount("zent-full", full.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
            say(std::string("skip: ") + std::strerror(errno), 77);
        // Filled to the last block.
        const int filler = ::open((full + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        const std::string block(4096, 'x');
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        ::close(filler);
        ::setenv("XDG_RUNTIME_DIR", full.c_str(), 1);
        Display* own = XOpenDisplay(display.c_str());
        if (!own)
            say("no display", 1);
        desktop::keys::KeyGuard guard(own, display);
        const bool left = !files(full + "/zentrova-keys").empty();
        say((guard.guarding() ? "guarding" : "unguarded: " + guard.whyNot()) + (left ? "; a record left" : ""), 0);
    }
    ::close(report[1]);
    std::string said;
    char buf[512];
    for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;)
        said.append(buf, static_cast<std::size_t>(n));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no tmpfs of the test's own can be mounted here (" << said << ")";
    ASSERT_TRUE(WIFEXITED(status)) << "the host's side of the guardian died of signal " << WTERMSIG(status);
    const std::string record = "unguarded: cannot make the key record " + full + "/zentrova-keys/";
    EXPECT_EQ(said.substr(0, record.size()), record) << said;
    EXPECT_TRUE(said.ends_with(".keys: No space left on device")) << said;
}

// A records folder that cannot be used (a link in its place) leaves the keyboard
// unguarded: the host says so once the bar shows, before any key, in its message place
// and its log, the one the test reads.
TEST_F(BarOnX, AnUnguardedKeyboardIsSaidInTheHostsMessagePlace)
{
    fs::create_directory(dir + "/elsewhere");
    ::chmod((dir + "/elsewhere").c_str(), 0700);
    fs::create_directory_symlink(dir + "/elsewhere", dir + "/run/zentrova-keys");
    startBar({});
    const std::string said = "The keyboard is not guarded: if the host ends while it types, keys may stay held down (" +
                             dir + "/run/zentrova-keys is a link, which is not followed)";
    EXPECT_TRUE(waitUntil([&] { return readFile(dir + "/host.log").find(said) != std::string::npos; }))
        << readFile(dir + "/host.log");
    EXPECT_TRUE(fs::is_empty(dir + "/elsewhere"));
}

// Another process holding the lock that hosts take to listen delays a starting host only
// a moment: the script handed over runs, and the host says who held the lock.
// The desktop area is a window of its own that the server paints in the desktop's colour,
// under a minimized bar's icon as well; the menu bar, the SpeedBar and the status line
// are drawn in the host window.
TEST_F(BarOnX, TheDesktopAreaIsAWindowThatTheServerPaints)
{
    startBar({});
    const Window host = findWindow("Zentrova host");
    ASSERT_TRUE(host);
    Window r = 0, p = 0, *kids = nullptr;
    unsigned n = 0;
    ASSERT_TRUE(XQueryTree(dpy, host, &r, &p, &kids, &n));
    const Window area = n ? kids[0] : 0;
    if (kids)
        XFree(kids);
    ASSERT_EQ(n, 1u) << "windows in the host window";
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(dpy, area, &a));
    // The pixels of the area's rectangle as the server shows them, other than the desktop's.
    constexpr unsigned long teal = 0x008080;
    const auto notTeal = [&](int x, int y, int w, int h) {
        int rx = 0, ry = 0;
        Window child = 0;
        XTranslateCoordinates(dpy, area, DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
        XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), rx, ry, w, h, AllPlanes, ZPixmap);
        if (!image)
            return -1;
        int other = 0;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                other += (XGetPixel(image, i, j) & 0xffffff) != teal;
        XDestroyImage(image);
        return other;
    };
    // Below the bar, which stands on it.
    int x = 0, y = 0, below = 0, unused = 0;
    Window child = 0;
    XTranslateCoordinates(dpy, bar, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    XTranslateCoordinates(dpy, bar, area, 0, 30, &unused, &below, &child);
    ASSERT_GE(below, 0);
    ASSERT_LT(below, a.height - 100);
    EXPECT_EQ(notTeal(0, below, a.width, a.height - below), 0);

    // Minimized by its Save/Minimize button, the bar leaves its icon at the bottom left.
    ASSERT_EQ(runToEnd({"xdotool", "mousemove", std::to_string(x + 618), std::to_string(y + 15), "click", "1",
                        "mousemove", std::to_string(x + 900), std::to_string(y + 300)},
                       dir + "/xdotool.log"),
              0);
    ASSERT_TRUE(waitUntil([&] { return findWindow("Zentrova") == 0; })) << "the bar was not minimized";
    // Its picture and title are drawn; its corners are the desktop's.
    const int iconX = 9, iconY = a.height - 9 - 64;
    EXPECT_TRUE(waitUntil([&] { return notTeal(iconX, iconY, 96, 64) > 0; })) << "no icon";
    EXPECT_EQ(notTeal(iconX, iconY, 4, 4), 0);
    EXPECT_EQ(notTeal(iconX + 92, iconY + 60, 4, 4), 0);
    EXPECT_EQ(notTeal(iconX + 100, 0, a.width - iconX - 100, a.height), 0);
}

// The program's icon reaches the window manager in each size drawn for it, each drawn.
TEST_F(BarOnX, TheHostWindowHasTheProgramsIconInEverySize)
{
    startBar({});
    const Window host = findWindow("Zentrova host");
    ASSERT_TRUE(host);
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(dpy, host, XInternAtom(dpy, "_NET_WM_ICON", False), 0, 1 << 20, False, XA_CARDINAL,
                                 &actual, &format, &count, &after, &data),
              Success);
    ASSERT_TRUE(data);
    std::vector<unsigned long> icon(reinterpret_cast<unsigned long*>(data),
                                    reinterpret_cast<unsigned long*>(data) + count);
    XFree(data);
    std::vector<unsigned long> sizes;
    for (std::size_t i = 0; i + 2 <= icon.size();) {
        const unsigned long w = icon[i], h = icon[i + 1];
        ASSERT_EQ(w, h);
        ASSERT_LE(i + 2 + w * h, icon.size());
        const auto begin = icon.begin() + static_cast<long>(i + 2), end = begin + static_cast<long>(w * h);
        EXPECT_GT(std::count_if(begin, end, [](unsigned long argb) { return ((argb >> 24) & 0xff) == 0xff; }), 0) << w;
        sizes.push_back(w);
        i += 2 + w * h;
    }
    EXPECT_EQ(sizes, (std::vector<unsigned long>{16, 24, 32, 48, 64, 128, 256}));
}

TEST_F(BarOnX, ALockHeldByAnotherProcessDoesNotHoldUpAStartingHost)
{
    std::ofstream(dir + "/priv/Zentrova.ini") << settingsFile({});
    ASSERT_TRUE(std::ofstream(dir + "/priv/Mcrolist.txt"));
    fs::create_directory(dir + "/run/zentrova");
    ::chmod((dir + "/run/zentrova").c_str(), 0700);
    const int lock = ::open((dir + "/run/zentrova/zenthost.sock.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const auto start = std::chrono::steady_clock::now();
    const int status = runToEnd({ZENTHOST, "--priv", dir + "/priv", "--run", "zentlist"}, dir + "/run.log");
    const auto took = std::chrono::steady_clock::now() - start;
    ::close(lock);
    EXPECT_EQ(status, 0) << readFile(dir + "/run.log");
    EXPECT_LT(took, 15s);
    const Window list = waitForWindow("Zentrova Objects");
    EXPECT_TRUE(list) << readFile(dir + "/run.log");
    if (list)
        detached.push_back(windowPid(list));
    // The host --run started writes its messages beside the socket.
    const std::string hostLog = dir + "/run/zentrova/zenthost.log";
    EXPECT_TRUE(waitUntil([&] {
        return readFile(hostLog).find("is held by process " + std::to_string(::getpid())) != std::string::npos;
    })) << readFile(hostLog);
}

// A second start on the same private folder is the running host's: its window comes to
// the front, and the second process ends at once with status 0, saying so.
TEST_F(BarOnX, ASecondStartOnTheSameFolderRaisesTheRunningHost)
{
    startBar({});
    const Window first = waitForWindow("Zentrova host");
    startClient("above", true);
    ASSERT_LT(stackingIndex(first), stackingIndex(findWindow("Zentrova key client")));
    const pid_t second = spawn({ZENTHOST, "--priv", dir + "/priv"}, dir + "/second.log");
    int status = -1;
    EXPECT_TRUE(waitUntil([&] { return ::waitpid(second, &status, WNOHANG) == second; }, 15s))
        << "the second start did not end:\n"
        << readFile(dir + "/second.log");
    EXPECT_EQ(status, 0) << readFile(dir + "/second.log");
    EXPECT_NE(readFile(dir + "/second.log").find("already runs on"), std::string::npos)
        << readFile(dir + "/second.log");
    EXPECT_TRUE(waitUntil([&] { return stackingIndex(first) > stackingIndex(findWindow("Zentrova key client")); }))
        << "the running host's window was not raised";
    EXPECT_EQ(countWindows("Zentrova host"), 1);
}

}  // namespace

namespace {

// Layouts whose own key for a character carries another key symbol than the character's
// plain one (rightcaret, underbar, a Unicode key symbol where Latin-1 has one), which
// programs read as nothing or as a raw byte: such a character is typed as its plain symbol.
struct LayoutText {
    friend void PrintTo(const LayoutText& c, std::ostream* os) { *os << c.layout; }
    const char* layout;
    const char* variant;
    const char* text;
};

class LayoutWithOtherSymbols : public BarOnX, public ::testing::WithParamInterface<LayoutText> {
protected:
    void SetUp() override
    {
        BarOnX::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!findProgram("setxkbmap"))
            GTEST_SKIP() << "setxkbmap (package x11-xkb-utils) is not installed";
        ASSERT_EQ(runToEnd({"setxkbmap", "-layout", GetParam().layout, "-variant", GetParam().variant},
                           dir + "/setxkbmap.log"),
                  0)
            << readFile(dir + "/setxkbmap.log");
    }
};

// The key symbols of a client's key presses, modifier keys left out.
std::string pressedSymbols(const std::string& record)
{
    std::stringstream lines(record);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        std::stringstream fields(line);
        std::string what, name;
        fields >> what >> name;
        if (what == "press" && !isModifierKeysym(name))
            out += name + " ";
    }
    return out;
}

// The plain key symbol of each character of UTF-8 `text`, as pressedSymbols() has them.
std::string plainSymbols(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += n;
        const char* name = XKeysymToString(desktop::keys::keysymOf(c));
        out += std::string(name ? name : "?") + " ";
    }
    return out;
}

TEST_P(LayoutWithOtherSymbols, EachCharacterArrivesAsItsPlainKeySymbol)
{
    const std::string text = GetParam().text;
    startBar({{1, "M|" + text}});
    const std::string out = startClient("client", true);
    click(1);
    EXPECT_EQ(received(out, text), text) << readFile(out);
    EXPECT_EQ(pressedSymbols(readFile(out)), plainSymbols(text));
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutWithOtherSymbols,
                         ::testing::Values(LayoutText{"in", "tel-sarala", "a<b>c_d"},
                                           LayoutText{"my", "phonetic", "a<b>c_d"}, LayoutText{"gh", "gillbt", "aç<>_"},
                                           LayoutText{"lk", "tam_TAB", "é ß ñ ü ç å ø"},
                                           LayoutText{"in", "tam_tamilnet_TAB", "é ß ñ ü ç å ø"}),
                         [](const auto& info) {
                             std::string name = std::string(info.param.layout) + "_" + info.param.variant;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// gh(avn) leaves few key codes free. A program that falls behind reads each key in the
// map it has when it gets to the key, so a key code lent anew while its earlier keys
// wait unread turns them into the new symbol: a text with more symbols to lend than
// free key codes is lent them all before its first key all the same.
TEST_F(BarOnX, MoreSymbolsToLendThanFreeKeyCodesArriveExactInAProgramThatFallsBehind)
{
    if (!findProgram("setxkbmap"))
        GTEST_SKIP() << "setxkbmap (package x11-xkb-utils) is not installed";
    ASSERT_EQ(runToEnd({"setxkbmap", "-layout", "gh", "-variant", "avn"}, dir + "/setxkbmap.log"), 0)
        << readFile(dir + "/setxkbmap.log");
    const std::size_t free = emptyKeycodes().size();
    std::string text = "\xF0\x9F\x98\x80";  // U+1F600
    for (char32_t c = U'\u4E00'; c < U'\u4E00' + free + 4; ++c)
        text += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                 static_cast<char>(0x80 | (c & 0x3F))};
    startBar({{1, "M|" + text}});
    const std::string out = startClient("client", true, {"--lag", "40"});
    click(1);
    waitUntil([&] { return typed(readFile(out)).size() >= text.size(); }, 20s);
    EXPECT_EQ(received(out, text), text) << free << " key codes free; host log:\n" << readFile(dir + "/host.log");
}

// A text with more than twice as many symbols to lend as the free key codes hold at once
// is lent in turns. A key code takes its next symbol once the program has read its last
// key: a program that answers pings says so, and is then exact even far behind; the
// answers of others to pings of their own (a window manager's) are not taken for its own.
// A program that does not answer pings gets the quarter second it always had.
struct LateReader {
    const char* name;
    std::vector<std::string> client;  // zent_keyclient's options
    const char* windowManager;
    bool strayPongs;
};

void PrintTo(const LateReader& r, std::ostream* os) { *os << r.name; }

class ALateReader : public BarOnX, public ::testing::WithParamInterface<LateReader> {};

TEST_P(ALateReader, GetsMoreSymbolsThanTwiceTheFreeKeyCodesHoldExact)
{
    startWindowManager(GetParam().windowManager);
    if (IsSkipped() || HasFatalFailure())
        return;
    const std::size_t free = emptyKeycodes().size();
    ASSERT_GT(free, 0u);
    std::string run;
    for (char32_t c = U'\u4E00'; c < U'\u4E00' + 4 * free + 4; ++c)
        run += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                static_cast<char>(0x80 | (c & 0x3F))};
    const std::string text = run + "a" + run;
    startBar({{1, "M|" + text}});
    const std::string out = startClient("client", true, GetParam().client);
    const Window client = findWindow("Zentrova key client");
    ASSERT_NE(client, 0u);
    click(1);
    // Answers to pings that are not the host's: another id, or a window manager's own.
    const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False), ping = XInternAtom(dpy, "_NET_WM_PING", False);
    long stray = 0;
    waitUntil(
        [&] {
            for (int i = 0; GetParam().strayPongs && i < 20; ++i, ++stray) {
                XEvent e{};
                e.xclient.type = ClientMessage;
                e.xclient.window = DefaultRootWindow(dpy);
                e.xclient.message_type = protocols;
                e.xclient.format = 32;
                e.xclient.data.l[0] = static_cast<long>(ping);
                e.xclient.data.l[1] = stray % 2 ? 0x60000001 + stray / 2 % 10 : static_cast<long>(CurrentTime) + stray;
                e.xclient.data.l[2] = static_cast<long>(client);
                XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
            }
            XFlush(dpy);
            return typed(readFile(out)).size() >= text.size();
        },
        30s);
    EXPECT_EQ(received(out, text), text) << free << " key codes free; host log:\n" << readFile(dir + "/host.log");
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ALateReader,
    ::testing::Values(LateReader{"AnsweringPings", {"--ping", "gtk", "--lag", "15"}, "none", false},
                      LateReader{"AnsweringPingsAsQtDoes", {"--ping", "qt", "--lag", "15"}, "none", false},
                      LateReader{"AnsweringPingsAmongStrayAnswers", {"--ping", "gtk", "--lag", "15"}, "none", true},
                      LateReader{"AnsweringPingsUnderOpenbox", {"--ping", "gtk", "--lag", "15"}, "openbox", false},
                      LateReader{"AnsweringPingsUnderXfwm4", {"--ping", "qt", "--lag", "15"}, "xfwm4", false},
                      LateReader{"NotAnsweringPingsReadingAtOnce", {}, "none", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

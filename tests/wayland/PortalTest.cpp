// SPDX-License-Identifier: MIT
// Our side of the RemoteDesktop portal exchange, against fake_portal.py on a private
// session bus of the test's own (private-bus.conf: no service can be started on it):
// the calls in order, the user's answer, the restore token kept and offered again, and
// the keys exact through a portal that reorders overlapping calls, types a symbol at the
// level Shift gives, drops what its layout lacks and loses a new session's first keys.
// The real desktops' portals are tried in tests/desktops.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QEventLoop>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "platform/desktop/wayland/PortalKeys.h"
#include "tests/common/Watching.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class Portal : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip leaves SetUp with dir still empty; TearDown runs all the same and relies on that.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no private session bus: run under dbus-run-session";
        if (::access("/usr/bin/python3", X_OK) != 0 ||
            std::system("/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null") != 0)
            GTEST_SKIP() << "the fake portal needs python3-dbus and python3-gi";
        // mkdtemp writes the final name over the X's, so it needs a writable buffer. dir is set
        // after it succeeds, so TearDown removes nothing but a folder made here.
        std::string tmpl = (fs::temp_directory_path() / "zent-portal.XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(tmpl.data()));
        dir = tmpl;
    }

    void TearDown() override
    {
        // The fake goes first, because its log is in the folder removed next.
        stopFake();
        if (!dir.empty())
            fs::remove_all(dir);
    }

    void startFake(const std::string& answer, int version)
    {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        fake = ::fork();
        // In the child, standard output becomes the pipe. execl returns only on failure, and _exit
        // then ends the copy without running the test program's exit handlers or flushing its
        // buffers a second time.
        if (fake == 0) {
            ::dup2(out[1], 1);
            ::execl("/usr/bin/python3", "python3", FAKE_PORTAL, log().c_str(), answer.c_str(),
                    std::to_string(version).c_str(), nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        char ready[8] = {};
        // Blocks until the fake reports itself on its standard output. The parent has closed its
        // own write end, so a fake that dies early gives end of file and a failed test, not a
        // hang.
        ASSERT_EQ(::read(out[0], ready, 5), 5) << "the fake portal did not start";
        ::close(out[0]);
    }

    void stopFake()
    {
        // The guard matters: kill with pid 0 would signal the test's own process group, and with
        // -1, after a failed fork, every process it may signal.
        if (fake > 0) {
            ::kill(fake, SIGTERM);
            ::waitpid(fake, nullptr, 0);
            fake = 0;
        }
    }

    std::string log() const { return dir + "/calls.jsonl"; }
    std::string tokenFile() const { return dir + "/state/zentrova/portal-restore-token"; }

    // Reads the log afresh, one JSON object a line, and returns the entries in the order logged:
    // those named only, or all of them for null. A log that does not exist gives an empty list.
    std::vector<json> calls(const char* only = nullptr) const
    {
        std::vector<json> out;
        std::ifstream in(log());
        for (std::string line; std::getline(in, line);) {
            json j = json::parse(line);
            if (!only || j["call"] == only)
                out.push_back(j);
        }
        return out;
    }

    // The portal's keys, on a US layout as the fake's.
    std::unique_ptr<desktop::PortalKeys> keys(desktop::PortalKeys::Timings timings = {})
    {
        return std::make_unique<desktop::PortalKeys>(QDBusConnection::sessionBus(), QString::fromStdString(tokenFile()),
                                                     usLayout, timings);
    }

    bool send(desktop::PortalKeys& keys, const char* text, std::string* why, int stopAfterWaits = -1)
    {
        int waits = 0;
        return keys.send(
            platform::parseKeys(text).strokes, 0,
            [&](int ms) {
                if (++waits == stopAfterWaits)
                    keys.stop();
                QEventLoop().processEvents(QEventLoop::AllEvents, ms);
            },
            why);
    }

    // What the fake typed, and the keys it holds down now.
    std::string typed() const { return zent_test::readFile(log() + ".typed"); }
    std::string down() const { return zent_test::readFile(log() + ".down"); }

    // The fake's layout: US, capitals and shifted symbols with Shift, nothing else.
    static std::vector<std::optional<desktop::PortalKey>>
    usLayout(const std::vector<desktop::keys::PlannedKey>& planned)
    {
        static const std::string shifted = "~!@#$%^&*()_+{}|:\"<>?";
        std::vector<std::optional<desktop::PortalKey>> out;
        for (const auto& key : planned) {
            if ((key.keysym >= 0x80 && key.keysym < 0xff00) || key.keysym > 0xffff) {
                out.emplace_back();
                continue;
            }
            out.push_back(desktop::withoutLayout(key));
            if (key.keysym < 0x80 && shifted.find(static_cast<char>(key.keysym)) != std::string::npos)
                out.back()->held.insert(out.back()->held.begin(), 0xffe1);
        }
        return out;
    }

    std::string dir;
    pid_t fake = 0;
};

TEST_F(Portal, TheUserIsAskedOnceThenKeysGoInOrderWithTheirLevelAndTheTokenIsKept)
{
    startFake("allow", 2);
    auto portal = keys();
    ASSERT_TRUE(portal->connected()) << portal->whyNot();
    std::string why;
    ASSERT_TRUE(send(*portal, "aB~!^c", &why)) << why;
    ASSERT_TRUE(send(*portal, "z", &why)) << why;

    std::vector<std::string> order;
    for (const auto& c : calls())
        if (c["call"] != "NotifyKeyboardKeysym")
            order.push_back(c["call"]);
    EXPECT_EQ(order, (std::vector<std::string>{"CreateSession", "SelectDevices", "Start"}));
    const json select = calls("SelectDevices").at(0)["args"][1];
    EXPECT_EQ(select["types"], 1);
    EXPECT_EQ(select["persist_mode"], 2);
    EXPECT_FALSE(select.contains("restore_token"));

    std::vector<std::pair<int, int>> notified;
    for (const auto& c : calls("NotifyKeyboardKeysym"))
        notified.emplace_back(c["args"][1], c["args"][2]);
    // A Ctrl tap that brings the keyboard up; a; Shift, B; Shift up, Return; Shift, !;
    // Shift up, Ctrl, c, Ctrl up; z
    const std::vector<std::pair<int, int>> expected{{0xffe3, 1}, {0xffe3, 0}, {0x61, 1},   {0x61, 0},   {0xffe1, 1},
                                                    {0x42, 1},   {0x42, 0},   {0xffe1, 0}, {0xff0d, 1}, {0xff0d, 0},
                                                    {0xffe1, 1}, {0x21, 1},   {0x21, 0},   {0xffe1, 0}, {0xffe3, 1},
                                                    {0x63, 1},   {0x63, 0},   {0xffe3, 0}, {0x7a, 1},   {0x7a, 0}};
    EXPECT_EQ(notified, expected);
    EXPECT_EQ(typed(), "aB\n!<C-c>z");

    std::ifstream token(tokenFile());
    std::string saved;
    std::getline(token, saved);
    EXPECT_EQ(saved, "token-from-the-portal");

    auto again = keys();
    ASSERT_TRUE(send(*again, "x", &why)) << why;
    EXPECT_EQ(calls("SelectDevices").at(1)["args"][1]["restore_token"], "token-from-the-portal");
}

TEST_F(Portal, ALongMixedTextArrivesExactAndNothingStaysDown)
{
    startFake("allow", 1);
    auto portal = keys();
    std::string text, expected;
    for (int i = 0; i < 40; ++i) {
        text += "abc XYZ 123 !@#{TAB}~";
        expected += "abc XYZ 123 !@#\t\n";
    }
    std::string why;
    ASSERT_TRUE(send(*portal, text.c_str(), &why)) << why;
    EXPECT_EQ(typed(), expected);
    EXPECT_EQ(down(), "");
    const json select = calls("SelectDevices").at(0)["args"][1];
    EXPECT_FALSE(select.contains("persist_mode")) << "a version 1 portal keeps no token";
    EXPECT_FALSE(fs::exists(tokenFile()));
}

TEST_F(Portal, CharactersTheLayoutLacksAreNamedAndTheRestIsTyped)
{
    startFake("allow", 1);
    auto portal = keys();
    std::string why;
    EXPECT_FALSE(send(*portal, "aé ßbé Ж", &why));
    EXPECT_EQ(typed(), "a b ");
    EXPECT_NE(why.find("\"é\" \"ß\" \"Ж\" are not on the keyboard layout"), std::string::npos) << why;
    EXPECT_EQ(down(), "");
}

TEST_F(Portal, AStopMidTextLetsGoOfEverything)
{
    startFake("allow", 1);
    auto portal = keys();
    std::string why;
    ASSERT_TRUE(send(*portal, "a", &why)) << why;
    // The stop comes while Shift is held for the capitals.
    EXPECT_FALSE(send(*portal, std::string(300, 'A').c_str(), &why, 2));
    EXPECT_NE(why.find("stopped by the host after"), std::string::npos) << why;
    EXPECT_LT(typed().size(), 301u);
    EXPECT_EQ(down(), "");
}

// Refused, cancelled or unanswered: the reason says so, a question left open is
// withdrawn, and the next keys open a session of a new name that works.
struct Unanswered {
    friend void PrintTo(const Unanswered& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* answer;
    const char* said;
    bool withdrawn;  // the request was closed by us
};

class PortalQuestion : public Portal, public testing::WithParamInterface<Unanswered> {};

TEST_P(PortalQuestion, LeavesAReasonAndTheNextKeysWork)
{
    startFake(GetParam().answer, 1);
    auto portal = keys({.answerMs = 400, .settleMs = 300});
    std::string why;
    EXPECT_FALSE(send(*portal, "abc", &why));
    EXPECT_NE(why.find(GetParam().said), std::string::npos) << why;
    // A late answer comes meanwhile, and changes nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    EXPECT_EQ(calls("Request.Close").size(), GetParam().withdrawn ? 1u : 0u);
    EXPECT_EQ(calls("Session.Close").size(), 1u) << "the unused session stays open";
    ASSERT_TRUE(send(*portal, "abc", &why)) << why;
    EXPECT_EQ(typed(), "abc");
    const auto sessions = calls("CreateSession");
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_NE(sessions[0]["args"][0]["session_handle_token"], sessions[1]["args"][0]["session_handle_token"]);
}

INSTANTIATE_TEST_SUITE_P(Portal, PortalQuestion,
                         testing::Values(Unanswered{"Cancelled", "deny-once", "question was cancelled", false},
                                         Unanswered{"TimedOut", "silent-once", "nobody answered", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Portal, AUserWhoSaysNoGetsNoKeysAndIsToldWhy)
{
    startFake("deny", 2);
    auto portal = keys();
    std::string why;
    EXPECT_FALSE(send(*portal, "abc", &why));
    EXPECT_NE(why.find("cancelled"), std::string::npos) << why;
    EXPECT_TRUE(calls("NotifyKeyboardKeysym").empty());
}

TEST_F(Portal, ABusWithoutThePortalSaysSo)
{
    auto portal = keys();
    EXPECT_FALSE(portal->connected());
    EXPECT_NE(portal->whyNot().find("no RemoteDesktop portal"), std::string::npos) << portal->whyNot();
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt's event loop and D-Bus need an application object, so it is made before the tests run and
    // outlives them.
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

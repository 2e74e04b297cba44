// SPDX-License-Identifier: MIT
// Our side of the RemoteDesktop portal exchange, against fake_portal.py on the private
// session bus that dbus-run-session gives this test program: the calls in order, the
// user's answer, the restore token kept and offered again, the keys as key symbols.
// No real desktop's portal runs on this machine.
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
#include <nlohmann/json.hpp>
#include <string>

#include "platform/desktop/wayland/PortalKeys.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test gets its own folder for the call log and the token file, and runs at most one fake
// portal. The bus is shared by all tests, so a fake must be gone before the next test begins.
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

    bool send(desktop::PortalKeys& keys, const char* text, std::string* why)
    {
        // The wait callback processes Qt events for up to ms milliseconds instead of sleeping, so
        // D-Bus signals can be delivered while send waits.
        return keys.send(
            platform::parseKeys(text).strokes, 0, [](int ms) { QEventLoop().processEvents(QEventLoop::AllEvents, ms); },
            why);
    }

    std::string dir;
    pid_t fake = 0;
};

TEST_F(Portal, TheUserIsAskedOnceThenKeysGoAsSymbolsInOrderAndTheTokenIsKept)
{
    startFake("allow", 2);
    desktop::PortalKeys keys(QDBusConnection::sessionBus(), QString::fromStdString(tokenFile()));
    ASSERT_TRUE(keys.connected()) << keys.whyNot();
    std::string why;
    ASSERT_TRUE(send(keys, "aB~é^c", &why)) << why;
    ASSERT_TRUE(send(keys, "z", &why)) << why;

    std::vector<std::string> order;
    // The key calls are left out, so what remains shows that two sends needed just one session and
    // one question to the user.
    for (const auto& c : calls())
        if (c["call"] != "NotifyKeyboardKeysym")
            order.push_back(c["call"]);
    EXPECT_EQ(order, (std::vector<std::string>{"CreateSession", "SelectDevices", "Start"}));
    const json select = calls("SelectDevices").at(0)["args"][1];
    // In the portal's interface, device type 1 is the keyboard alone, and persist mode 2 keeps the
    // permission until it is revoked.
    EXPECT_EQ(select["types"], 1);
    EXPECT_EQ(select["persist_mode"], 2);
    // The folder is new, so there is no saved token to offer yet.
    EXPECT_FALSE(select.contains("restore_token"));

    // Pairs of key symbol and state, 1 for press and 0 for release. For ^c, Control (0xffe3) goes
    // down before c (0x63) and up after it; B is 0x42 with no Shift around it.
    std::vector<std::pair<int, int>> notified;
    for (const auto& c : calls("NotifyKeyboardKeysym"))
        notified.emplace_back(c["args"][1], c["args"][2]);
    // a, B (Shift with a letter goes as the capital), Return, eacute, Ctrl+c, z
    const std::vector<std::pair<int, int>> expected{{0x61, 1},   {0x61, 0},   {0x42, 1}, {0x42, 0},   {0xff0d, 1},
                                                    {0xff0d, 0}, {0xe9, 1},   {0xe9, 0}, {0xffe3, 1}, {0x63, 1},
                                                    {0x63, 0},   {0xffe3, 0}, {0x7a, 1}, {0x7a, 0}};
    EXPECT_EQ(notified, expected);

    std::ifstream token(tokenFile());
    std::string saved;
    std::getline(token, saved);
    EXPECT_EQ(saved, "token-from-the-portal");

    // A second object shares nothing with the first but the token file, as a later run of the host
    // would. Its SelectDevices is the second in the same log, hence at(1).
    desktop::PortalKeys again(QDBusConnection::sessionBus(), QString::fromStdString(tokenFile()));
    ASSERT_TRUE(send(again, "x", &why)) << why;
    EXPECT_EQ(calls("SelectDevices").at(1)["args"][1]["restore_token"], "token-from-the-portal");
}

TEST_F(Portal, AVersionWithoutRestoreTokensIsAskedForNone)
{
    startFake("allow", 1);
    desktop::PortalKeys keys(QDBusConnection::sessionBus(), QString::fromStdString(tokenFile()));
    std::string why;
    ASSERT_TRUE(send(keys, "a", &why)) << why;
    // Version 1 of the interface has neither persist_mode nor tokens, so the option must be
    // absent, and the keys must still go through.
    const json select = calls("SelectDevices").at(0)["args"][1];
    EXPECT_FALSE(select.contains("persist_mode"));
    EXPECT_FALSE(fs::exists(tokenFile()));
}

TEST_F(Portal, AUserWhoSaysNoGetsNoKeysAndIsToldWhy)
{
    startFake("deny", 2);
    desktop::PortalKeys keys(QDBusConnection::sessionBus(), QString::fromStdString(tokenFile()));
    std::string why;
    EXPECT_FALSE(send(keys, "abc", &why));
    EXPECT_NE(why.find("did not allow"), std::string::npos) << why;
    // The refusal must come before the first key: not even the a of "abc" may be logged.
    EXPECT_TRUE(calls("NotifyKeyboardKeysym").empty());
}

TEST_F(Portal, ABusWithoutThePortalSaysSo)
{
    // No startFake here, so nothing offers the portal on the private bus, and the object must
    // report that from construction, before any send.
    desktop::PortalKeys keys(QDBusConnection::sessionBus(), QString::fromStdString(tokenFile()));
    EXPECT_FALSE(keys.connected());
    EXPECT_NE(keys.whyNot().find("no RemoteDesktop portal"), std::string::npos) << keys.whyNot();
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

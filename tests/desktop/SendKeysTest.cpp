// SPDX-License-Identifier: MIT
// The desktop host's sendKeys where no key can reach a window: a wrong key string is
// told on the log and in the host's own message place with its position; with no X
// display the host says so once. The bar's status line is the bar's alone.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/DesktopHost.h"
#include "platform/desktop/keys/KeySettings.h"
#include "tests/desktop/HostFixture.h"

namespace {

// Checks what sendKeys reports through two channels, the Qt log and the window's status line, and
// how key settings are read from the environment. A Qt message handler is a plain function without
// state, so this pointer leads it to the running test's list. The fixture sets it before
// installing the handler and clears it after putting the old handler back.
std::vector<std::string>* logged = nullptr;

void keepMessage(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (logged && type == QtWarningMsg)
        logged->push_back(text.toStdString());
}

class SendKeysTest : public zent_test::DesktopHostFixture {
protected:
    void SetUp() override
    {
        DesktopHostFixture::SetUp();
        if (HasFatalFailure())
            return;
        logged = &warnings;
        previous = qInstallMessageHandler(keepMessage);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previous);
        logged = nullptr;
        DesktopHostFixture::TearDown();
    }

    std::vector<std::string> warnings;
    QtMessageHandler previous = nullptr;
};

// Its position, not the text, which may be a password.
TEST_F(SendKeysTest, AWrongKeyStringIsToldWithItsPositionAndTheBarIsToldNothing)
{
    host->sendKeys("secret{FOO}c");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("unknown key name \"FOO\" at position 7"), std::string::npos) << warnings[0];
    EXPECT_EQ(warnings[0].find("secret"), std::string::npos) << warnings[0];
    EXPECT_EQ(host->window().hostMessage().toStdString(), warnings[0]);
    EXPECT_EQ(host->window().status(), "");
}

TEST_F(SendKeysTest, WithoutAnXDisplayTheHostSaysSoOnceOnItsLogAndInItsOwnPlace)
{
    host->sendKeys("abc");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("not on an X display"), std::string::npos) << warnings[0];
    EXPECT_TRUE(host->window().hostMessage().startsWith("Keys are not sent")) << warnings[0];
    EXPECT_EQ(host->window().status(), "");
    // Said until the next press, then once only.
    host->sendKeys("def");
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_EQ(host->window().hostMessage(), "");
}

TEST(KeySettings, ComeFromTheEnvironmentAndABadValueKeepsTheDefault)
{
    ::setenv("ZENTHOST_KEY_PAUSE", "15", 1);
    ::setenv("ZENTHOST_KEY_WAIT", "two seconds", 1);
    // The values are kept in the returned object, so the variables can be removed before the
    // checks.
    const auto settings = desktop::KeySettings::fromEnvironment();
    ::unsetenv("ZENTHOST_KEY_PAUSE");
    ::unsetenv("ZENTHOST_KEY_WAIT");
    EXPECT_EQ(settings.pauseMs, 15);
    // "two seconds" is not a number, so the default stays, while the good pause value beside it is
    // still taken.
    EXPECT_EQ(settings.programWaitMs, desktop::KeySettings::defaultProgramWaitMs);
    // The environment is read anew at each call: with the variable gone, the pause is 0 again.
    EXPECT_EQ(desktop::KeySettings::fromEnvironment().pauseMs, 0);
}

}  // namespace

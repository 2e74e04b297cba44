// SPDX-License-Identifier: MIT
// "Start with the Session" on the host's File menu writes and removes the user's XDG
// autostart entry, and reports a folder it cannot write to.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/common/PluginLoader.h"
#include "platform/desktop/Autostart.h"
#include "platform/desktop/Dialogs.h"
#include "platform/desktop/HostWindow.h"

namespace {

// Drives the host window's StartWithSession action, and the autostart functions themselves,
// against a throwaway config folder and reads the resulting desktop entry back from disk. SetUp
// points XDG_CONFIG_HOME at that folder before a test body builds its window, and TearDown puts
// the earlier value back for the tests that follow. The variable belongs to the whole process, so
// these tests cannot share it with others running in threads beside them.
class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config.isValid());
        old = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", old); }
    QString entry() const { return config.path() + "/autostart/zentrova.desktop"; }
    QTemporaryDir config;
    QByteArray old;
};

TEST_F(AutostartTest, TheMenuEntryAddsAndRemovesTheAutostartEntry)
{
    desktop::HostWindow window;
    // The space and the apostrophe make the folder need quotes in Exec; the apostrophe itself is
    // written as it is.
    window.setPrivateFolder("/srv/bars/ann's bar");
    auto* session = window.findChild<QAction*>("StartWithSession");
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(session->isChecked());

    session->trigger();
    ASSERT_TRUE(QFile::exists(entry()));
    QFile file(entry());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    // The next login opens the same folder, and a removed program is not tried.
    const QString program = QString::fromStdString(platform::programPath());
    EXPECT_TRUE(text.contains("\nExec=\"" + program + "\" --priv \"/srv/bars/ann's bar\"\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nTryExec=" + program + "\n")) << text.toStdString();
    // A second window sees the entry that is there.
    EXPECT_TRUE(desktop::HostWindow().findChild<QAction*>("StartWithSession")->isChecked());

    // The format check is an extra: it runs only where desktop-file-validate is installed.
    QString validate = QStandardPaths::findExecutable("desktop-file-validate");
    if (!validate.isEmpty()) {
        QProcess check;
        check.start(validate, {entry()});
        ASSERT_TRUE(check.waitForFinished());
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    }

    session->trigger();
    EXPECT_FALSE(QFile::exists(entry()));
    EXPECT_FALSE(session->isChecked());
}

TEST_F(AutostartTest, ExecQuotesAPathWithSpacesAndSpecialCharacters)
{
    QString why;
    ASSERT_TRUE(desktop::setAutostart(true, {"/opt/my apps/zent$host%1", "--priv", "/a\\b"}, &why))
        << why.toStdString();
    QFile file(entry());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("\nExec=\"/opt/my apps/zent\\\\$host%%1\" --priv \"/a\\\\\\\\b\"\n"))
        << text.toStdString();
    // TryExec is a bare path, not a command line, so the same program stands there without quotes,
    // \$ or %%.
    EXPECT_TRUE(text.contains("\nTryExec=/opt/my apps/zent$host%1\n")) << text.toStdString();
}

TEST_F(AutostartTest, ARelativeConfigHomeIsIgnored)
{
    qputenv("XDG_CONFIG_HOME", "relative/config");
    EXPECT_TRUE(desktop::autostartPath().startsWith("/")) << desktop::autostartPath().toStdString();
}

TEST_F(AutostartTest, AFolderThatCannotBeWrittenIsReportedAndTheMenuStaysUnchecked)
{
    // A file where the autostart folder should be.
    QFile blocker(config.path() + "/autostart");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    desktop::HostWindow window;
    auto* session = window.findChild<QAction*>("StartWithSession");
    QString shown;
    // The report is answered here, and its title kept as proof that it came up.
    window.dialogs().setHook([&](QDialog& d, desktop::DialogKind) {
        shown = d.windowTitle();
        d.accept();
    });
    session->trigger();
    EXPECT_EQ(shown, "Zentrova");
    // Triggering a checkable action flips its check first, so the host has to take it back after
    // the failure.
    EXPECT_FALSE(session->isChecked());
}

}  // namespace

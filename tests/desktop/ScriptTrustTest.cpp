// SPDX-License-Identifier: MIT
// A script is loaded into the host only from the program's own folder or from a scripts
// folder that no other user could have changed; loading runs the library's constructors,
// so a refused file must never be opened at all.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "platform/desktop/DesktopHost.h"

namespace {

QStringList warnings;

void keepWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        warnings << text;
}

struct ScriptCase {
    friend void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    mode_t folderMode, fileMode;
    bool othersFile = false;    // the plug-in belongs to another user (needs root)
    bool othersFolder = false;  // and so does the scripts folder
    std::string refusal = {};   // a part of the warning; empty when the script runs
};

class ScriptTrust : public ::testing::TestWithParam<ScriptCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        marker = dir.path().toStdString() + "/loaded";
        ::setenv("ZENT_TEST_MARKER", marker.c_str(), 1);
        warnings.clear();
        previous = qInstallMessageHandler(keepWarnings);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previous);
        ::unsetenv("ZENT_TEST_MARKER");
    }

    QTemporaryDir dir;
    std::string marker;
    QtMessageHandler previous = nullptr;
};

TEST_P(ScriptTrust, ARefusedPluginIsNeverOpened)
{
    const ScriptCase& c = GetParam();
    if ((c.othersFile || c.othersFolder) && ::geteuid() != 0)
        GTEST_SKIP() << "a file of another user needs root to make";
    const std::string scripts = dir.path().toStdString() + "/scripts";
    // Each case has a name of its own: a library once loaded stays in the process.
    const std::string plugin = scripts + "/libmark" + c.name + ".so";
    std::filesystem::create_directory(scripts);
    std::filesystem::copy_file(ZENT_MARKER_SCRIPT, plugin);
    ASSERT_EQ(::chmod(plugin.c_str(), c.fileMode), 0);
    ASSERT_EQ(::chmod(scripts.c_str(), c.folderMode), 0);
    if (c.othersFile) {
        ASSERT_EQ(::chown(plugin.c_str(), 54322, 54322), 0);
    }
    if (c.othersFolder) {
        ASSERT_EQ(::chown(scripts.c_str(), 54322, 54322), 0);
    }

    desktop::DesktopHost host(desktop::DesktopOptions{
        dir.path(), ZENT_PLUGIN_DIR, {ZENT_PLUGIN_DIR, QString::fromStdString(scripts)}, ZENT_PICTURE_DIR});
    host.play(std::string("mark") + c.name);

    if (c.refusal.empty()) {
        EXPECT_TRUE(std::filesystem::exists(marker)) << "the marker plug-in never ran: the test shows nothing";
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
    } else {
        EXPECT_FALSE(std::filesystem::exists(marker)) << "a refused plug-in was loaded";
        ASSERT_EQ(warnings.size(), 1) << warnings.join("\n").toStdString();
        EXPECT_NE(warnings[0].toStdString().find(c.refusal), std::string::npos) << warnings[0].toStdString();
        EXPECT_NE(warnings[0].toStdString().find(scripts), std::string::npos) << warnings[0].toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptTrust,
    ::testing::Values(ScriptCase{"OwnFileInAPrivateFolder", 0700, 0644},
                      ScriptCase{"OwnFileInAFolderOthersMayRead", 0755, 0755},
                      ScriptCase{"AnotherUsersFile", 0700, 0644, true, false, "belongs to user id 54322"},
                      ScriptCase{"AFileOthersMayWrite", 0700, 0666, false, false,
                                 "writable by other users (mode 0666)"},
                      ScriptCase{"AFolderOthersMayWrite", 0777, 0644, false, false, "scripts are not taken from"},
                      ScriptCase{"AnotherUsersFolder", 0755, 0644, false, true, "belongs to user id 54322"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// SPDX-License-Identifier: MIT
// The real programs run as an ordinary user (zent_folders_a) on private folders that
// another user (zent_folders_b) made or could have changed: refused with the reason,
// nothing read; folders of the user's own pass. Making the users and their files needs
// root, as CI has.
#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "platform/linux/CommandLine.h"
#include "tests/common/SettingsFile.h"
#include "tests/common/TempFolder.h"
#include "tests/common/Watching.h"

namespace {

namespace fs = std::filesystem;

struct User {
    uid_t uid;
    gid_t gid;
};

// The user, made when missing; tests that run at once may make it at the same moment.
std::optional<User> ensureUser(const std::string& name)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (const passwd* pw = ::getpwnam(name.c_str()))
            return User{pw->pw_uid, pw->pw_gid};
        zent_test::runProgram("useradd --system --no-create-home --shell /usr/sbin/nologin " + name + " 2>&1");
    }
    return std::nullopt;
}

std::string slurp(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

mode_t modeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

enum class Owner { A, B, Root };

// The message of a button in the settings that the tests write.
constexpr const char* readMark = "Their program";

class ForeignFolders : public ::testing::Test {
protected:
    // The programs copied where the users can run them: the build tree may sit in a
    // folder that only root may enter.
    static void SetUpTestSuite()
    {
        if (::geteuid() != 0)
            return;
        char tmpl[] = "/tmp/zent-folders-prefix-XXXXXX";
        if (!::mkdtemp(tmpl))
            return;
        prefix_ = tmpl;
        ::chmod(tmpl, 0755);
        const fs::path bin(ZENT_BIN_DIR), plugins(ZENT_PLUGIN_DIR);
        const fs::path data = bin / ".." / "share" / "zentrova";
        fs::create_directories(prefix_ + "/bin");
        fs::create_directories(prefix_ + "/lib/zentrova");
        fs::create_directories(prefix_ + "/share/zentrova");
        for (const char* program : {"zentsim", "zenthost"})
            fs::copy_file(bin / program, prefix_ + "/bin/" + program);
        for (const char* plugin : {"libzentform.so", "libzentlist.so"})
            fs::copy_file(plugins / plugin, prefix_ + "/lib/zentrova/" + plugin);
        fs::copy(data, prefix_ + "/share/zentrova", fs::copy_options::recursive);
    }
    static void TearDownTestSuite()
    {
        if (!prefix_.empty())
            fs::remove_all(prefix_);
        prefix_.clear();
    }

    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "folders of other users need root to make (and useradd, setpriv)";
        if (!platform::linux_host::findProgram("setpriv"))
            GTEST_SKIP() << "setpriv is not installed";
        auto a = ensureUser("zent_folders_a"), b = ensureUser("zent_folders_b");
        ASSERT_TRUE(a && b) << "useradd could not make the test's users";
        a_ = *a;
        b_ = *b;
        ASSERT_FALSE(prefix_.empty()) << "the programs could not be copied";
        ASSERT_FALSE(ws_.empty());
        ::chmod(ws_.c_str(), 0755);
        // The settings, once read, show in the transcript.
        std::ofstream(path("scenario.zs")) << "screen 600\nopen\ninspect BARPAGE bttnmsg\n";
        ::chmod(path("scenario.zs").c_str(), 0644);
        folder("run", Owner::A, 0700);
        folder("home", Owner::A, 0755);
    }

public:
    std::string path(const std::string& name) const { return ws_ + "/" + name; }

    void give(const std::string& name, Owner owner, mode_t mode) const
    {
        const User u = owner == Owner::A ? a_ : owner == Owner::B ? b_ : User{0, 0};
        ASSERT_EQ(::lchown(path(name).c_str(), u.uid, u.gid), 0) << name;
        ASSERT_EQ(::chmod(path(name).c_str(), mode), 0) << name;
    }
    void folder(const std::string& name, Owner owner, mode_t mode) const
    {
        fs::create_directories(path(name));
        give(name, owner, mode);
    }
    // A bar's two files in `dir`, written by `owner`: one button runs a program of theirs.
    void barFiles(const std::string& dir, Owner owner, mode_t mode) const
    {
        std::ofstream(path(dir + "/Zentrova.ini")) << zent_test::settingsFile(
            {{1, "ZENTRKEY1|E|/tmp/theirs||" + std::string(readMark) + "|"}}, "RECORDER|recorder||\n");
        std::ofstream(path(dir + "/Mcrolist.txt")) << "F5 = Print\n";
        for (const char* file : {"Zentrova.ini", "Mcrolist.txt"})
            give(dir + "/" + file, owner, mode);
    }

protected:
    std::string asA(const std::string& env) const
    {
        return "setpriv --reuid=" + std::to_string(a_.uid) + " --regid=" + std::to_string(a_.gid) +
               " --clear-groups env -i PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen HOME=" + path("home") +
               " XDG_RUNTIME_DIR=" + path("run") + " " + env + " ";
    }

    // `command` (a program of the copied prefix and its arguments) as zent_folders_a,
    // in `cwd`, with only the environment given; standard error with the output.
    zent_test::ProgramRun runAsA(const std::string& command, const std::string& env = {},
                                 const std::string& cwd = "/") const
    {
        return zent_test::runProgram("cd " + cwd + " && " + asA(env) + prefix_ + "/bin/" + command + " 2>&1");
    }

    static std::string prefix_;
    zent_test::TempFolder folder_{"zent-folders"};
    const std::string& ws_ = folder_.path();
    User a_{}, b_{};
};

std::string ForeignFolders::prefix_;

struct FolderCase {
    friend void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    // Builds the folders; returns the --priv folder ("" for the program's own).
    std::string (*build)(const ForeignFolders&);
    std::string refusal;  // a part of the message; empty when the bar opens
};

// The program that takes the folder.
struct Program {
    friend void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }
    const char* name;
};

class PrivOption : public ForeignFolders, public ::testing::WithParamInterface<std::tuple<Program, FolderCase>> {};

TEST_P(PrivOption, TheFolderIsTakenOnlyWhenNoOtherUserCouldHaveChangedIt)
{
    const auto& [p, c] = GetParam();
    const std::string program = p.name;
    const std::string priv = c.build(*this);
    const std::string ini = priv.empty() ? std::string() : slurp(path(priv + "/Zentrova.ini"));
    const mode_t mode = priv.empty() ? 0 : modeOf(path(priv));
    const std::string privArg = priv.empty() ? "" : " --priv " + path(priv);
    const std::string scenario = path("scenario.zs");
    const auto r = program == "zentsim" ? runAsA("zentsim" + privArg + " " + scenario)
                                        : runAsA("zenthost --scenario " + scenario + privArg);
    if (c.refusal.empty()) {
        EXPECT_EQ(r.status, 0) << r.out;
        if (!priv.empty()) {
            EXPECT_NE(r.out.find(readMark), std::string::npos) << "the settings were not read:\n" << r.out;
        }
        return;
    }
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find(program + ": " + path(priv.substr(0, priv.find('/')))), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.refusal), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(readMark), std::string::npos) << "the settings were read:\n" << r.out;
    EXPECT_EQ(r.out.find("\"ev\""), std::string::npos) << "a transcript:\n" << r.out;
    EXPECT_EQ(slurp(path(priv + "/Zentrova.ini")), ini);
    EXPECT_EQ(modeOf(path(priv)), mode) << "another user's folder was changed";
}

const FolderCase folderCases[] = {
    FolderCase{"TheProgramsOwnTemporaryFolder", [](const ForeignFolders&) { return std::string(); }, ""},
    FolderCase{"AFolderOfTheUsersOwn",
               [](const ForeignFolders& p) {
                   p.folder("priv", Owner::A, 0700);
                   p.barFiles("priv", Owner::A, 0600);
                   return std::string("priv");
               },
               ""},
    FolderCase{"AnotherUsersFolderOpenToAll",
               [](const ForeignFolders& p) {
                   p.folder("priv", Owner::B, 0777);
                   p.barFiles("priv", Owner::B, 0666);
                   return std::string("priv");
               },
               "belongs to user zent_folders_b, not to user zent_folders_a"},
    FolderCase{"ALinkToAnotherUsersFolder",
               [](const ForeignFolders& p) {
                   p.folder("theirs", Owner::B, 0755);
                   p.barFiles("theirs", Owner::B, 0644);
                   fs::create_directory_symlink(p.path("theirs"), p.path("priv"));
                   return std::string("priv");
               },
               ", which leads to "},
    FolderCase{"UnderAFolderItsGroupMayWrite",
               [](const ForeignFolders& p) {
                   p.folder("share", Owner::A, 0775);
                   p.folder("share/priv", Owner::A, 0700);
                   p.barFiles("share/priv", Owner::A, 0600);
                   return std::string("share/priv");
               },
               "a folder above"},
    FolderCase{"UnderARootFolderAllMayWriteWithoutTheStickyBit",
               [](const ForeignFolders& p) {
                   p.folder("shared", Owner::Root, 0777);
                   p.folder("shared/priv", Owner::A, 0700);
                   p.barFiles("shared/priv", Owner::A, 0600);
                   return std::string("shared/priv");
               },
               "is writable by other users and not sticky (mode 0777)"},
    FolderCase{"UnderARootFolderWithTheStickyBit",
               [](const ForeignFolders& p) {
                   p.folder("shared", Owner::Root, 01777);
                   p.folder("shared/priv", Owner::A, 0700);
                   p.barFiles("shared/priv", Owner::A, 0600);
                   return std::string("shared/priv");
               },
               ""},
};

INSTANTIATE_TEST_SUITE_P(Folders, PrivOption,
                         ::testing::Combine(::testing::Values(Program{"zentsim"}, Program{"zenthost"}),
                                            ::testing::ValuesIn(folderCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// The desktop host's own folder, $XDG_DATA_HOME/zentrova/priv, where another user
// made it in a shared data folder: the bar does not open, and that user's files stay.
TEST_F(ForeignFolders, AnotherUsersDefaultFolderInASharedDataHomeIsRefused)
{
    folder("shared", Owner::Root, 01777);
    folder("shared/zentrova", Owner::B, 0777);
    folder("shared/zentrova/priv", Owner::B, 0777);
    barFiles("shared/zentrova/priv", Owner::B, 0666);
    const std::string ini = slurp(path("shared/zentrova/priv/Zentrova.ini"));

    const auto r = runAsA("zenthost --exit-after-paint", "XDG_DATA_HOME=" + path("shared"));
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("zenthost: " + path("shared/zentrova/priv") + " belongs to user zent_folders_b"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("choose another with --priv"), std::string::npos) << r.out;
    EXPECT_EQ(modeOf(path("shared/zentrova/priv")), 0777u);
    EXPECT_EQ(slurp(path("shared/zentrova/priv/Zentrova.ini")), ini);
}

// The folders the bar makes are the user's alone, and a relative XDG_DATA_HOME (which
// would put them wherever the bar was started) is ignored.
TEST_F(ForeignFolders, TheBarMakesItsFoldersPrivateUnderTheHomeFolder)
{
    const auto r = runAsA("zenthost --exit-after-paint", "XDG_DATA_HOME=relative", path("home"));
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* made :
         {"home/.local", "home/.local/share", "home/.local/share/zentrova", "home/.local/share/zentrova/priv"})
        EXPECT_EQ(modeOf(path(made)), 0700u) << made;
    EXPECT_FALSE(fs::exists(path("home/relative")));
}

// `zenthost --run NAME` hands the script to the user's running host, which loads it
// from its scripts folder only when no other user could have put it there.
TEST_F(ForeignFolders, RunRefusesAnotherUsersPluginInTheScriptsFolder)
{
    folder("data", Owner::A, 0700);
    folder("data/zentrova", Owner::A, 0700);
    folder("data/zentrova/scripts", Owner::A, 0700);
    for (const auto& [name, owner] : {std::pair{"theirs", Owner::B}, std::pair{"mine", Owner::A}}) {
        fs::copy_file(ZENT_MARKER_SCRIPT, path(std::string("data/zentrova/scripts/lib") + name + ".so"));
        give(std::string("data/zentrova/scripts/lib") + name + ".so", owner, 0644);
    }
    const std::string marker = path("run/loaded");
    const std::string env = "XDG_DATA_HOME=" + path("data") + " ZENT_TEST_MARKER=" + marker;

    const pid_t host = ::fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
        const std::string command = "exec " + asA(env) + prefix_ + "/bin/zenthost >" + path("host.log") + " 2>&1";
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const std::string socket = path("run/zentrova/zenthost.sock");
    for (int i = 0; i < 200 && !fs::exists(socket); ++i)
        ::usleep(50 * 1000);
    ASSERT_TRUE(fs::exists(socket)) << slurp(path("host.log"));

    const auto refused = runAsA("zenthost --run theirs", env);
    EXPECT_NE(refused.status, 0) << refused.out;
    EXPECT_NE(refused.out.find("libtheirs.so belongs to user zent_folders_b"), std::string::npos) << refused.out;
    EXPECT_FALSE(fs::exists(marker)) << "another user's plug-in was loaded";

    // The same way with a plug-in of the user's own runs it: the marker would show a load.
    const auto taken = runAsA("zenthost --run mine", env);
    EXPECT_EQ(taken.status, 0) << taken.out;
    EXPECT_TRUE(fs::exists(marker)) << slurp(path("host.log"));

    ::kill(host, SIGTERM);
    int status = 0;
    ::waitpid(host, &status, 0);
}

// Without $XDG_RUNTIME_DIR, the names another user can take first in /tmp are not used:
// a link there to a folder of the user's own is not followed (the socket is not made where
// that user chose), and a folder of theirs there turns off nothing.
TEST_F(ForeignFolders, WithoutARuntimeFolderWhatAnotherUserPutInTmpIsNotUsed)
{
    const std::string uid = std::to_string(a_.uid);
    const std::string link = "/tmp/zentrova-" + uid, keys = "/tmp/zentrova-keys-" + uid;
    fs::remove_all(link);
    fs::remove_all(keys);
    folder("mine", Owner::A, 0700);
    fs::create_directory_symlink(path("mine"), link);
    ASSERT_EQ(::lchown(link.c_str(), b_.uid, b_.gid), 0);
    fs::create_directory(keys);
    ASSERT_EQ(::chown(keys.c_str(), b_.uid, b_.gid), 0);
    folder("state", Owner::A, 0700);
    folder("data", Owner::A, 0700);
    folder("data/zentrova", Owner::A, 0700);
    folder("data/zentrova/scripts", Owner::A, 0700);
    fs::copy_file(ZENT_MARKER_SCRIPT, path("data/zentrova/scripts/libmine.so"));
    give("data/zentrova/scripts/libmine.so", Owner::A, 0644);
    const std::string marker = path("state/loaded");
    const std::string env = "XDG_RUNTIME_DIR= XDG_STATE_HOME=" + path("state") + " XDG_DATA_HOME=" + path("data") +
                            " ZENT_TEST_MARKER=" + marker;

    pid_t host = -1;
    fs::path fresh;
    // Whatever the outcome: the host ended, and nothing left in /tmp.
    const std::shared_ptr<void> cleanup(nullptr, [&](void*) {
        if (host > 0) {
            ::kill(host, SIGTERM);
            ::waitpid(host, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove(link, ignored);
        fs::remove_all(keys, ignored);
        if (!fresh.empty())
            fs::remove_all(fresh, ignored);
    });
    host = ::fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
        const std::string command = "exec " + asA(env) + prefix_ + "/bin/zenthost >" + path("host.log") + " 2>&1";
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Found through the link in the state folder, as the next start finds it.
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    const std::string noted = path("state/zentrova/runtime-") + name;
    std::error_code ec;
    for (int i = 0; i < 200 && !fs::exists(fs::read_symlink(noted, ec) / "zentrova/zenthost.sock"); ++i)
        ::usleep(50 * 1000);
    fresh = fs::read_symlink(noted, ec);
    ASSERT_TRUE(fs::exists(fresh / "zentrova/zenthost.sock")) << slurp(path("host.log"));
    EXPECT_EQ(fresh.parent_path(), "/tmp");
    EXPECT_EQ(modeOf(fresh), 0700u);

    const auto ran = runAsA("zenthost --run mine", env);
    EXPECT_EQ(ran.status, 0) << ran.out;
    EXPECT_TRUE(fs::exists(marker)) << ran.out << slurp(path("host.log"));
    EXPECT_TRUE(fs::is_empty(path("mine"))) << "a socket was made where the other user's link led";
    EXPECT_TRUE(fs::is_empty(keys));
}

}  // namespace

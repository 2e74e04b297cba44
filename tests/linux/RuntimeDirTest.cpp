// SPDX-License-Identifier: MIT
// The runtime folders of the bar (the socket's, the key records'): taken from
// $XDG_RUNTIME_DIR only when nobody else could have made or changed them, else made
// fresh in /tmp and found again from the user's state folder. Other users' folders need
// root: the test gives them to a user id that is not its own.
#include "platform/linux/RuntimeDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using platform::linux_host::HeldFolder;
using platform::linux_host::runtimeFolder;

constexpr uid_t otherUser = 54322;

enum class Planted { Nothing, OtherUsersFolder, Link, FolderOthersMayWrite };

class RuntimeDir : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        for (const char* name : {"XDG_RUNTIME_DIR", "XDG_STATE_HOME"})
            if (const char* v = std::getenv(name))
                saved_.emplace_back(name, v);
        ::setenv("XDG_STATE_HOME", path("state").c_str(), 1);
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    void TearDown() override
    {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(path("state/zentrova"), ec))
            if (e.is_symlink())
                fs::remove_all(fs::read_symlink(e.path()), ec);
        for (const fs::path& p : made_)
            fs::remove_all(p, ec);
        ::unsetenv("XDG_RUNTIME_DIR");
        ::unsetenv("XDG_STATE_HOME");
        for (const auto& [k, v] : saved_)
            ::setenv(k.c_str(), v.c_str(), 1);
        TempDirTest::TearDown();
    }

    // Something of another user's, or a link, where the folder `at` was.
    void plant(const std::string& at, Planted what)
    {
        if (what == Planted::Nothing)
            return;
        fs::remove_all(at);
        switch (what) {
        case Planted::Nothing: return;
        case Planted::OtherUsersFolder:
            fs::create_directory(at);
            ASSERT_EQ(::chown(at.c_str(), otherUser, static_cast<gid_t>(-1)), 0);
            ::chmod(at.c_str(), 0700);
            return;
        case Planted::Link:
            fs::create_directory(path("elsewhere"));
            ::chmod(path("elsewhere").c_str(), 0700);
            fs::create_directory_symlink(path("elsewhere"), at);
            return;
        case Planted::FolderOthersMayWrite:
            fs::create_directory(at);
            ::chmod(at.c_str(), 0777);
            return;
        }
    }

    std::vector<std::pair<std::string, std::string>> saved_;
    std::vector<fs::path> made_;
};

mode_t modeOf(const std::string& p)
{
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct FreshCase {
    const char* name;
    Planted planted;  // where the fresh folder was, before the next start
};

void PrintTo(const FreshCase& c, std::ostream* os) { *os << c.name; }

class FreshFolder : public RuntimeDir, public ::testing::WithParamInterface<FreshCase> {};

// Without $XDG_RUNTIME_DIR: a folder made fresh, the same one at the next start, and a
// new one when what is found there is not the user's own private folder.
TEST_P(FreshFolder, IsFoundAgainUnlessAnotherUserCouldHaveMadeIt)
{
    const FreshCase& c = GetParam();
    if (c.planted == Planted::OtherUsersFolder && ::geteuid() != 0)
        GTEST_SKIP() << "another user's folder needs root";
    std::string why;
    const HeldFolder first = runtimeFolder("zentrova", &why);
    ASSERT_TRUE(first) << why;
    const fs::path fresh = fs::path(first.path()).parent_path();
    EXPECT_EQ(fresh.parent_path(), "/tmp");
    EXPECT_TRUE(fresh.filename().string().starts_with("zentrova-")) << fresh;
    EXPECT_EQ(modeOf(fresh), 0700u);
    EXPECT_EQ(modeOf(first.path()), 0700u);

    plant(fresh, c.planted);
    made_.push_back(fresh);
    const HeldFolder next = runtimeFolder("zentrova", &why);
    ASSERT_TRUE(next) << why;
    if (c.planted == Planted::Nothing) {
        EXPECT_EQ(next.path(), first.path());
    } else {
        EXPECT_NE(fs::path(next.path()).parent_path(), fresh);
        EXPECT_FALSE(fs::exists(fresh / "zentrova")) << "the bar made its folder in what was planted";
    }
}

INSTANTIATE_TEST_SUITE_P(Planted, FreshFolder,
                         ::testing::Values(FreshCase{"Nothing", Planted::Nothing},
                                           FreshCase{"AnotherUsersFolder", Planted::OtherUsersFolder},
                                           FreshCase{"ALink", Planted::Link},
                                           FreshCase{"AFolderOthersMayWrite", Planted::FolderOthersMayWrite}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    Planted planted;  // at the folder's name in the runtime folder
    const char* why;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class InTheRuntimeFolder : public RuntimeDir, public ::testing::WithParamInterface<RefusedCase> {};

// In a runtime folder of the user's own, what fails the rule at the folder's name is
// refused with the reason, not followed and not replaced.
TEST_P(InTheRuntimeFolder, WhatFailsTheRuleIsRefused)
{
    const RefusedCase& c = GetParam();
    if (c.planted == Planted::OtherUsersFolder && ::geteuid() != 0)
        GTEST_SKIP() << "another user's folder needs root";
    fs::create_directory(path("run"));
    ::chmod(path("run").c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", path("run").c_str(), 1);
    plant(path("run/zentrova"), c.planted);
    std::string why;
    const HeldFolder held = runtimeFolder("zentrova", &why);
    if (c.planted == Planted::Nothing) {
        EXPECT_EQ(held.path(), path("run/zentrova")) << why;
        EXPECT_EQ(modeOf(path("run/zentrova")), 0700u);
        return;
    }
    EXPECT_FALSE(held);
    EXPECT_NE(why.find(path("run/zentrova") + c.why), std::string::npos) << why;
    EXPECT_TRUE(!fs::exists(path("elsewhere")) || fs::is_empty(path("elsewhere")));
}

INSTANTIATE_TEST_SUITE_P(Planted, InTheRuntimeFolder,
                         ::testing::Values(RefusedCase{"Nothing", Planted::Nothing, ""},
                                           RefusedCase{"AnotherUsersFolder", Planted::OtherUsersFolder,
                                                       " belongs to user id 54322"},
                                           RefusedCase{"ALink", Planted::Link, " is a link, which is not followed"},
                                           RefusedCase{"AFolderOthersMayWrite", Planted::FolderOthersMayWrite,
                                                       " is writable by other users (mode 0777)"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// SPDX-License-Identifier: MIT
// Which folders and plug-ins a user may trust, on trees made for the test. Owners other
// than the test's own need root: the checks are then made as an ordinary user id of the
// test's choosing, and the tree is given to that id, another id and root.
#include "platform/linux/PrivateDir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <cstdlib>
#include <optional>

#include "TempDir.h"

namespace {

using platform::linux_host::checkPluginFile;
using platform::linux_host::checkPrivateFolder;
using platform::linux_host::makePrivateFolder;
using platform::linux_host::Trust;

// `Me` is not a fixed id: build() resolves it through me(). `Root` is uid 0 and `Other` is
// otherUser, so a tree using either can only be laid out by a process running as root.
enum class Owner { Me, Other, Root };
// Stands in for the ordinary user when the tests run as root. Both ids are plain numbers given to
// chown, which needs no account behind them. The tables spell 54322 out in their expected reasons,
// so a change of otherUser has to be made there too.
constexpr uid_t testUser = 54321;
constexpr uid_t otherUser = 54322;

// One entry of a test tree. The members are filled by position in the tables, so their order
// matters. For a link, `mode` and `owner` are not applied, which is why the tables give 0 there.
struct Node {
    std::string path;
    mode_t mode;
    Owner owner = Owner::Me;
    enum { Folder, File, Fifo, Link } kind = Folder;
    // build() passes this through path(), so the link on disk holds an absolute path inside the
    // test's folder.
    std::string target = {};  // of a link, relative to the tree
};

// One row of the tables, filled by position. The friend PrintTo makes GoogleTest show the row's
// name instead of its raw bytes.
struct Case {
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::vector<Node> tree;  // parents before children
    std::string checked;
    bool plugin = false;       // checkPluginFile, else checkPrivateFolder
    std::string refusal = {};  // a part of the reason, "@" standing for the tree's folder; empty when trusted
    // Compared even when left empty: a refused case without a command asserts that none is
    // offered, as for a folder belonging to another user.
    std::string fix = {};      // the command offered, "@" standing for the tree's folder
};

// Without root every node made belongs to the process already, so only trees made up of `Me` can
// be built as described.
bool needsRoot(const Case& c)
{
    for (const Node& n : c.tree)
        if (n.owner != Owner::Me)
            return true;
    return false;
}

class TrustTree : public TempDirTest {
protected:
    // The id the checks are made for. As root it is testUser and not 0, otherwise "the user's own"
    // and "root's" would be the same owner and the cases could not tell them apart.
    uid_t me() const { return ::geteuid() == 0 ? testUser : ::geteuid(); }

    // Makes the nodes in the order given, then sets each one's mode and owner. It returns void
    // because the ASSERT macros leave the function with a plain return.
    void build(const std::vector<Node>& tree) const
    {
        for (const Node& n : tree) {
            const std::string p = path(n.path);
            switch (n.kind) {
            case Node::Folder: ASSERT_EQ(::mkdir(p.c_str(), 0700), 0) << p; break;
            case Node::File: put(n.path, "x"); break;
            case Node::Fifo: ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0) << p; break;
            // `continue` skips the chmod and chown below. chmod follows links, so the link's mode
            // of 0 would otherwise land on its target and undo the mode set there.
            case Node::Link: ASSERT_EQ(::symlink(path(n.target).c_str(), p.c_str()), 0) << p; continue;
            }
            // The mode is set apart from the creation because mkdir and mkfifo are subject to the
            // umask: under 022, a folder asked for with 0777 would come out as 0755 and the
            // "writable by all" cases would test nothing.
            ASSERT_EQ(::chmod(p.c_str(), n.mode), 0) << p;
            const uid_t owner = n.owner == Owner::Root ? 0 : n.owner == Owner::Other ? otherUser : me();
            // An ordinary user cannot give files away and has no need to here, since the node is
            // already its own. The group id of -1 leaves the group as it is.
            if (::geteuid() == 0) {
                ASSERT_EQ(::lchown(p.c_str(), owner, static_cast<gid_t>(-1)), 0) << p;
            }
        }
    }
};

// Shared by the Folders and Plugins tables, so both run through the one test body below.
class TrustCases : public TrustTree, public ::testing::WithParamInterface<Case> {};

TEST_P(TrustCases, TrustedOnlyWhenNoOtherUserCouldHaveChangedIt)
{
    const Case& c = GetParam();
    if (needsRoot(c) && ::geteuid() != 0)
        GTEST_SKIP() << "owners other than the test's own need root";
    build(c.tree);
    const std::string checked = path(c.checked);
    // The user id is passed as an argument, so a run as root judges the tree for testUser while
    // the process itself stays root.
    const Trust t = c.plugin ? checkPluginFile(checked, me()) : checkPrivateFolder(checked, me());
    if (c.refusal.empty()) {
        EXPECT_TRUE(t) << t.why;
        // A trusted result carries the resolved path. For a link `priv` leading to `mine`, the
        // expected path is that of `mine`. realpath needs a buffer of PATH_MAX bytes when it is
        // given one.
        char real[PATH_MAX];
        ASSERT_NE(::realpath(checked.c_str(), real), nullptr);
        EXPECT_EQ(t.path, real);
    } else {
        EXPECT_FALSE(t);
        std::string refusal = c.refusal;
        // Only the first "@" is replaced. With the tree in /tmp/t, "a folder above @share/priv"
        // becomes "a folder above /tmp/t/share/priv".
        if (auto at = refusal.find('@'); at != std::string::npos)
            refusal.replace(at, 1, dir_ + "/");
        // The reason is matched by a part of it, while the command further down must be equal in
        // full, since a user would run it as it stands.
        EXPECT_NE(t.why.find(refusal), std::string::npos) << t.why;
        EXPECT_NE(t.why.find(dir_), std::string::npos) << "names no path of the tree: " << t.why;
        // A refusal must leave the path empty, so that a caller cannot go on with a folder that
        // failed the check.
        EXPECT_EQ(t.path, "");
        std::string fix = c.fix;
        if (auto at = fix.find('@'); at != std::string::npos)
            fix.replace(at, 1, dir_ + "/");
        EXPECT_EQ(t.fix, fix);
    }
}

using N = Node;
// Short names keep the table rows readable. `Me` has none, being the default, and is written out
// only where a node's kind has to follow it.
constexpr Owner Other = Owner::Other;
constexpr Owner Root = Owner::Root;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Folders, TrustCases,
    ::testing::Values(
        Case{"OwnAndPrivate", {{"priv", 0700}}, "priv"},
        Case{"OwnAndReadableByOthers", {{"priv", 0755}}, "priv"},
        Case{"WritableByAll", {{"priv", 0777}}, "priv", false, "is writable by other users (mode 0777)",
             "chmod 700 @priv"},
        Case{"WritableByItsGroup", {{"priv", 0770}}, "priv", false, "is writable by other users (mode 0770)",
             "chmod 700 @priv"},
        Case{"AFolderAboveWritableByItsGroup",
             {{"share", 0775}, {"share/priv", 0700}},
             "share/priv",
             false,
             ", a folder above @share/priv, is writable by other users (mode 0775)",
             "chmod go-w @share"},
        Case{"AnotherUsersFolderOpenToAll", {{"priv", 0777, Other}}, "priv", false, "belongs to user id 54322"},
        Case{"AnotherUsersPrivateFolder", {{"priv", 0700, Other}}, "priv", false, "belongs to user id 54322"},
        Case{"RootsFolderForAnOrdinaryUser", {{"priv", 0755, Root}}, "priv", false, "belongs to root"},
        Case{"ALinkToAnotherUsersFolder",
             {{"theirs", 0777, Other}, {"priv", 0, Owner::Me, N::Link, "theirs"}},
             "priv",
             false,
             ", which leads to "},
        Case{"ALinkToAFolderOfTheUsersOwn", {{"mine", 0700}, {"priv", 0, Owner::Me, N::Link, "mine"}}, "priv"},
        Case{"UnderARootFolderWithTheStickyBit", {{"tmp", 01777, Root}, {"tmp/priv", 0700}}, "tmp/priv"},
        Case{"UnderARootFolderWritableByAllWithoutIt",
             {{"shared", 0777, Root}, {"shared/priv", 0700}},
             "shared/priv",
             false,
             "is writable by other users and not sticky (mode 0777)",
             "chmod go-w @shared"},
        Case{"UnderAFolderOfAnotherUser",
             {{"home", 0755, Other}, {"home/priv", 0700}},
             "home/priv",
             false,
             "a folder above"},
        Case{"AFileInsteadOfAFolder", {{"priv", 0600, Owner::Me, N::File}}, "priv", false, "cannot be opened as a folder"},
        Case{"Missing", {}, "priv", false, "No such file or directory"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

INSTANTIATE_TEST_SUITE_P(Plugins, TrustCases,
                         ::testing::Values(Case{"OwnFile",
                                                {{"scripts", 0700}, {"scripts/libx.so", 0644, Owner::Me, N::File}},
                                                "scripts/libx.so",
                                                true},
                                           Case{"RootsFileInTheUsersFolder",
                                                {{"scripts", 0700}, {"scripts/libx.so", 0755, Root, N::File}},
                                                "scripts/libx.so",
                                                true},
                                           Case{"AnotherUsersFile",
                                                {{"scripts", 0700}, {"scripts/libx.so", 0644, Other, N::File}},
                                                "scripts/libx.so",
                                                true,
                                                "belongs to user id 54322"},
                                           Case{"WritableByItsGroup",
                                                {{"scripts", 0700}, {"scripts/libx.so", 0664, Owner::Me, N::File}},
                                                "scripts/libx.so",
                                                true,
                                                "is writable by other users (mode 0664)",
                                                "chmod go-w @scripts/libx.so"},
                                           Case{"InAFolderWritableByAll",
                                                {{"scripts", 0777}, {"scripts/libx.so", 0644, Owner::Me, N::File}},
                                                "scripts/libx.so",
                                                true,
                                                "a folder above",
                                                "chmod go-w @scripts"},
                                           Case{"AFifo",
                                                {{"scripts", 0700}, {"scripts/libx.so", 0600, Owner::Me, N::Fifo}},
                                                "scripts/libx.so",
                                                true,
                                                "is not a regular file"},
                                           Case{"ALinkToAnotherUsersFile",
                                                {{"scripts", 0700},
                                                 {"scripts/real.so", 0644, Other, N::File},
                                                 {"scripts/libx.so", 0, Owner::Me, N::Link, "scripts/real.so"}},
                                                "scripts/libx.so",
                                                true,
                                                ", which leads to "}),
                         [](const auto& info) { return std::string(info.param.name); });

class MakePrivateFolder : public TrustTree {};

TEST_F(MakePrivateFolder, MakesEachMissingFolderWithMode0700WhateverTheUmask)
{
    // With a umask of 077, even a mkdir asking for 0777 would give 0700 and the test would prove
    // nothing. At 0 the modes seen are those the function itself sets. The umask belongs to the
    // whole process, so it is put back before the first ASSERT can leave the test.
    const mode_t old = ::umask(0);
    // geteuid() and not me(): the new folders belong to the process that makes them, which as root
    // is not testUser.
    const Trust t = makePrivateFolder(path("a/b/priv"), ::geteuid());
    ::umask(old);
    ASSERT_TRUE(t) << t.why;
    EXPECT_EQ(t.path, path("a/b/priv"));
    // The folders on the way are checked as well as the last one.
    for (const char* made : {"a", "a/b", "a/b/priv"}) {
        struct stat st {};
        ASSERT_EQ(::stat(path(made).c_str(), &st), 0);
        // The mask drops the file type but keeps the setuid, setgid and sticky bits, so one of
        // those left set would fail the comparison too.
        EXPECT_EQ(st.st_mode & 07777, 0700u) << made;
    }
}

TEST_F(MakePrivateFolder, NarrowsAFolderOfTheUsersOwnThatOthersMayOnlyRead)
{
    // 0755 lets others read but not write, so nothing in the folder can be theirs and narrowing it
    // to 0700 is enough.
    build({{"priv", 0755}});
    ASSERT_TRUE(makePrivateFolder(path("priv"), me()));
    struct stat st {};
    ASSERT_EQ(::stat(path("priv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// What others may already have put there is not made the user's by a chmod: the folder
// is refused and left as it was.
TEST_F(MakePrivateFolder, RefusesAndLeavesAsTheyWereFoldersOthersMayWrite)
{
    std::vector<Node> tree{{"mine", 0777}, {"link", 0, Owner::Me, N::Link, "mine"}};
    // Only root can give a folder to another id. Without root this entry is left out and the other
    // two are still tested, where the table cases skip altogether.
    if (::geteuid() == 0)
        tree.push_back({"theirs", 0777, Other});
    build(tree);
    for (const Node& n : tree) {
        const Trust t = makePrivateFolder(path(n.path), me());
        EXPECT_FALSE(t) << n.path;
        EXPECT_FALSE(t.why.empty());
        struct stat st {};
        // stat follows links, so for `link` this reads the mode of `mine`: a chmod made through
        // the link would show here.
        ASSERT_EQ(::stat(path(n.path).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0777u) << n.path;
    }
}

TEST_F(MakePrivateFolder, SaysWhyItCannotMakeAFolder)
{
    // A regular file as the parent makes mkdir fail for root as well, which a folder without write
    // permission would not.
    build({{"file", 0600, Owner::Me, N::File}});
    const Trust t = makePrivateFolder(path("file/priv"), ::geteuid());
    EXPECT_FALSE(t);
    EXPECT_NE(t.why.find("cannot make " + path("file/priv")), std::string::npos) << t.why;
}

struct DataHomeCase {
    friend void PrintTo(const DataHomeCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    // `nullopt` leaves the variable unset, while "" sets it to an empty value. Both occur in the
    // table and must lead to the same result.
    std::optional<std::string> xdg, home;
    std::string expected;  // "~" stands for the home folder of the account
};

class DataHome : public ::testing::TestWithParam<DataHomeCase> {
protected:
    void SetUp() override
    {
        // The values are copied into strings because the tests change the environment that getenv
        // points into. A variable that was not set is not recorded, so TearDown, which unsets both
        // first, leaves it unset.
        for (const char* v : {"XDG_DATA_HOME", "HOME"})
            if (const char* s = std::getenv(v))
                saved_.emplace_back(v, s);
    }
    void TearDown() override
    {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("HOME");
        for (const auto& [k, v] : saved_)
            ::setenv(k.c_str(), v.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_P(DataHome, ARelativeXdgDataHomeIsIgnored)
{
    const DataHomeCase& c = GetParam();
    // Both variables are set or removed for each case, so nothing of the caller's environment or
    // of the case before shows through.
    for (auto [name, value] : {std::pair{"XDG_DATA_HOME", c.xdg}, std::pair{"HOME", c.home}})
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    std::string expected = c.expected;
    if (expected.starts_with('~')) {
        // The account's own entry is read because these cases leave HOME relative or unset.
        // "~/.local/share" becomes the entry's home folder followed by "/.local/share".
        const passwd* pw = ::getpwuid(::geteuid());
        ASSERT_NE(pw, nullptr);
        expected = pw->pw_dir + expected.substr(1);
    }
    EXPECT_EQ(platform::linux_host::dataHome(), expected);
}

INSTANTIATE_TEST_SUITE_P(Env, DataHome,
                         ::testing::Values(DataHomeCase{"Absolute", "/srv/data", "/home/u", "/srv/data"},
                                           DataHomeCase{"Relative", "data", "/home/u", "/home/u/.local/share"},
                                           DataHomeCase{"Empty", "", "/home/u", "/home/u/.local/share"},
                                           DataHomeCase{"Unset", std::nullopt, "/home/u", "/home/u/.local/share"},
                                           DataHomeCase{"RelativeHomeToo", "data", "u", "~/.local/share"},
                                           DataHomeCase{"NoHome", std::nullopt, std::nullopt, "~/.local/share"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

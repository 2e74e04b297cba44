// SPDX-License-Identifier: MIT
// Real zentsim processes on a real private folder: a file its user may not read is
// kept, and bars started together on one folder never call a lost change saved.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "tests/common/Watching.h"
#include "tests/scenarios/ScenarioFixture.h"

namespace zent_test {
namespace {

namespace fs = std::filesystem;

// The account is made when `id` does not find it and is not deleted afterwards, so a later run can
// find it ready.
constexpr const char* user = "zent_files";

std::vector<Json> parse(const std::string& out)
{
    std::vector<Json> lines;
    std::stringstream s(out);
    std::string line;
    while (std::getline(s, line))
        lines.push_back(Json::parse(line));
    return lines;
}

class RealProcesses : public ScenarioTest {
protected:
    // The programs, copied where an ordinary user can run them, laid out as the build
    // tree is; returns the folder of zentsim.
    std::string copyPrograms()
    {
        const fs::path root = priv + "/programs";
        const fs::path bin = root / fs::path(ZENT_BIN_DIR).filename();
        // Replays the step from the build's program folder to its plug-in folder: with
        // `../plugins`, `root/bin/../plugins` becomes `root/plugins`. Without the normalizing, the
        // climb below would pass through the `..`.
        const fs::path plugins = (bin / fs::relative(ZENT_PLUGIN_DIR, ZENT_BIN_DIR)).lexically_normal();
        fs::create_directories(bin);
        fs::create_directories(plugins);
        fs::copy_file(std::string(ZENT_BIN_DIR) + "/zentsim", bin / "zentsim");
        for (const char* name : {"libzentform.so", "libzentlist.so"})
            fs::copy_file(std::string(ZENT_PLUGIN_DIR) + "/" + name, plugins / name);
        const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
        // Another user needs execute permission on each folder along the path, so this climbs from
        // the plug-ins up to and including `priv`. It relies on `plugins` lying below `priv`, or
        // the stop is never met.
        for (fs::path p = plugins; p != fs::path(priv).parent_path(); p = p.parent_path())
            fs::permissions(p, open);
        // The climb misses `bin` when the plug-ins lie beside it rather than inside it.
        fs::permissions(bin, open);
        return bin.lexically_normal().string();
    }
};

TEST_F(RealProcesses, AFileItsUserMayNotReadIsKeptAndTheReasonIsGiven)
{
    // Root reads a file whatever its mode, so the bar has to run as somebody else for the refusal
    // to happen.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make an ordinary user and run the bar as it";
    // The status is that of the last `id -u`, so a user who was there already and one just made
    // both give 0.
    if (runProgram(std::string("id -u ") + user + " >/dev/null 2>&1 || useradd --system --no-create-home " + user +
                   " >/dev/null 2>&1; id -u " + user)
            .status != 0)
        GTEST_SKIP() << "cannot make the user " << user;
    const passwd* pw = ::getpwnam(user);
    ASSERT_NE(pw, nullptr);

    const std::string bin = copyPrograms();
    const std::string home = priv + "/home";
    fs::create_directory(home);
    const std::string old = settingsFile({{3, "ZENTRKEY3|E|notepad||Mine|"}});
    std::ofstream(home + "/Zentrova.ini") << old;
    std::ofstream(home + "/Mcrolist.txt") << "F5 = Print\n";
    std::ofstream(bin + "/change.zs") << "open\nanswer \"changed\"\nrclick ZENTRKEY16 shift\nclose\n";
    // The empty name stands for `home` itself.
    for (const char* name : {"", "/Zentrova.ini", "/Mcrolist.txt"})
        ASSERT_EQ(::chown((home + name).c_str(), pw->pw_uid, pw->pw_gid), 0);
    // `copyPrograms` opened `priv` to everybody; `home` is a folder of its own so that it can stay
    // private to the user.
    ASSERT_EQ(::chmod(home.c_str(), 0700), 0);
    // Mode 0 stops the owner from reading, but not from renaming a new file over this one, since
    // that needs rights on the folder alone. Hence the checks of mode and content at the end.
    ASSERT_EQ(::chmod((home + "/Zentrova.ini").c_str(), 0), 0);

    // The redirection belongs to the outer shell, still root, because the user may not create
    // files in `priv`.
    ProgramRun r = runProgram("runuser -u " + std::string(user) + " -- " + bin + "/zentsim --priv " + home + " " + bin +
                              "/change.zs 2>" + priv + "/stderr");
    const std::string err = zent_test::readFile(priv + "/stderr");
    ASSERT_EQ(r.status, 0) << r.out << err;
    EXPECT_NE(err.find("Zentrova.ini cannot be read (Permission denied)"), std::string::npos) << err;
    Transcript t{r.status, parse(r.out)};
    EXPECT_TRUE(inOrder(t, {{{"ev", "box"}, {"title", "Initialization Error(s)"}},
                            {{"ev", "write"}, {"file", ":PRIV:Zentrova.ini"}, {"ok", false}},
                            {{"ev", "box"}, {"title", "Error"}}}))
        << t.text();
    // The last box is the one about the failed save; the first came at the start.
    const std::string text = t.of("box").back()["text"];
    EXPECT_NE(text.find("Permission denied"), std::string::npos) << text;

    struct stat st {};
    ASSERT_EQ(::stat((home + "/Zentrova.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0u);
    EXPECT_EQ(zent_test::readFile(home + "/Zentrova.ini"), old) << "the unreadable file was replaced";
}

TEST_F(RealProcesses, BarsStartedTogetherOnOneFolderLoseNoChangeTheyCallSaved)
{
    constexpr int bars = 16;
    put("Zentrova.ini", settingsFile());
    put("Mcrolist.txt", "F1 = base\n");
    std::string script;
    for (int i = 1; i <= bars; ++i) {
        const std::string n = std::to_string(i);
        std::ofstream(priv + "/add" + n + ".zs")
            << "open\nanswer \"F" + n + "\"\nanswer \"macro " + n + "\"\nrclick RECORDER shift\nclose\n";
        // Each bar runs in a background subshell and leaves its exit status in a file, because a
        // plain `wait` returns 0 however the jobs ended.
        script += "(" + std::string(ZENT_BIN_DIR) + "/zentsim --priv " + priv + " " + priv + "/add" + n + ".zs >" +
                  priv + "/out" + n + " 2>/dev/null; echo $? >" + priv + "/status" + n + ") & ";
    }
    ASSERT_EQ(runProgram(script + "wait").status, 0);

    // Read once all bars have ended, so a change that a later bar overwrote shows up as lost.
    const std::string list = zent_test::readFile(priv + "/Mcrolist.txt");
    int saved = 0, refused = 0;
    for (int i = 1; i <= bars; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(zent_test::readFile(priv + "/status" + n), "0\n") << "bar " << n;
        Transcript t{0, parse(zent_test::readFile(priv + "/out" + n))};
        const auto writes = t.of("write");
        ASSERT_EQ(writes.size(), 1u) << "bar " << n << "\n" << t.text();
        // A bar that finds the folder in use says so in its first box, titled "Zentrova".
        const bool second = !t.of("box").empty() && t.of("box")[0]["title"] == "Zentrova";
        const bool ok = writes[0]["ok"];
        EXPECT_NE(ok, second) << "bar " << n << ": a second bar never saves, the first always does\n" << t.text();
        // The closing newline keeps `macro 1` from matching `macro 16`. Bar 1 shares its key with
        // the base line, so after its save the list must hold both `F1 = base` and `F1 = macro 1`.
        const bool kept = list.find("F" + n + " = macro " + n + "\n") != std::string::npos;
        if (ok)
            EXPECT_TRUE(kept) << "bar " << n << " said its change was saved, and it was lost:\n" << list;
        else
            EXPECT_FALSE(kept) << "bar " << n;
        saved += ok;
        refused += !ok;
    }
    // How many bars save depends on timing, but if all were refused, the checks in the loop would
    // pass without testing a save.
    EXPECT_GT(saved, 0);
    EXPECT_EQ(list.rfind("F1 = base\n", 0), 0u) << list;
    std::cout << saved << " bars saved, " << refused << " found the folder in use\n";
}

}  // namespace
}  // namespace zent_test

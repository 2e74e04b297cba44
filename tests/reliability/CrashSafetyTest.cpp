// SPDX-License-Identifier: MIT
// A process that saves without pause is killed at random moments: each file then
// holds its old content or its new one, whole, and what a killed save leaves behind
// breaks neither the next start nor the next save.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "tests/scenarios/ScenarioFixture.h"

namespace zent_test {
namespace {

// Long enough that one save takes several writes.
std::string command(char c) { return std::string(std::size_t{16} * 1024, c); }

// The two states the saver switches between, as the bar writes them.
std::string settingsWith(char c)
{
    std::map<int, std::string> records;
    for (int i = 1; i <= 16; ++i)
        records[i] = "ZENTRKEY" + std::to_string(i) + "|M|" + command(c) + "|||";
    return settingsFile(records);
}
std::string listWith(char c)
{
    std::string s;
    for (int i = 1; i <= 200; ++i)
        s += "F" + std::to_string(i) + " = " + std::string(80, c) + "\n";
    return s;
}

// The child: starts the bar, says it is ready, then saves both files for ever,
// each time with the other content.
[[noreturn]] void saveForever(const std::string& priv, int ready)
{
    LiveBar live(priv);
    if (live.run("open\n") != 0)
        ::_exit(3);
    bar::Bar& b = live.bar();
    if (::write(ready, "r", 1) != 1)
        ::_exit(4);
    ::close(ready);
    for (unsigned round = 0;; ++round) {
        const char c = round % 2 ? 'a' : 'b';
        for (int i = 1; i <= 16; ++i)
            b.page.bttncmd.set(i, command(c));
        b.page.maclist.empty();
        for (int i = 1; i <= 200; ++i)
            b.page.maclist.append("F" + std::to_string(i) + " = " + std::string(80, c));
        b.page.recordButtonChange();
        b.page.recordMacroChange();
        if (!b.saveClose.saveSettings() || !b.saveClose.saveMacList())
            ::_exit(5);
    }
}

class CrashSafety : public ScenarioTest {
protected:
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(priv)) {
            const std::string name = entry.path().filename().string();
            if (name != "Zentrova.ini" && name != "Mcrolist.txt")
                names.push_back(name);
        }
        return names;
    }
};

TEST_F(CrashSafety, KilledSavesLeaveTheOldOrTheNewFileWhole)
{
    const std::string settings[] = {settingsWith('a'), settingsWith('b')};
    const std::string lists[] = {listWith('a'), listWith('b')};
    put("Zentrova.ini", settings[0]);
    put("Mcrolist.txt", lists[0]);

    std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> wait(0, 4000);
    const int rounds = 300;
    for (int round = 0; round < rounds; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            saveForever(priv, ready[1]);
        }
        ::close(ready[1]);
        char c = 0;
        const bool started = ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
        if (started)
            std::this_thread::sleep_for(std::chrono::microseconds(wait(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(started && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "round " << round << ": the saver stopped by itself, status " << status;

        const std::string ini = read("Zentrova.ini"), list = read("Mcrolist.txt");
        ASSERT_TRUE(ini == settings[0] || ini == settings[1])
            << "round " << round << ": Zentrova.ini holds " << ini.size() << " bytes of neither content";
        ASSERT_TRUE(list == lists[0] || list == lists[1])
            << "round " << round << ": Mcrolist.txt holds " << list.size() << " bytes of neither content";
    }

    // Whatever the kills left behind, a start reads the files clean and a save works.
    const std::size_t left = leftovers().size();
    for (const std::string& name : leftovers())
        EXPECT_TRUE(name.rfind(".Zentrova.ini.", 0) == 0 || name.rfind(".Mcrolist.txt.", 0) == 0) << name;
    if (left == 0)
        put(".Zentrova.ini.AbC123.tmp", "as a killed save leaves it");  // so that there is one to remove
    Transcript t = run("open\ninspect BARPAGE btnsaved\n");
    ASSERT_EQ(t.status, 0) << t.text();
    EXPECT_TRUE(t.of("box").empty()) << t.text();
    EXPECT_TRUE(leftovers().empty()) << "the start removes what the killed saves left";
    LiveBar live(priv);
    ASSERT_EQ(live.run("open\n"), 0);
    live.bar().page.bttnmsg.set(1, "after the kills");
    live.bar().page.recordButtonChange();
    EXPECT_TRUE(live.bar().saveClose.saveSettings());
    EXPECT_NE(read("Zentrova.ini").find("|after the kills|"), std::string::npos);
    EXPECT_TRUE(leftovers().empty()) << "the save leaves nothing of its own behind";
}

TEST_F(CrashSafety, LeftoverTemporaryFilesBreakNeitherStartNorSave)
{
    put("Zentrova.ini", settingsFile({{3, "ZENTRKEY3|M|{F5}||Print|"}}));
    put("Mcrolist.txt", "F5 = Print\n");
    // Leftovers of every shape: half a save, an empty one, one nobody may read, and
    // one in the way under the very pattern the writer uses.
    put(".Zentrova.ini.a1B2c3.tmp", settingsFile().substr(0, 40));
    put(".Mcrolist.txt.000000.tmp", "");
    put(".Zentrova.ini.zzzzzz.tmp", "garbage");
    std::filesystem::permissions(priv + "/.Zentrova.ini.zzzzzz.tmp", std::filesystem::perms::none);
    std::filesystem::create_directory(priv + "/.Zentrova.ini.XXXXXX.tmp");
    // Not the writer's temporary files of the bar's two files: the start leaves them.
    const std::vector<std::string> others = {".Zentrova.ini.a1B2c3.tmp.keep", ".notes.txt.a1B2c3.tmp",
                                             ".Zentrova.ini.a1B2.tmp", "Zentrova.ini.a1B2c3.tmp", "notes.txt"};
    for (const std::string& name : others)
        put(name, "someone else's");

    Transcript t =
        run("open\ninspect BARPAGE bttnmsg\nanswer \"Find\"\nrclick ZENTRKEY4 shift\n"
            "answer \"F6\"\nanswer \"Sort\"\nrclick RECORDER shift\nclose\n");
    ASSERT_EQ(t.status, 0) << t.text();
    EXPECT_TRUE(t.of("box").empty()) << t.text();
    EXPECT_EQ(t.inspected()[2], "Print");
    EXPECT_TRUE(inOrder(t, {{{"ev", "write"}, {"file", ":PRIV:Zentrova.ini"}, {"ok", true}},
                            {{"ev", "write"}, {"file", ":PRIV:Mcrolist.txt"}, {"ok", true}}}));
    EXPECT_NE(read("Zentrova.ini").find("ZENTRKEY4|N|||Find|"), std::string::npos);
    EXPECT_EQ(read("Mcrolist.txt"), "F5 = Print\nF6 = Sort\n");
    for (const char* gone : {".Zentrova.ini.a1B2c3.tmp", ".Mcrolist.txt.000000.tmp", ".Zentrova.ini.zzzzzz.tmp"})
        EXPECT_FALSE(exists(gone)) << gone << " was left at start-up";
    EXPECT_TRUE(std::filesystem::is_directory(priv + "/.Zentrova.ini.XXXXXX.tmp")) << "only files are removed";
    for (const std::string& name : others)
        EXPECT_EQ(read(name), "someone else's") << name;
}

}  // namespace
}  // namespace zent_test

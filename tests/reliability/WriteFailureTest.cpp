// SPDX-License-Identifier: MIT
// A save that fails at any step of the atomic write, or on a disk that is really
// full: the old file survives, the change stays unsaved, and the "Error" box says so.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <set>

#include "platform/common/AtomicTextFile.h"
#include "tests/scenarios/ScenarioFixture.h"

namespace zent_test {
namespace {

using platform::WriteStep;

constexpr const char* settingsName = ":PRIV:Zentrova.ini";
constexpr const char* listName = ":PRIV:Mcrolist.txt";

struct StepCase {
    std::string name;
    std::string file;  // as the bar names it
    WriteStep step;
    friend void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<StepCase> stepCases()
{
    const std::pair<const char*, WriteStep> steps[] = {
        {"Open", WriteStep::OpenTemp},   {"Write", WriteStep::Write},   {"FlushToDisk", WriteStep::SyncFile},
        {"Close", WriteStep::CloseFile}, {"Rename", WriteStep::Rename},
    };
    std::vector<StepCase> cases;
    for (const auto& [name, step] : steps) {
        cases.push_back({std::string("Settings") + name, settingsName, step});
        cases.push_back({std::string("MacroList") + name, listName, step});
    }
    return cases;
}

class SaveFailure : public ScenarioTest {
protected:
    void start(const std::string& dir, sim::SimConfig config = {})
    {
        std::ofstream(dir + "/Zentrova.ini", std::ios::binary) << oldSettings;
        std::ofstream(dir + "/Mcrolist.txt", std::ios::binary) << oldList;
        live = std::make_unique<LiveBar>(dir, std::move(config));
        ASSERT_EQ(live->run("open\n"), 0);
        // A change of each kind, made as the user makes them.
        ASSERT_EQ(live->run("answer \"new message\"\nrclick ZENTRKEY2 shift\n"
                            "answer \"F6\"\nanswer \"Sort\"\nrclick RECORDER shift\n"),
                  0);
    }
    bool save(const std::string& file)
    {
        return file == settingsName ? live->bar().saveClose.saveSettings() : live->bar().saveClose.saveMacList();
    }
    bool savedFlag(const std::string& file)
    {
        return file == settingsName ? live->bar().page.btnsaved : live->bar().page.macsaved;
    }
    // The failed save as the user sees it, with the host's `reason` after the bar's own
    // text, and nothing lost; `others` may lie beside the files.
    void expectFailedSave(const std::string& dir, const std::string& file, const std::string& reason,
                          const std::set<std::string>& others = {})
    {
        const std::size_t from = live->transcript().lines.size();
        EXPECT_FALSE(save(file));
        EXPECT_FALSE(savedFlag(file));
        ASSERT_EQ(live->run("inspect MINCHAR Visible\n"), 0);
        const Transcript t = live->transcript().since(from);
        EXPECT_EQ(t.inspected(), false) << "the save indicator shows unsaved changes";
        const auto boxes = t.of("box");
        ASSERT_EQ(boxes.size(), 1u) << t.text();
        EXPECT_EQ(boxes[0]["title"], "Error");
        EXPECT_EQ(boxes[0]["text"], "Could not write to " + file + ".\nYour changes have not been saved.\n\n" + reason);
        EXPECT_TRUE(inOrder(t, {{{"ev", "write"}, {"file", file}, {"ok", false}}}));
        EXPECT_EQ(readIn(dir, "Zentrova.ini"), oldSettings);
        EXPECT_EQ(readIn(dir, "Mcrolist.txt"), oldList);
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "Zentrova.ini" || name == "Mcrolist.txt" || others.count(name))
                << "left behind: " << name;
        }
    }
    // Once writing works again the same change is saved: it was never lost.
    void expectSavedNow(const std::string& dir, const std::string& file)
    {
        EXPECT_TRUE(save(file));
        EXPECT_TRUE(savedFlag(file));
        if (file == settingsName)
            EXPECT_NE(readIn(dir, "Zentrova.ini").find("ZENTRKEY2|M|keep me||new message|"), std::string::npos);
        else
            EXPECT_EQ(readIn(dir, "Mcrolist.txt"), "F5 = Print\nF6 = Sort\n");
    }
    static std::string readIn(const std::string& dir, const std::string& name)
    {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    const std::string oldSettings = settingsFile({{2, "ZENTRKEY2|M|keep me||old message|"}});
    const std::string oldList = "F5 = Print\n";
    bool failing = true;  // read by the write hooks at each save
    std::unique_ptr<LiveBar> live;
};

class StepFailure : public SaveFailure, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepFailure, OldFileSurvivesAndTheChangeStaysUnsaved)
{
    const StepCase& c = GetParam();
    sim::SimConfig config;
    config.writeOps = [this, c](const std::string& file) {
        return failing && file == c.file ? platform::failingAt(c.step, EIO) : platform::defaultFileOps();
    };
    start(priv, config);
    expectFailedSave(priv, c.file, std::string(platform::writeStepName(c.step)) + ": " + std::strerror(EIO));
    failing = false;
    expectSavedNow(priv, c.file);
}

INSTANTIATE_TEST_SUITE_P(Steps, StepFailure, ::testing::ValuesIn(stepCases()),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return info.param.name; });

// Past the rename the new file is in place and cannot be taken back: the change is
// saved, and the box says that the disk has not confirmed it.
TEST_F(SaveFailure, FailedDirectorySyncSaysSavedButNotConfirmed)
{
    sim::SimConfig config;
    config.writeOps = [this](const std::string&) {
        return failing ? platform::failingAt(WriteStep::SyncDir, EIO) : platform::defaultFileOps();
    };
    start(priv, config);
    const std::size_t from = live->transcript().lines.size();
    EXPECT_TRUE(live->bar().saveClose.saveSettings());
    EXPECT_TRUE(live->bar().page.btnsaved);
    ASSERT_EQ(live->run("inspect MINCHAR Visible\n"), 0);
    const Transcript t = live->transcript().since(from);
    EXPECT_EQ(t.inspected(), true) << "the save indicator shows nothing unsaved";
    EXPECT_TRUE(inOrder(t, {{{"ev", "write"}, {"file", settingsName}, {"ok", true}},
                            {{"ev", "box"},
                             {"title", "Error"},
                             {"text", std::string("Your changes to ") + settingsName +
                                          " have been saved,\nbut the disk has not yet confirmed that they are on "
                                          "it.\n\nfsync directory: " +
                                          std::strerror(EIO)}}}))
        << t.text();
    EXPECT_NE(read("Zentrova.ini").find("ZENTRKEY2|M|keep me||new message|"), std::string::npos);
}

// A real file system that runs out of space half-way through the save.
class FullDisk : public SaveFailure {
protected:
    void SetUp() override
    {
        SaveFailure::SetUp();
        disk = priv + "/disk";
        std::filesystem::create_directory(disk);
        if (::mount("zentrova-test", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                         << "); a full disk needs CAP_SYS_ADMIN";
        mounted = true;
    }
    void TearDown() override
    {
        live.reset();
        if (mounted)
            ::umount2(disk.c_str(), MNT_DETACH);
        SaveFailure::TearDown();
    }
    // Takes every free block; the filler is removed to make room again.
    void fill()
    {
        const int fd = ::open((disk + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        const int err = errno;
        ::close(fd);
        ASSERT_EQ(err, ENOSPC);
    }

    std::string disk;
    bool mounted = false;
};

TEST_F(FullDisk, SaveOnAFullDiskKeepsTheOldFiles)
{
    start(disk);
    // More than a block, should the disk keep part of one.
    live->bar().page.bttncmd.set(5, std::string(20000, 'k'));
    fill();
    const std::string full = std::string("write: ") + std::strerror(ENOSPC);
    expectFailedSave(disk, settingsName, full, {"filler"});
    expectFailedSave(disk, listName, full, {"filler"});

    std::filesystem::remove(disk + "/filler");
    expectSavedNow(disk, settingsName);
    expectSavedNow(disk, listName);
}

}  // namespace
}  // namespace zent_test

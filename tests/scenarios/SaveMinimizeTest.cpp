// SPDX-License-Identifier: MIT
// The Save/Minimize button, the save indicator, and what closing the bar writes.
#include "ScenarioFixture.h"

namespace zent_test {
namespace {

// These are the names the host puts in its write lines. The files themselves are reached through
// read() and put() by their bare names in the private directory.
const char* ini = ":PRIV:Zentrova.ini";
const char* mac = ":PRIV:Mcrolist.txt";
// The answers come before the gesture that asks for them: first the key, then its description.
// Together they become the list line "F9 = Go".
const char* addMacro = "answer \"F9\"\nanswer \"Go\"\nrclick RECORDER shift\n";

// Turns the write lines into one list, so a single comparison checks which files were written, in
// what order and with what result. A failed settings write followed by a good macro list write
// gives {":PRIV:Zentrova.ini failed", ":PRIV:Mcrolist.txt"}.
std::vector<std::string> writes(const Transcript& t)
{
    std::vector<std::string> files;
    for (const Json& l : t.of("write"))
        files.push_back(l["file"].get<std::string>() + (l["ok"] == true ? "" : " failed"));
    return files;
}

// Keeps one bar open for the whole test, so unsaved changes survive from one step to the next.
// Tests read the result of step(), which leaves out earlier lines; otherwise a write or minimize
// from a previous press would be counted again.
class Saving : public ScenarioTest {
protected:
    void SetUp() override
    {
        ScenarioTest::SetUp();
        put("Zentrova.ini", settingsFile());
        put("Mcrolist.txt", "F5 = Print\n");
        live = std::make_unique<LiveBar>(priv);
        // Both files must be on disk by now, because opening the bar is what reads them.
        ASSERT_EQ(live->run("open\n"), 0);
    }
    // Changes through the bar's own paths: the button table directly (its gestures
    // are the buttons' own), the macro list by a Shift+right-click on RECORDER.
    void change(bool buttons, bool macros)
    {
        if (buttons) {
            // Index 3 is the third button, counted from 1, and ends up in the ZENTRKEY3 record.
            // With code M, command %FO and no picture or message that record reads
            // "ZENTRKEY3|M|%FO|||".
            live->bar().page.cmdcode.set(3, "M");
            live->bar().page.bttncmd.set(3, "%FO");
            live->bar().page.recordButtonChange();
        }
        if (macros) {
            // This adds dialog lines to the live transcript, which is one more reason to look at
            // later commands through step().
            ASSERT_EQ(live->run(addMacro), 0);
        }
    }
    Transcript step(const std::string& scenario) { return live->step(scenario); }
    std::unique_ptr<LiveBar> live;
};

struct PressCase {
    friend void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    bool buttons, macros;
    // Files in the order they must be written, empty when the press has nothing to save.
    std::vector<std::string> written;
};

class Pressing : public Saving, public ::testing::WithParamInterface<PressCase> {};

TEST_P(Pressing, FirstPressWritesWhatIsUnsavedAndTheNextMinimizes)
{
    const PressCase& c = GetParam();
    change(c.buttons, c.macros);
    bool unsaved = c.buttons || c.macros;
    Transcript before = step("inspect MINCHAR Visible\n");
    // MINCHAR is the save indicator: visible exactly when neither the buttons nor the macro list
    // hold an unsaved change.
    EXPECT_EQ(before.inspected(), !unsaved);

    // The three inspect lines are read back by position below: btnsaved, macsaved, then MINCHAR.
    Transcript first =
        step("click MINIMBTN\ninspect BARPAGE btnsaved\ninspect BARPAGE macsaved\ninspect MINCHAR Visible\n");
    ASSERT_EQ(first.status, 0) << first.text();
    EXPECT_TRUE(inOrder(first, {{{"ev", "sleep"}, {"ms", 100}}}));
    EXPECT_EQ(writes(first), c.written);
    EXPECT_EQ(first.inspected(0), true);
    EXPECT_EQ(first.inspected(1), true);
    EXPECT_EQ(first.inspected(2), true);
    // With nothing unsaved the first press already minimizes, so there is no second press to test.
    if (!unsaved) {
        EXPECT_TRUE(inOrder(first, {{{"ev", "page"}, {"page", "CMDPAGE"}}, {{"ev", "minimize"}}}));
        return;
    }
    EXPECT_TRUE(first.of("minimize").empty()) << "a saving press leaves the bar on screen";
    EXPECT_TRUE(inOrder(first, {{{"ev", "set"}, {"obj", "BARPAGE.MINIMBTN.MINCHAR"}, {"value", true}}}));
    if (c.buttons) {
        EXPECT_NE(read("Zentrova.ini").find("ZENTRKEY3|M|%FO|||"), std::string::npos);
    }
    if (c.macros) {
        // The new macro goes after the line that was there at start-up, and each item ends in a
        // line break.
        EXPECT_EQ(read("Mcrolist.txt"), "F5 = Print\nF9 = Go\n");
    }

    // The first press cleared both flags, so this one writes nothing. The bar turns to CMDPAGE
    // before it is reduced to an icon.
    Transcript second = step("click MINIMBTN\n");
    EXPECT_TRUE(writes(second).empty());
    EXPECT_TRUE(inOrder(second, {{{"ev", "page"}, {"page", "CMDPAGE"}}, {{"ev", "minimize"}}}));
}

// When both kinds of change are pending, the settings file is written before the macro list.
INSTANTIATE_TEST_SUITE_P(Changes, Pressing,
                         ::testing::Values(PressCase{"Nothing", false, false, {}},
                                           PressCase{"OnlyButtons", true, false, {ini}},
                                           PressCase{"OnlyMacroList", false, true, {mac}},
                                           PressCase{"BothSettingsFirst", true, true, {ini, mac}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Saving, ChangeBetweenTheTwoPressesMakesTheNextPressSaveAgain)
{
    change(true, false);
    ASSERT_EQ(live->run("click MINIMBTN\n"), 0);
    change(false, true);
    // The button change was written by the press before, so just the macro list is left. The first
    // click here saves it and the second minimizes, hence one write and one minimize.
    Transcript t = step("click MINIMBTN\nclick MINIMBTN\n");
    EXPECT_EQ(writes(t), std::vector<std::string>{mac});
    EXPECT_EQ(t.of("minimize").size(), 1u);
    EXPECT_TRUE(inOrder(t, {{{"ev", "write"}}, {{"ev", "minimize"}}}));
}

TEST_F(Saving, MinimizeThenRestoreComesBackToTheBarPageWithMincharShown)
{
    // Minimizing leaves the bar on CMDPAGE, so restoring has to switch back to BARPAGE, and it
    // does so after the restore itself.
    Transcript t = step("click MINIMBTN\nrestore\ninspect BARFORM Page\ninspect MINCHAR Visible\n");
    ASSERT_EQ(t.status, 0) << t.text();
    EXPECT_TRUE(inOrder(t, {{{"ev", "page"}, {"page", "CMDPAGE"}},
                            {{"ev", "minimize"}},
                            {{"ev", "restore"}},
                            {{"ev", "page"}, {"page", "BARPAGE"}}}));
    EXPECT_EQ(t.inspected(0), "BARPAGE");
    EXPECT_EQ(t.inspected(1), true);
}

TEST_F(Saving, FailedSaveNeverMinimizesAndEachPressTriesAgain)
{
    change(true, false);
    // fail-write stays in force until fix-write, so both presses fail. Each tries the write again,
    // shows a box and leaves btnsaved false, which keeps the bar from minimizing.
    Transcript failed = step(
        "fail-write :PRIV:Zentrova.ini\nclick MINIMBTN\nclick MINIMBTN\n"
        "inspect BARPAGE btnsaved\ninspect MINCHAR Visible\n");
    ASSERT_EQ(failed.status, 0) << failed.text();
    EXPECT_EQ(writes(failed), (std::vector<std::string>{std::string(ini) + " failed", std::string(ini) + " failed"}));
    EXPECT_EQ(failed.of("box").size(), 2u);
    EXPECT_EQ(failed.of("box")[0]["title"], "Error");
    EXPECT_TRUE(failed.of("minimize").empty());
    EXPECT_EQ(failed.inspected(0), false);
    EXPECT_EQ(failed.inspected(1), false);
    EXPECT_EQ(read("Zentrova.ini"), settingsFile()) << "the old file stays";

    // The change was held in memory through both failures, so no new edit is needed. The first
    // click saves, the inspect between the clicks sees the indicator return, and the second click
    // minimizes.
    Transcript fixed = step("fix-write :PRIV:Zentrova.ini\nclick MINIMBTN\ninspect MINCHAR Visible\nclick MINIMBTN\n");
    ASSERT_EQ(fixed.status, 0) << fixed.text();
    EXPECT_EQ(writes(fixed), std::vector<std::string>{ini});
    EXPECT_EQ(fixed.inspected(), true);
    EXPECT_TRUE(inOrder(fixed, {{{"ev", "write"}}, {{"ev", "minimize"}}}));
}

TEST_F(Saving, OneFailedFileOfTwoKeepsTheIndicatorOnTheDisk)
{
    change(true, true);
    // A failed settings write does not stop the macro list from being written. Each file has its
    // own flag, and MINCHAR stays hidden while either one is false.
    Transcript t = step(
        "fail-write :PRIV:Zentrova.ini\nclick MINIMBTN\n"
        "inspect BARPAGE btnsaved\ninspect BARPAGE macsaved\ninspect MINCHAR Visible\n");
    ASSERT_EQ(t.status, 0) << t.text();
    EXPECT_EQ(writes(t), (std::vector<std::string>{std::string(ini) + " failed", mac}));
    EXPECT_EQ(t.inspected(0), false);
    EXPECT_EQ(t.inspected(1), true);
    EXPECT_EQ(t.inspected(2), false);

    // The macro list was saved in the step before, so the retry writes the settings file alone.
    Transcript again = step("fix-write :PRIV:Zentrova.ini\nclick MINIMBTN\ninspect MINCHAR Visible\n");
    EXPECT_EQ(writes(again), std::vector<std::string>{ini}) << "only what is still unsaved";
    EXPECT_EQ(again.inspected(), true);
}

// --- closing --------------------------------------------------------------------------

struct CloseCase {
    friend void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    bool buttons, macros;
    const char* how;  // scenario line that closes the bar
    std::vector<std::string> written;
};

// Uses the same pending changes as the press tests but ends with a close, by the button or by the
// window, to show that both ways save alike.
class Closing : public Saving, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(Closing, EveryCloseWritesWhatIsUnsavedWithoutAsking)
{
    const CloseCase& c = GetParam();
    change(c.buttons, c.macros);
    Transcript t = step(c.how);
    ASSERT_EQ(t.status, 0) << t.text();
    EXPECT_EQ(writes(t), c.written);
    EXPECT_TRUE(t.of("box").empty() && t.of("dialog").empty()) << t.text();
    // SAVECLOSE is set to SourceCopy before the bar goes, and this is expected for a window close
    // too, where the button was not clicked.
    EXPECT_TRUE(
        inOrder(t, {{{"ev", "set"}, {"obj", "BARPAGE.SAVECLOSE"}, {"value", "SourceCopy"}}, {{"ev", "closed"}}}));
    if (c.buttons) {
        EXPECT_NE(read("Zentrova.ini").find("ZENTRKEY3|M|%FO|||"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, Closing,
                         ::testing::Values(CloseCase{"NothingByTheButton", false, false, "click SAVECLOSE\n", {}},
                                           CloseCase{"NothingByTheWindow", false, false, "close\n", {}},
                                           CloseCase{"BothByTheButton", true, true, "click SAVECLOSE\n", {ini, mac}},
                                           CloseCase{"BothByTheWindow", true, true, "close\n", {ini, mac}},
                                           CloseCase{"OnlyMacroList", false, true, "close\n", {mac}},
                                           CloseCase{"OnlyButtons", true, false, "click SAVECLOSE\n", {ini}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Saving, CloseButtonLooksPressedThenCloses)
{
    // The button is inverted for 100 ms and then drawn normally again before the bar closes. The
    // steps are matched in order, so a close during the pressed look would fail.
    Transcript t = step("click SAVECLOSE\n");
    EXPECT_TRUE(inOrder(
        t, {{{"ev", "set"}, {"obj", "BARPAGE.SAVECLOSE"}, {"prop", "RasterOperation"}, {"value", "NotSourceCopy"}},
            {{"ev", "sleep"}, {"ms", 100}},
            {{"ev", "set"}, {"obj", "BARPAGE.SAVECLOSE"}, {"value", "SourceCopy"}},
            {{"ev", "closed"}}}));
}

TEST_F(Saving, CloseWithAFailedSaveSaysSoOnceAndCloses)
{
    change(true, false);
    // A failed save holds back minimizing but not closing: the user gets one box, the bar closes,
    // and the file on disk keeps its old content.
    Transcript t = step("fail-write :PRIV:Zentrova.ini\nclick SAVECLOSE\n");
    ASSERT_EQ(t.status, 0) << t.text();
    ASSERT_EQ(t.of("box").size(), 1u) << t.text();
    EXPECT_TRUE(
        inOrder(t, {{{"ev", "write"}, {"ok", false}}, {{"ev", "box"}, {"title", "Error"}}, {{"ev", "closed"}}}));
    EXPECT_EQ(read("Zentrova.ini"), settingsFile());
}

TEST_F(ScenarioTest, DamagedOrMissingSettingsFileStaysUntouchedUntilSomethingChanges)
{
    put("Zentrova.ini", "garbage\n");
    put("Mcrolist.txt", "F5 = Print\n");
    // Unreadable settings do not count as a change, so neither the press nor the close writes
    // anything and the user's file is not replaced by defaults.
    Transcript damaged = run("open\nclick MINIMBTN\nrestore\nclose\n");
    ASSERT_EQ(damaged.status, 0) << damaged.text();
    EXPECT_TRUE(damaged.of("write").empty());
    EXPECT_EQ(read("Zentrova.ini"), "garbage\n");

    // The same holds for a file that is not there: opening and closing must not create one.
    std::filesystem::remove(priv + "/Zentrova.ini");
    Transcript missing = run("open\nclose\n");
    EXPECT_TRUE(missing.of("write").empty());
    EXPECT_FALSE(exists("Zentrova.ini"));
}

TEST_F(ScenarioTest, HintsOfTheSaveAndCloseButtons)
{
    put("Zentrova.ini", settingsFile());
    put("Mcrolist.txt", "");
    Transcript t = run("open\nhover MINIMBTN\nleave MINIMBTN\nhover SAVECLOSE\nleave SAVECLOSE\n");
    ASSERT_EQ(t.status, 0) << t.text();
    // The first hover also removes a menu before its hint appears. Each leave clears the status
    // text, so an empty line has to lie between the two hints.
    EXPECT_TRUE(inOrder(t, {{{"ev", "removeMenu"}},
                            {{"ev", "status"}, {"text", "Save changes / Reduce Zentrova to an icon"}},
                            {{"ev", "status"}, {"text", ""}},
                            {{"ev", "status"}, {"text", "Close Zentrova"}},
                            {{"ev", "status"}, {"text", ""}}}));
}

}  // namespace
}  // namespace zent_test

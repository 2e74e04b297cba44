// SPDX-License-Identifier: MIT
// The information button: free resources, free space per drive, and the quick help.
#include "ScenarioFixture.h"

namespace zent_test {
namespace {

// The button's tests count the boxes in a whole transcript, so the bar is opened with both of its
// files in place; a box raised during start-up would upset those counts.
class Info : public ScenarioTest {
protected:
    // The texts are joined as they stand, so each must be empty or end in a line break. What
    // describes the machine or queues answers goes in before, and what acts on the open bar goes
    // in after.
    Transcript session(const std::string& before, const std::string& after)
    {
        put("Zentrova.ini", settingsFile());
        put("Mcrolist.txt", "");
        return run(before + "open\n" + after);
    }
};

// Five drives are the longest listing that these tests expect in a box; with six, the next test
// expects a dialog. Sizes are in decimal megabytes with two places: 42170000 / 1000000 gives
// 42.17, and 1234567890 gives 1234.56789, shown as 1,234.57. Up to 999.99 the gap and the number
// take eight columns together, while 1,234.57 takes nine and pushes its MB one column to the
// right.
TEST_F(Info, ResourcesThenOneBoxForFiveDrives)
{
    // The scripted host fails the scenario if a removable or network drive is read.
    Transcript t = session(
        "resources 61 42 7\n"
        "drive A removable\ndrive C fixed 42170000\ndrive D fixed 1234567890\n"
        "drive E remote\ndrive F other\n",
        "click INFO\n");
    ASSERT_EQ(t.status, 0) << t.text();
    ASSERT_EQ(t.of("box").size(), 2u) << t.text();
    // The three numbers of the resources command come back in the order system, GDI, user. Drive F
    // has neither a kind nor a size to show, so its line ends after the colon.
    EXPECT_TRUE(inOrder(t, {{{"ev", "box"},
                             {"kind", "info"},
                             {"title", "Memory Resources FREE"},
                             {"text",
                              "Windows System Memory : 61%\nWindows GDI Memory : 42%\nUser Memory : 7% *\n"
                              "* Includes 'virtual' memory in\n    disk swap file if any."}},
                            {{"ev", "sleep"}, {"ms", nullptr}},
                            {{"ev", "box"},
                             {"kind", "info"},
                             {"title", "Disk Resources FREE"},
                             {"text",
                              "A: (Removable) Not accessed\n"
                              "C: (Fixed)   42.17 MB\n"
                              "D: (Fixed) 1,234.57 MB\n"
                              "E: (Network) Not accessed\n"
                              "F:\n"}},
                            {{"ev", "sleep"}, {"ms", nullptr}}}));
    // Guards the limit from below: five drives must not open the dialog as well.
    EXPECT_TRUE(t.of("list").empty());
}

// One drive more than fits the box. 999994999 bytes is 999.994999 MB and must round down to
// 999.99, just under the point where it would become 1,000.00 and need the wider form. A size of 0
// still gets its two decimals.
TEST_F(Info, SixDrivesAreListedInADialog)
{
    Transcript t = session(
        "drive A removable\ndrive B removable\ndrive C fixed 0\ndrive D fixed 999994999\n"
        "drive G remote\ndrive H remote\n",
        "click INFO\n");
    ASSERT_EQ(t.status, 0) << t.text();
    ASSERT_EQ(t.of("box").size(), 1u) << "only the resources box";
    // In the dialog each drive is an item of its own, without the line breaks that the box text
    // needs.
    EXPECT_TRUE(inOrder(t, {{{"ev", "list"},
                             {"title", "Disk Resources FREE"},
                             {"items",
                              {"A: (Removable) Not accessed", "B: (Removable) Not accessed", "C: (Fixed)    0.00 MB",
                               "D: (Fixed)  999.99 MB", "G: (Network) Not accessed", "H: (Network) Not accessed"}}},
                            {{"ev", "sleep"}, {"ms", nullptr}}}));
}

// A machine without drives still gets its second box, with nothing in it. The resources box comes
// first, so the last box is the one for the drives.
TEST_F(Info, NoDrivesGiveAnEmptyBox)
{
    Transcript t = session("", "click INFO\n");
    ASSERT_EQ(t.status, 0) << t.text();
    EXPECT_EQ(t.of("box").back()["text"], "");
}

// One run through the help pages. Each of the first four boxes uses up one answer and a "no" ends
// the series, so "yes\nno\n" shows two boxes. The fifth asks nothing, which is why four answers
// are enough for five boxes.
struct HelpCase {
    friend void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::string answers;
    std::size_t pages;  // boxes shown, the warning included
};

// Built on Info to reuse its session and the files it puts in place.
class QuickHelp : public Info, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(QuickHelp, EachPageOnlyAfterYes)
{
    const HelpCase& c = GetParam();
    // The answers stand ahead of the click because the boxes ask for them while the click is still
    // being carried out.
    Transcript t = session("", c.answers + "rclick INFO\n");
    ASSERT_EQ(t.status, 0) << t.text();
    const std::vector<std::string> titles = {"Zentrova Help (1 of 5)", "Zentrova Help (2 of 5)",
                                             "Zentrova Help (3 of 5)", "Zentrova Help (4 of 5)", "WARNING!"};
    auto boxes = t.of("box");
    // This has to stop the test on a mismatch: the loop below uses the box number as an index into
    // the five titles.
    ASSERT_EQ(boxes.size(), c.pages) << t.text();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i]["title"], titles[i]);
        EXPECT_EQ(boxes[i]["kind"], i == 4 ? "info" : "question");
    }
    // One sleep follows for each box, whether the series was cut short or ran to the end.
    EXPECT_EQ(t.of("sleep").size(), c.pages);
    // The button is inverted while pressed and must look normal again before the help opens. The
    // case with a single box pins this down, as no later page can stand in for the first.
    EXPECT_TRUE(inOrder(t, {{{"ev", "set"}, {"obj", "BARPAGE.INFO.GRAPHIC"}, {"value", "SourceInvert"}},
                            {{"ev", "set"}, {"obj", "BARPAGE.INFO.GRAPHIC"}, {"value", "SourceCopy"}},
                            {{"ev", "box"}}}));
}

INSTANTIATE_TEST_SUITE_P(Answers, QuickHelp,
                         ::testing::Values(HelpCase{"NoOnPage1", "no\n", 1}, HelpCase{"NoOnPage2", "yes\nno\n", 2},
                                           HelpCase{"NoOnPage3", "yes\nyes\nno\n", 3},
                                           HelpCase{"NoOnPage4", "yes\nyes\nyes\nno\n", 4},
                                           HelpCase{"AllYes", "yes\nyes\nyes\nyes\n", 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Info, HelpPagesReadAsWritten)
{
    Transcript t = session("", "yes\nyes\nyes\nyes\nrclick INFO\n");
    auto boxes = t.of("box");
    ASSERT_EQ(boxes.size(), 5u) << t.text();
    EXPECT_EQ(boxes[0]["text"],
              "Programming ZentroKeys:\nRight-click a button = graphics\n+[Ctrl] = insert command(s)\n"
              "+[Shift] = insert message\nContinue?... [Yes] [No]");
    EXPECT_EQ(boxes[2]["text"],
              "Click Mover button to Cycle:\n  Below SpeedBar->Cover\n  SpeedBar->Above StatusBar\n"
              "  +[Shift]= Reverse Cycle\nContinue?... [Yes] [No]");
    EXPECT_EQ(boxes[3]["text"],
              "Tools button = EDIT commands,\n  +[Shift] = CLEAR a setting.\n"
              "Minimize button toggles Save.\nTo restore: Click->DblClick icon.\n"
              "Continue?... [Yes] [No]");
    EXPECT_EQ(boxes[4]["text"],
              "Do NOT close Paradox by programming [Alt][F4] into a ZentroKey!!\n"
              "This will cause a CASCADING GENERAL PROTECTION FAULT in all open apps.");
}

// Letting go of the mouse outside the button calls the help off, yet the picture must still be
// restored. The hover that follows shows that the button goes on working: its hint appears and is
// cleared on leaving.
TEST_F(Info, RightPressReleasedOutsideShowsNoHelp)
{
    Transcript t = session("", "rclick INFO outside\nhover INFO\nleave INFO\n");
    ASSERT_EQ(t.status, 0) << t.text();
    EXPECT_TRUE(t.of("box").empty());
    EXPECT_TRUE(inOrder(t, {{{"ev", "set"}, {"obj", "BARPAGE.INFO.GRAPHIC"}, {"value", "SourceCopy"}},
                            {{"ev", "status"}, {"text", "System Info / Right-click for Zentrova Quick Help"}},
                            {{"ev", "status"}, {"text", ""}}}));
}

}  // namespace
}  // namespace zent_test

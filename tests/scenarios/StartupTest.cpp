// SPDX-License-Identifier: MIT
// Start-up: which report a user sees for which files, and where the bar is placed.
#include "ScenarioFixture.h"

namespace zent_test {
namespace {

// The two titles differ just by "(s)" and are compared as whole strings. The first is expected
// when the settings file is absent, the second when it is present but a record, a failed read or
// the macro list stood in the way.
const char* initError = "Initialization Error";
const char* initErrors = "Initialization Error(s)";

TEST_F(ScenarioTest, FirstStartShowsOneBoxAndPlacesTheBarBelowTheSpeedBar)
{
    Transcript t = run("open\ninspect BARPAGE maclist\ninspect BARPAGE cmdcode\n");
    ASSERT_EQ(t.status, 0) << t.text();
    // Counted apart from the order check, because inOrder lets other lines lie between the ones it
    // looks for and would not notice a second box.
    ASSERT_EQ(t.of("box").size(), 1u);
    // The report comes first and the page last, after the bar has been placed and the menu
    // removed. The y of 1584 is the one the 768 row of ScreenHeights expects.
    EXPECT_TRUE(inOrder(
        t, {
               {{"ev", "box"},
                {"kind", "info"},
                {"title", initError},
                {"text", "Zentrova.ini not found in private directory. Zentrova will open with default settings."}},
               {{"ev", "sleep"}, {"ms", nullptr}},
               {{"ev", "set"}, {"obj", "BARPAGE.ZENTRKEY1.NUMBER"}, {"prop", "Visible"}, {"value", true}},
               {{"ev", "set"}, {"obj", "BARPAGE.ZENTRKEY4.USERPIC"}, {"prop", "Visible"}, {"value", false}},
               {{"ev", "status"}, {"text", ""}},
               {{"ev", "position"}, {"x", 0}, {"y", 1584}, {"w", 15360}, {"h", 450}},
               {{"ev", "removeMenu"}},
               {{"ev", "page"}, {"page", "BARPAGE"}},
           }));
    EXPECT_EQ(t.inspected(0), Json::array({"blank"}));
    EXPECT_EQ(t.inspected(1), Json(std::vector<std::string>(16, "N")));
    EXPECT_FALSE(exists("Zentrova.ini")) << "a first start writes nothing";
}

struct BoxCase {
    friend void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    // settingsApplies is read when settings is true; otherwise no settings file is written and its
    // value has no effect, as in NoFiles.
    bool settings, maclist, settingsApplies;
    const char* box;  // nullptr: none
};

class StartupBoxes : public ScenarioTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(StartupBoxes, AtMostOneReport)
{
    const BoxCase& c = GetParam();
    // The replacement for record 5 has six fields ended by "|" where the records in the other
    // tests have five; this is what RecordNotApplied relies on.
    if (c.settings)
        put("Zentrova.ini", c.settingsApplies ? settingsFile() : settingsFile({{5, "ZENTRKEY5|M|x|||extra|"}}));
    if (c.maclist)
        put("Mcrolist.txt", "F5 = Print\nF6 = Sort\n");
    Transcript t = run("open\ninspect BARPAGE maclist\n");
    ASSERT_EQ(t.status, 0) << t.text();
    auto boxes = t.of("box");
    if (!c.box) {
        EXPECT_TRUE(boxes.empty()) << t.text();
    } else {
        ASSERT_EQ(boxes.size(), 1u) << t.text();
        EXPECT_EQ(boxes[0]["title"], c.box);
    }
    // Converting to std::string compares the characters rather than the pointers, and the fallback
    // to "" keeps a null pointer out of the constructor. boxes[0] exists here, since the assertion
    // above leaves the test when there is no box.
    if (std::string(c.box ? c.box : "") == initErrors) {
        EXPECT_EQ(boxes[0]["text"],
                  "Where a custom setting for a button could not be applied, a default setting will be used.");
    }
    // The macro list is expected by its own presence alone: in OnlyMacroList the settings file is
    // missing and reported, yet both lines are loaded.
    EXPECT_EQ(t.inspected(), c.maclist ? Json::array({"F5 = Print", "F6 = Sort"}) : Json::array({"blank"}));
    EXPECT_TRUE(inOrder(t, {{{"ev", "position"}, {"y", 1584}}, {{"ev", "page"}, {"page", "BARPAGE"}}}));
}

INSTANTIATE_TEST_SUITE_P(Files, StartupBoxes,
                         ::testing::Values(BoxCase{"NoFiles", false, false, true, initError},
                                           BoxCase{"OnlyMacroList", false, true, true, initError},
                                           BoxCase{"BothApplied", true, true, true, nullptr},
                                           BoxCase{"RecordNotApplied", true, true, false, initErrors},
                                           BoxCase{"MacroListMissing", true, false, true, initErrors}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScenarioTest, UnreadableFilesCountAsPresentWithNothingApplied)
{
    put("Zentrova.ini", settingsFile({{3, "ZENTRKEY3|E|notepad|||"}}));
    put("Mcrolist.txt", "F5 = Print\n");
    Transcript t = run("fail-read :PRIV:Zentrova.ini\nopen\ninspect BARPAGE cmdcode\n");
    ASSERT_EQ(t.of("box").size(), 1u) << t.text();
    // Being titled like a partly applied start, not like a missing file, is what shows that the
    // unreadable file counts as present.
    EXPECT_EQ(t.of("box")[0]["title"], initErrors);
    EXPECT_EQ(t.inspected(), Json(std::vector<std::string>(16, "N")));

    Transcript m = run("fail-read :PRIV:Mcrolist.txt\nopen\ninspect BARPAGE maclist\n");
    ASSERT_EQ(m.of("box").size(), 1u) << m.text();
    EXPECT_EQ(m.of("box")[0]["title"], initErrors);
    EXPECT_EQ(m.inspected(), Json::array({"blank"}));
}

TEST_F(ScenarioTest, StatusLineWhileReadingIsClearedOncePlaced)
{
    put("Zentrova.ini", settingsFile());
    // An empty file has to be written here: leaving it out would bring the MacroListMissing
    // report.
    put("Mcrolist.txt", "");
    Transcript t = run("open\n");
    EXPECT_TRUE(inOrder(t, {{{"ev", "status"}, {"text", "Initializing Zentrova settings. Please wait..."}},
                            {{"ev", "status"}, {"text", ""}},
                            {{"ev", "position"}}}));
    EXPECT_TRUE(t.of("box").empty()) << "an empty macro list file is not an error";
}

struct ScreenCase {
    friend void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.height; }
    // The expected values are the height times a fixed ratio, rounded to a whole number. For ny
    // the ratio is 1584 / 768: 600 gives 1237.5, listed as 1238, so the half is not cut off. At
    // 2449 sy is 32776, just past the signed 16-bit limit of 32767; ny passes it in the 20000 row
    // with 41250.
    int height, ny, cy, sy;
};

class ScreenHeights : public ScenarioTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(ScreenHeights, PositionsScaleWithTheScreenHeight)
{
    const ScreenCase& c = GetParam();
    Transcript t = run("screen " + std::to_string(c.height) +
                       "\nopen\ninspect BARFORM ny\ninspect BARFORM cy\ninspect BARFORM sy\ninspect BARFORM by\n");
    ASSERT_EQ(t.status, 0) << t.text();
    EXPECT_EQ(t.of("position").at(0)["y"], c.ny);
    EXPECT_EQ(t.inspected(0), c.ny);
    EXPECT_EQ(t.inspected(1), c.cy);
    EXPECT_EQ(t.inspected(2), c.sy);
    EXPECT_EQ(t.inspected(3), c.ny);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Screens, ScreenHeights,
                         ::testing::Values(ScreenCase{480, 990, 550, 6424}, ScreenCase{600, 1238, 688, 8030},
                                           ScreenCase{768, 1584, 880, 10278}, ScreenCase{1024, 2112, 1173, 13705},
                                           // Beyond a 16-bit position: the formula all the same.
                                           ScreenCase{2449, 5051, 2806, 32776},
                                           ScreenCase{4000, 8250, 4583, 53533},
                                           ScreenCase{20000, 41250, 22917, 267667}),
                         [](const auto& info) { return "H" + std::to_string(info.param.height); });
// clang-format on

TEST_F(ScenarioTest, ReopenedBarStartsBelowTheSpeedBarAgain)
{
    Transcript t = run("open\nclose\nopen\n");
    ASSERT_EQ(t.status, 0) << t.text();
    auto positions = t.of("position");
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_EQ(positions[1]["y"], 1584);
    // Neither file exists, so the second open reports again; if both files were put here, no box
    // would follow the close and this check would fail.
    EXPECT_TRUE(inOrder(t, {{{"ev", "closed"}}, {{"ev", "box"}}, {{"ev", "position"}}}));
}

}  // namespace
}  // namespace zent_test

// SPDX-License-Identifier: MIT
// The object-list script, run against the bar as the host runs it.
#include "ScenarioFixture.h"

namespace zent_test {
namespace {

class ZentList : public ScenarioTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, then both files are put in place, so they are there before
        // a test's scenario opens the bar.
        ScenarioTest::SetUp();
        put("Zentrova.ini", settingsFile());
        put("Mcrolist.txt", "");
    }
};

TEST_F(ZentList, ListsTheObjectsEachTimeItRuns)
{
    Transcript t = run("open\nrun zentlist\nrun zentlist\n");
    ASSERT_EQ(t.status, 0) << t.text();
    auto lists = t.of("list");
    ASSERT_EQ(lists.size(), 2u) << t.text();
    EXPECT_EQ(lists[0]["title"], "Zentrova Objects");
    // The two item arrays are compared whole, so a change of order between the runs fails as well
    // as a changed name.
    EXPECT_EQ(lists[0]["items"], lists[1]["items"]) << "built afresh, the same each time";
    std::vector<std::string> names = lists[0]["items"];
    for (const char* name : {"BARFORM", "BARPAGE", "BARPAGE.RECORDER.GRAPHIC", "CMDPAGE.XYWH",
                             "CMDPAGE.CMDBOX.DOITBOX.DOIT", "BARPAGE.ZENTRKEY16.NUMBER"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    // The pause has to stand between the two lists, not merely somewhere in the run.
    EXPECT_TRUE(inOrder(t, {{{"ev", "list"}}, {{"ev", "sleep"}, {"ms", nullptr}}, {{"ev", "list"}}}));
    EXPECT_TRUE(t.of("box").empty());
}

TEST_F(ZentList, WithNoBarOpenOnlyTheStopBox)
{
    // The bar is absent in two ways: never opened, and opened then closed. Both runs still end
    // with status 0, since the box is an ordinary outcome of the script and not a scenario error.
    for (const char* scenario : {"run zentlist\n", "open\nclose\nrun zentlist\n"}) {
        Transcript t = run(scenario);
        ASSERT_EQ(t.status, 0) << t.text();
        ASSERT_EQ(t.of("box").size(), 1u) << scenario << t.text();
        EXPECT_TRUE(
            matches(t.of("box")[0], {{"kind", "stop"}, {"title", "Error"}, {"text", "Could not attach to Zentrova"}}));
        EXPECT_TRUE(t.of("list").empty());
    }
}

TEST_F(ZentList, UserRightDoubleClickOnTheFormDoesNotList)
{
    Transcript t = run("open\nrdouble BARFORM\nrun zentlist\n");
    ASSERT_EQ(t.status, 0) << t.text();
    // The one list comes from `run zentlist`. Had the double click listed too, there would be two.
    EXPECT_EQ(t.of("list").size(), 1u);
}

}  // namespace
}  // namespace zent_test

// SPDX-License-Identifier: MIT
// The form's guards and the hidden aids: the page guard, restore, the credits box,
// the object list that only code can raise, and the coordinates tool.
#include "ScenarioFixture.h"

namespace zent_test {
namespace {

// Opens a bar with default settings for each test and checks what the form lets through or holds
// back: page keys, restoring, right double clicks and the coordinates tool. Most input goes
// through step() as scenario text. Some tests call the form's handler or raise an event on it
// directly, to reach what no user gesture reaches. The shared live bar keeps its page and
// visibility from one step to the next within a test.
class Guards : public ScenarioTest {
protected:
    // Both files must be in place before the bar opens. A failed assertion here makes GoogleTest
    // skip the test body, so the tests can use the bar without checking it.
    void SetUp() override
    {
        ScenarioTest::SetUp();
        put("Zentrova.ini", settingsFile());
        put("Mcrolist.txt", "");
        live = std::make_unique<LiveBar>(priv);
        ASSERT_EQ(live->run("open\n"), 0);
    }
    // The tests count on getting the events of this step alone: a later step expects no "box"
    // event although an earlier one gave two.
    Transcript step(const std::string& scenario) { return live->step(scenario); }
    // The command page is reached by a ZentroKey gesture; the tests go there directly.
    void toCommandPage() { live->bar().form.f->moveToPage(1); }
    // Held by pointer because it can be built only after SetUp has written the files.
    std::unique_ptr<LiveBar> live;
};

struct KeyCase {
    friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    int vk;
    bool shift, ctrl, alt;
    bool swallowed;
};

class PageGuard : public Guards, public ::testing::WithParamInterface<KeyCase> {};

// Hands the same key to the form's handler twice: once marked as the pre-filter pass for a key
// aimed at a button, once as the form's own event. Only the first may disable the default.
TEST_P(PageGuard, OnlyShiftF3AndShiftF4AreSwallowed)
{
    const KeyCase& c = GetParam();
    host::Event::Spec spec;
    spec.kind = host::EventKind::keyPhysical;
    spec.vk = c.vk;
    spec.shift = c.shift;
    spec.ctrl = c.ctrl;
    spec.alt = c.alt;
    host::Event event(spec, "BARPAGE.ZENTRKEY3", nullptr);
    event.setPreFilter(true);
    live->bar().form.keyPhysical(event);
    EXPECT_EQ(event.defaultDisabled(), c.swallowed);

    host::Event own(spec, "BARFORM", nullptr);
    live->bar().form.keyPhysical(own);
    EXPECT_FALSE(own.defaultDisabled()) << "the form's own pass does nothing";
}

// Shift with F3 or F4 is what counts; Ctrl or Alt on top changes nothing, while Alt+F4 without
// Shift passes. Function key codes are consecutive, so VK_F1 + 4 is F5.
INSTANTIATE_TEST_SUITE_P(Keys, PageGuard,
                         ::testing::Values(KeyCase{"ShiftF3", host::VK_F3, true, false, false, true},
                                           KeyCase{"ShiftF4", host::VK_F4, true, false, false, true},
                                           KeyCase{"CtrlShiftF4", host::VK_F4, true, true, false, true},
                                           KeyCase{"AltShiftF3", host::VK_F3, true, false, true, true},
                                           KeyCase{"F3", host::VK_F3, false, false, false, false},
                                           KeyCase{"F4", host::VK_F4, false, false, false, false},
                                           KeyCase{"AltF4", host::VK_F4, false, false, true, false},
                                           KeyCase{"ShiftF5", host::VK_F1 + 4, true, false, false, false},
                                           KeyCase{"ShiftA", 'A', true, false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sends the keys through the host to objects on both pages, and so covers the whole path that
// PageGuard's direct calls leave out.
TEST_F(Guards, NoKeyMovesBetweenThePages)
{
    Transcript bar = step(
        "key ZENTRKEY3 F4 shift\nkey BARPAGE F3 shift\nkey MOVER F4 shift ctrl\nkey BARFORM F3 shift\n"
        "key BARPAGE F4\nkey BARPAGE F3\ninspect BARFORM Page\n");
    ASSERT_EQ(bar.status, 0) << bar.text();
    EXPECT_TRUE(bar.of("page").empty()) << bar.text();
    EXPECT_EQ(bar.inspected(), "BARPAGE");

    toCommandPage();
    Transcript cmd = step("key DOIT F4 shift\nkey CMDPAGE F3 shift\nkey MENU F3 shift ctrl\ninspect BARFORM Page\n");
    ASSERT_EQ(cmd.status, 0) << cmd.text();
    EXPECT_TRUE(cmd.of("page").empty()) << cmd.text();
    EXPECT_EQ(cmd.inspected(), "CMDPAGE");
}

// The first round starts on the command page, the second on the bar page where the first one
// ended.
TEST_F(Guards, RestoreComesBackToTheBarPageFromEitherPage)
{
    toCommandPage();
    Transcript t = step("minimize\nrestore\ninspect BARFORM Page\nminimize\nrestore\ninspect BARFORM Page\n");
    ASSERT_EQ(t.status, 0) << t.text();
    EXPECT_EQ(t.inspected(0), "BARPAGE");
    EXPECT_EQ(t.inspected(1), "BARPAGE");
    EXPECT_TRUE(inOrder(t, {{{"ev", "restore"}}, {{"ev", "page"}, {"page", "BARPAGE"}}, {{"ev", "restore"}}}));
}

TEST_F(Guards, UserRightDoubleClicksNeverListTheObjects)
{
    Transcript t = step("rdouble BARFORM\nrdouble BARPAGE\nrdouble ZENTRKEY5\n");
    ASSERT_EQ(t.status, 0) << t.text();
    EXPECT_TRUE(t.of("list").empty());
    auto boxes = t.of("box");
    // Three double clicks but two boxes: the one on BARFORM itself gives none.
    ASSERT_EQ(boxes.size(), 2u) << "the bar page and what lies on it credit the designers";
    for (const Json& b : boxes)
        EXPECT_TRUE(matches(b, {{"kind", "info"}, {"title", "WhoDunit"}}));

    toCommandPage();
    Transcript cmd = step("rdouble CMDPAGE\nrdouble BARFORM\n");
    EXPECT_TRUE(cmd.of("list").empty() && cmd.of("box").empty()) << cmd.text();
}

// Raises from code the same kind of event that a user's double click gives, and here the list does
// appear.
TEST_F(Guards, ObjectListRaisedFromCodeOnAnyPage)
{
    host::Event::Spec spec;
    spec.kind = host::EventKind::mouseRightDouble;
    live->bar().form.f->raiseEvent("BARFORM", spec);
    toCommandPage();
    live->bar().form.f->raiseEvent("BARFORM", spec);
    Transcript t = live->transcript();
    auto lists = t.of("list");
    ASSERT_EQ(lists.size(), 2u) << t.text();
    EXPECT_EQ(lists[0]["title"], "Zentrova Objects");
    // The list does not depend on which page is showing.
    EXPECT_EQ(lists[0]["items"], lists[1]["items"]);

    // A request from code on another object is not the form's.
    live->bar().form.f->raiseEvent("BARPAGE.MOVER", spec);
    // The count covers the whole live transcript, so staying at 2 means that this event added no
    // list.
    EXPECT_EQ(live->transcript().of("list").size(), 2u);
}

// --- the coordinates tool -------------------------------------------------------------

struct XywhCase {
    friend void PrintTo(const XywhCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* answer;
    const char* title;  // nullptr: nothing shown
    // Left, top, width and height, as in {15, 15, 1065, 330} for DOIT; not looked at when title is
    // null.
    Json coords;
};

class Coordinates : public Guards, public ::testing::WithParamInterface<XywhCase> {};

// A right double click on DOIT reveals the tool after a 500 ms wait, and pressing the tool asks
// for a name. It must be hidden again after any outcome, including a cancel or a name that finds
// nothing.
TEST_P(Coordinates, EveryPressHidesTheToolAgain)
{
    const XywhCase& c = GetParam();
    toCommandPage();
    Transcript t = step(std::string("rdouble DOIT\n") + c.answer + "\nclick XYWH\ninspect XYWH Visible\n");
    ASSERT_EQ(t.status, 0) << t.text();
    EXPECT_TRUE(inOrder(
        t, {{{"ev", "sleep"}, {"ms", 500}},
            {{"ev", "set"}, {"obj", "CMDPAGE.XYWH"}, {"prop", "Visible"}, {"value", true}},
            {{"ev", "dialog"}, {"title", "Get xywh coords for.."}, {"preset", "type obj name or [Del] for Form"}},
            {{"ev", "set"}, {"obj", "CMDPAGE.XYWH"}, {"prop", "Visible"}, {"value", false}}}));
    auto lists = t.of("list");
    if (c.title) {
        ASSERT_EQ(lists.size(), 1u) << t.text();
        EXPECT_TRUE(matches(lists[0], {{"title", c.title}, {"items", c.coords}}));
    } else {
        EXPECT_TRUE(lists.empty()) << t.text();
    }
    EXPECT_EQ(t.inspected(), false);

    // Runs on the same bar, where the tool is now hidden, so the click itself must fail.
    Transcript again = step("click XYWH\n");
    EXPECT_EQ(again.status, 2) << "a second use needs a new reveal";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Answers, Coordinates,
    ::testing::Values(XywhCase{"PresetDeletedGivesTheForm", "answer \"\"", "Form xywh coords in twips",
                               {0, 1584, 15360, 450}},
                      XywhCase{"NamedObject", "answer \"DOIT\"", "Object xywh coords in twips", {15, 15, 1065, 330}},
                      XywhCase{"DottedPath", "answer \"BARPAGE.MOVER\"", "Object xywh coords in twips",
                               {8145, 45, 390, 375}},
                      XywhCase{"NoSuchObject", "answer \"NOSUCH\"", nullptr, nullptr},
                      XywhCase{"AmbiguousName", "answer \"GRAPHIC\"", nullptr, nullptr},
                      XywhCase{"Cancelled", "cancel", nullptr, nullptr},
                      XywhCase{"PresetAccepted", "accept", nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(Guards, RevealDoesNotPressDoit)
{
    toCommandPage();
    Transcript t = step("rdouble DOIT\n");
    ASSERT_EQ(t.status, 0) << t.text();
    // A real press of DOIT would at least change the page, even with no option chosen.
    EXPECT_TRUE(t.of("dialog").empty() && t.of("box").empty() && t.of("page").empty()) << t.text();
}

}  // namespace
}  // namespace zent_test

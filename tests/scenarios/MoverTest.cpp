// SPDX-License-Identifier: MIT
// The Mover button: the cycle of the three bar positions and a typed top.
#include "ScenarioFixture.h"

namespace zent_test {
namespace {

// The y of each placing, in order. Repeated values are kept, so a click that leaves the bar where
// it is still counts.
std::vector<int> tops(const Transcript& t)
{
    std::vector<int> ys;
    for (const Json& p : t.of("position"))
        ys.push_back(p["y"].get<int>());
    return ys;
}

class Mover : public ScenarioTest {
protected:
    // Opens the bar and returns what the scenario did after placing it.
    Transcript session(const std::string& scenario, int screen = 768)
    {
        put("Zentrova.ini", settingsFile());
        put("Mcrolist.txt", "");
        // The screen height is given before the bar opens, so the first placing already depends on
        // it.
        Transcript t = run("screen " + std::to_string(screen) + "\nopen\n" + scenario);
        // The first position line is the start-up's own placing.
        auto placed = std::find_if(t.lines.begin(), t.lines.end(), [](const Json& l) { return l["ev"] == "position"; });
        // Copying starts just behind that line. If the bar was never placed, the end is used as it
        // is, because stepping past it would be undefined.
        return Transcript{t.status, std::vector<Json>(placed == t.lines.end() ? placed : placed + 1, t.lines.end())};
    }
};

// Three clicks with the same keys on one screen. The keys are appended to the command and bring
// their own leading space. The tops are those after each click; the start itself is not among
// them.
struct CycleCase {
    friend void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    int screen;
    const char* click;
    std::vector<int> tops;
};

class Cycle : public Mover, public ::testing::WithParamInterface<CycleCase> {};

// The clicks change the top only: left edge, width and height must be the same for each position
// and screen. Three steps lead back to the start, and BARFORM's by must then hold that last top.
TEST_P(Cycle, ThreeClicksGoRoundTheThreePositions)
{
    const CycleCase& c = GetParam();
    std::string click = std::string("click MOVER") + c.click + "\n";
    Transcript t = session(click + click + click + "inspect BARFORM by\n", c.screen);
    ASSERT_EQ(t.status, 0) << t.text();
    EXPECT_EQ(tops(t), c.tops);
    for (const Json& p : t.of("position"))
        EXPECT_TRUE(matches(p, {{"x", 0}, {"w", 15360}, {"h", 450}}));
    EXPECT_EQ(t.inspected(), c.tops.back());
}

// The bar starts at the third top listed. At 480 a plain click goes from 990 to 550, 6424 and back
// to 990, and shift takes the same ring the other way. The tops grow with the height, with halves
// rounded up: 550 * 600 / 480 = 687.5 becomes 688. Ctrl places the bar again where it is, unless
// shift is held too.
INSTANTIATE_TEST_SUITE_P(Screens, Cycle,
                         ::testing::Values(CycleCase{"Forward480", 480, "", {550, 6424, 990}},
                                           CycleCase{"Back480", 480, " shift", {6424, 550, 990}},
                                           CycleCase{"Forward600", 600, "", {688, 8030, 1238}},
                                           CycleCase{"Back600", 600, " shift", {8030, 688, 1238}},
                                           CycleCase{"CtrlShiftGoesBack", 600, " shift ctrl", {8030, 688, 1238}},
                                           CycleCase{"CtrlKeepsThePlace", 600, " ctrl", {1238, 1238, 1238}},
                                           // A 4K monitor in portrait: tops beyond 16 bits.
                                           CycleCase{"Forward3840", 3840, "", {4400, 51392, 7920}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The answer is a whole scenario command without its line break; top is where the bar must end up.
struct TypedCase {
    friend void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* answer;
    int top;
};

class TypedTop : public Mover, public ::testing::WithParamInterface<TypedCase> {};

// One plain click first moves the bar to 880, so the preset shows the present position and not the
// one from the start. Typed values are used without limits, even negative ones. With no number
// given, the bar is placed at 880 once more.
TEST_P(TypedTop, RightClickSetsTheTopAsTyped)
{
    const TypedCase& c = GetParam();
    Transcript t = session(std::string("click MOVER\n") + c.answer + "\nrclick MOVER\ninspect BARFORM by\n");
    ASSERT_EQ(t.status, 0) << t.text();
    EXPECT_TRUE(inOrder(t, {{{"ev", "dialog"}, {"title", "Set new y coord for Bar"}, {"preset", 880}},
                            {{"ev", "sleep"}, {"ms", nullptr}},
                            {{"ev", "position"}, {"x", 0}, {"y", c.top}, {"w", 15360}, {"h", 450}}}));
    EXPECT_EQ(t.inspected(), 880) << "a typed top is not a bar position";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Answers, TypedTop,
                         ::testing::Values(TypedCase{"Typed", "answer \"2000\"", 2000},
                                           TypedCase{"Negative", "answer \"-300\"", -300},
                                           TypedCase{"BelowTheScreen", "answer \"99999\"", 99999},
                                           TypedCase{"Emptied", "answer \"\"", 880},
                                           TypedCase{"Cancelled", "cancel", 880},
                                           TypedCase{"Accepted", "accept", 880}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(Mover, AfterATypedTopClicksGoOnFromTheLastBarPosition)
{
    // At 768 the bar starts at 1584. The typed 2000 moves it without changing the remembered
    // position, so the ctrl click goes back to 1584 and the plain click goes on to 880.
    Transcript t = session("answer \"2000\"\nrclick MOVER\nclick MOVER ctrl\nclick MOVER\n");
    ASSERT_EQ(t.status, 0) << t.text();
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(tops(t), (std::vector<int>{2000, 1584, 880}));
}

// The start-up's placing was already cut off, so an empty list of positions means that the bar did
// not move at all.
TEST_F(Mover, RightPressReleasedOutsideDoesNothing)
{
    Transcript t = session("rclick MOVER outside\n");
    ASSERT_EQ(t.status, 0) << t.text();
    EXPECT_TRUE(t.of("dialog").empty());
    EXPECT_TRUE(t.of("position").empty());
}

TEST_F(Mover, HoverShowsTheHint)
{
    Transcript t = session("hover MOVER\nleave MOVER\n");
    EXPECT_TRUE(inOrder(t, {{{"ev", "status"}, {"text", "Jump to one of three positions for Zentrova"}},
                            {{"ev", "status"}, {"text", ""}}}));
}

}  // namespace
}  // namespace zent_test

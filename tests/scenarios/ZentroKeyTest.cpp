// SPDX-License-Identifier: MIT
// The ZentroKeys: what a left click runs, what hovering shows, where each right-click
// gesture leads, and the texts that programming a button refuses.
#include <set>

#include "ScenarioFixture.h"

namespace zent_test {
namespace {

// Index of the first line that matches, or the transcript's end.
std::size_t firstOf(const Transcript& t, const Json& part, std::size_t from = 0)
{
    // When nothing matches, from stops at the line count, and a start at the end is returned
    // unchanged. A search that begins where a failed one ended therefore fails as well, so a
    // caller can chain two searches and check just the last.
    while (from < t.lines.size() && !matches(t.lines[from], part))
        ++from;
    return from;
}

// The lines of these kinds from line `from` on.
std::vector<Json> linesOf(const Transcript& t, const std::set<std::string>& kinds, std::size_t from = 0)
{
    std::vector<Json> out;
    // A from at or past the end gives an empty list, so a mark taken before a command that writes
    // nothing is a valid start.
    for (std::size_t i = from; i < t.lines.size(); ++i)
        if (kinds.count(t.lines[i]["ev"].get<std::string>()))
            out.push_back(t.lines[i]);
    return out;
}

// Each line matches its expected keys, and there are no others.
::testing::AssertionResult exactly(const std::vector<Json>& lines, const std::vector<Json>& expected)
{
    // The sizes are compared first, which keeps expected[i] in range below. matches looks at the
    // keys that were given, so a line may carry more, such as started in a case that names just
    // cmd.
    bool same = lines.size() == expected.size();
    for (std::size_t i = 0; same && i < lines.size(); ++i)
        same = matches(lines[i], expected[i]);
    if (same)
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "expected:\n";
    for (const Json& e : expected)
        failure << "  " << e.dump() << "\n";
    failure << "got:\n";
    for (const Json& l : lines)
        failure << "  " << l.dump() << "\n";
    return failure;
}

// The kinds that count as the outcome of a press. Kinds outside the set, such as sleep, focus and
// set, are passed over by the filter, so a case need not list them.
const std::set<std::string> effects = {"status", "box", "dialog", "browse", "execute", "sendkeys", "play"};

TEST_F(ScenarioTest, EachKeyTakesItsNumberFromItsName)
{
    // Numbers 10 and 16 need both digits: the last alone would give 0 and 6, the first alone 1.
    Transcript t = run("open\ninspect ZENTRKEY1 n\ninspect ZENTRKEY9 n\ninspect ZENTRKEY10 n\ninspect ZENTRKEY16 n\n");
    ASSERT_EQ(t.status, 0) << t.text();
    EXPECT_EQ(t.inspected(0), 1);
    EXPECT_EQ(t.inspected(1), 9);
    EXPECT_EQ(t.inspected(2), 10);
    EXPECT_EQ(t.inspected(3), 16);
}

// --- left click ------------------------------------------------------------------------

struct PressCase {
    friend void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* record;  // button 3's record
    // Script lines ahead of open, with their own line ends, that name the programs able to start.
    // Where the text is empty, an execute is expected to report started as false.
    const char* programs;
    std::vector<Json> after;  // what follows the 500 ms pause
};

class Press : public ScenarioTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(Press, RunsTheCommandHalfASecondAfterThePush)
{
    const PressCase& c = GetParam();
    put("Zentrova.ini", settingsFile({{3, c.record}}));
    put("Mcrolist.txt", "");
    Transcript t = run(std::string(c.programs) + "open\nclick ZENTRKEY3\ninspect BARPAGE cmd\n");
    ASSERT_EQ(t.status, 0) << t.text();
    std::size_t click = firstOf(t, {{"ev", "focus"}, {"obj", "BARPAGE.ZENTRKEY3"}});
    // Searched from the click on, so that a pause before it cannot be taken for this one. If the
    // click was not found, this search ends at the line count too, and the one assertion below
    // covers both.
    std::size_t pause = firstOf(t, {{"ev", "sleep"}, {"ms", 500}}, click);
    ASSERT_LT(pause, t.lines.size()) << t.text();
    // An effect before the pause would not show up here; RoadOfAPress checks the full run of lines
    // for that.
    EXPECT_TRUE(exactly(linesOf(t, effects, pause), c.after));
    EXPECT_EQ(t.inspected(), "") << "the working text is cleared";
}

// The code letter decides, not the text: N with a command reports an unprogrammed button, and a
// lower-case e does nothing although the program could start. For S the keys go out when started
// is true and the part after the first separator is not empty, so "notepad.exe]%FO]~" sends "%FO"
// and "nosuch.exe]%FO" sends nothing.
INSTANTIATE_TEST_SUITE_P(
    Codes, Press,
    ::testing::Values(PressCase{"NotProgrammed",
                                "ZENTRKEY3|N|notepad.exe|||",
                                "",
                                {{{"ev", "status"}, {"text", "This button not programmed for commands"}}}},
                      PressCase{"Keys", "ZENTRKEY3|M|%FO|||", "", {{{"ev", "sendkeys"}, {"keys", "%FO"}}}},
                      PressCase{"Program",
                                "ZENTRKEY3|E|notepad.exe readme.txt|||",
                                "program notepad.exe\n",
                                {{{"ev", "execute"}, {"cmd", "notepad.exe readme.txt"}, {"started", true}}}},
                      PressCase{"ProgramThatFailsIsNotReported",
                                "ZENTRKEY3|E|nosuch.exe|||",
                                "",
                                {{{"ev", "execute"}, {"cmd", "nosuch.exe"}, {"started", false}}}},
                      PressCase{"ProgramThenKeys",
                                "ZENTRKEY3|S|notepad.exe]%FO|||",
                                "program notepad.exe\n",
                                {{{"ev", "execute"}, {"cmd", "notepad.exe"}, {"started", true}},
                                 {{"ev", "sendkeys"}, {"keys", "%FO"}}}},
                      PressCase{"EmptyKeyPartSendsNothing",
                                "ZENTRKEY3|S|notepad.exe]|||",
                                "program notepad.exe\n",
                                {{{"ev", "execute"}, {"cmd", "notepad.exe"}, {"started", true}}}},
                      PressCase{"TwoSeparatorsSendOnlyTheMiddle",
                                "ZENTRKEY3|S|notepad.exe]%FO]~|||",
                                "program notepad.exe\n",
                                {{{"ev", "execute"}, {"cmd", "notepad.exe"}}, {{"ev", "sendkeys"}, {"keys", "%FO"}}}},
                      PressCase{"NoKeysWhenTheProgramDoesNotStart",
                                "ZENTRKEY3|S|nosuch.exe]%FO|||",
                                "",
                                {{{"ev", "execute"}, {"cmd", "nosuch.exe"}, {"started", false}}}},
                      PressCase{"Script", "ZENTRKEY3|P|tidy|||", "", {{{"ev", "play"}, {"script", "tidy"}}}},
                      PressCase{"UnknownCodeDoesNothing", "ZENTRKEY3|e|notepad.exe|||", "program notepad.exe\n", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScenarioTest, RoadOfAPress)
{
    put("Zentrova.ini", settingsFile({{3, "ZENTRKEY3|S|notepad.exe]%FO|||"}}));
    put("Mcrolist.txt", "");
    Transcript t = run("program notepad.exe\nopen\nclick ZENTRKEY3\n");
    ASSERT_EQ(t.status, 0) << t.text();
    std::size_t click = firstOf(t, {{"ev", "focus"}, {"obj", "BARPAGE.ZENTRKEY3"}});
    // Takes the tail unfiltered, so an additional line fails the test. That is why the script has
    // no inspect, which would add a line of its own. Were the click not found, the tail would be
    // empty and the sizes would differ.
    EXPECT_TRUE(exactly(std::vector<Json>(t.lines.begin() + static_cast<std::ptrdiff_t>(click), t.lines.end()),
                        {{{"ev", "focus"}, {"obj", "BARPAGE.ZENTRKEY3"}},
                         {{"ev", "sleep"}, {"ms", 500}},
                         {{"ev", "execute"}, {"cmd", "notepad.exe"}, {"started", true}},
                         {{"ev", "sendkeys"}, {"keys", "%FO"}}}));
}

// --- hovering --------------------------------------------------------------------------

TEST_F(ScenarioTest, HoverShowsAMessageOnceOneWasEverSet)
{
    LiveBar live(priv);  // no settings file: no button has a message
    ASSERT_EQ(live.run("open\n"), 0);
    // Fetches the transcript anew at each call, as it has grown since the last. The marks are line
    // counts taken just before a command, so a check sees the status lines of that command alone.
    auto statusSince = [&](std::size_t from) { return linesOf(live.transcript(), {"status"}, from); };

    std::size_t mark = live.transcript().lines.size();
    ASSERT_EQ(live.run("hover ZENTRKEY5\n"), 0);
    EXPECT_TRUE(exactly(statusSince(mark), {})) << "a message never set leaves the status line alone";
    mark = live.transcript().lines.size();
    ASSERT_EQ(live.run("leave ZENTRKEY5\n"), 0);
    EXPECT_TRUE(exactly(statusSince(mark), {{{"text", ""}}}));

    // Saving changes what the bar itself holds: a message never set becomes an empty one, and
    // hovering then writes that empty text.
    ASSERT_TRUE(live.bar().saveClose.saveSettings());
    mark = live.transcript().lines.size();
    ASSERT_EQ(live.run("hover ZENTRKEY5\n"), 0);
    EXPECT_TRUE(exactly(statusSince(mark), {{{"text", ""}}})) << "after a save the message is empty, and clears";

    // Replaces the file that the save has just written. The code is N, so the message is shown for
    // a button without a command too.
    put("Zentrova.ini", settingsFile({{3, "ZENTRKEY3|N|||Open a file|"}}));
    Transcript t = run("open\nhover ZENTRKEY3\nleave ZENTRKEY3\n");
    // Start-up writes status lines before the page is shown; counting from there leaves those of
    // hover and leave.
    std::size_t placed = firstOf(t, {{"ev", "page"}, {"page", "BARPAGE"}});
    EXPECT_TRUE(exactly(linesOf(t, {"status"}, placed), {{{"text", "Open a file"}}, {{"text", ""}}}));
}

// --- right-click gestures ----------------------------------------------------------------

struct RightCase {
    friend void PrintTo(const RightCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* key;
    const char* words;
    const char* answers;
    std::vector<Json> expect;  // after the picture is restored, in order
    // Kinds of line that must not follow the release. They tell the gestures apart, since a
    // gesture may open just one of picture browser, message dialog and command page.
    std::set<std::string> absent;
    // 5 when the command page was opened for ZENTRKEY5, and 0 when the gesture ended, whether
    // cancelled or released outside.
    int hot;
    // Both keys held count as Shift: ctrlkey is then expected false and shiftkey true. Ctrl
    // released outside still leaves ctrlkey true.
    bool ctrlkey, shiftkey;
};

class RightClick : public ScenarioTest, public ::testing::WithParamInterface<RightCase> {};

TEST_P(RightClick, InvertsWhileHeldThenHandsTheButtonOn)
{
    const RightCase& c = GetParam();
    put("Zentrova.ini", settingsFile());
    put("Mcrolist.txt", "");
    const std::string key = c.key;
    Transcript t = run(std::string(c.answers) + "open\nrclick " + key + " " + c.words +
                       "\ninspect BARPAGE hot\ninspect BARPAGE ctrlkey\ninspect BARPAGE shiftkey\n");
    ASSERT_EQ(t.status, 0) << t.text();
    // ZENTRKEY2 shows its stored picture, ZENTRKEY5 its number.
    const std::string picture = "BARPAGE." + key + (key == "ZENTRKEY2" ? ".USERPIC" : ".NUMBER");
    std::size_t press = firstOf(t, {{"ev", "set"}, {"obj", picture}, {"value", "SourceInvert"}});
    ASSERT_LT(press, t.lines.size()) << t.text();
    // The picture must be restored on the very next line, before the button does anything else. at
    // throws if there is no such line, where operator[] would read past the end.
    ASSERT_TRUE(matches(t.lines.at(press + 1), {{"ev", "set"}, {"obj", picture}, {"value", "SourceCopy"}})) << t.text();
    // Starts after the two picture lines, so that the page and status lines of start-up do not
    // trip the check for absent kinds.
    Transcript rest{0, std::vector<Json>(t.lines.begin() + static_cast<std::ptrdiff_t>(press + 2), t.lines.end())};
    EXPECT_TRUE(inOrder(rest, c.expect));
    for (const Json& l : rest.lines)
        EXPECT_FALSE(c.absent.count(l["ev"].get<std::string>())) << l.dump();
    EXPECT_EQ(t.inspected(0), c.hot);
    EXPECT_EQ(t.inspected(1), c.ctrlkey);
    EXPECT_EQ(t.inspected(2), c.shiftkey);
}

const Json pictureBrowser = {{"ev", "browse"}, {"alias", "PRIV"}, {"file", nullptr}};
const Json messageDialog = {{"ev", "dialog"}, {"title", "Message.."}};

INSTANTIATE_TEST_SUITE_P(
    Gestures, RightClick,
    ::testing::Values(
        RightCase{"Plain", "ZENTRKEY5", "", "cancel\n", {pictureBrowser}, {"dialog", "page"}, 0, false, false},
        RightCase{"PlainOnAStoredPicture",
                  "ZENTRKEY2",
                  "",
                  "cancel\n",
                  {pictureBrowser},
                  {"dialog", "page"},
                  0,
                  false,
                  false},
        RightCase{"CtrlOpensTheCommandPage",
                  "ZENTRKEY5",
                  "ctrl",
                  "",
                  {{{"ev", "page"}, {"page", "CMDPAGE"}}, {{"ev", "focus"}, {"obj", "CMDPAGE.CMDBOX.CMDOPTS.MENU"}}},
                  {"dialog", "browse"},
                  5,
                  true,
                  false},
        RightCase{"Shift", "ZENTRKEY5", "shift", "cancel\n", {messageDialog}, {"browse", "page"}, 0, false, true},
        RightCase{"CtrlShiftIsShift",
                  "ZENTRKEY5",
                  "ctrl shift",
                  "cancel\n",
                  {messageDialog},
                  {"browse", "page"},
                  0,
                  false,
                  true},
        RightCase{
            "ReleasedOutside", "ZENTRKEY5", "outside", "", {}, {"browse", "dialog", "page", "status"}, 0, false, false},
        RightCase{
            "CtrlReleasedOutside", "ZENTRKEY5", "ctrl outside", "", {}, {"browse", "dialog", "page"}, 0, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- texts the settings file cannot hold -------------------------------------------------

struct RefusalCase {
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::string scenario;              // after open
    std::vector<const char*> dialogs;  // titles shown, in order
};

class Refusal : public ScenarioTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, TextWithASeparatorOrLineEndIsRefusedAndNothingChanges)
{
    const RefusalCase& c = GetParam();
    put("pic.bmp", tinyBmp());
    // This file does exist, so the refusal in PictureFileName comes from the "|" in its name and
    // not from a missing file. missing.bmp is not put, which leads CorrectedPicturePath to the
    // dialog for a full path.
    put("a|b.bmp", tinyBmp());
    put("Zentrova.ini", settingsFile({{3, "ZENTRKEY3|E|calc||Calculator|"}}));
    put("Mcrolist.txt", "");
    const std::string inspects =
        "inspect BARPAGE cmdcode\ninspect BARPAGE bttncmd\ninspect BARPAGE bttnpic\ninspect BARPAGE bttnmsg\n"
        "inspect BARPAGE btnsaved\ninspect MINCHAR Visible\ninspect ZENTRKEY3.USERPIC value\n";
    // The same inspect lines run on an untouched bar give the values to compare with, so the test
    // needs no copy of the expected settings.
    Transcript before = run("open\n" + inspects);
    Transcript t = run("open\n" + c.scenario + inspects);
    ASSERT_EQ(t.status, 0) << t.text();

    auto boxes = t.of("box");
    ASSERT_EQ(boxes.size(), 1u) << t.text();
    EXPECT_EQ(boxes[0]["title"], "Error");
    EXPECT_EQ(boxes[0]["text"], "The text cannot hold \"|\" or a line break.\nNothing was changed.");
    EXPECT_TRUE(inOrder(t, {{{"ev", "box"}}, {{"ev", "sleep"}, {"ms", nullptr}}}));
    auto dialogs = t.of("dialog");
    ASSERT_EQ(dialogs.size(), c.dialogs.size()) << t.text();
    for (std::size_t i = 0; i < dialogs.size(); ++i)
        EXPECT_EQ(dialogs[i]["title"], c.dialogs[i]);
    // Seven is the number of inspect lines above and has to change with them. The property name is
    // printed on failure, since the index alone says little.
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(t.inspected(i), before.inspected(i)) << before.of("inspect")[i]["prop"];
}

// The doubled backslash puts a backslash and an n into the script, which stand for the line end
// inside the answer; a real one would cut the script line in two.
// ProgramRefusedBeforeTheKeysAreAsked lists one dialog: the program text is checked as soon as it
// is entered, and the dialog for the keys is not opened.
INSTANTIATE_TEST_SUITE_P(
    EntryPoints, Refusal,
    ::testing::Values(
        RefusalCase{
            "Command", "answer \"%F|O\"\nrclick ZENTRKEY3 ctrl\nclick MENU\nclick DOIT\n", {"Sendkeys.. to Desktop"}},
        RefusalCase{"ProgramRefusedBeforeTheKeysAreAsked",
                    "answer \"a|b.exe\"\nrclick ZENTRKEY3 ctrl\nclick SEND\nclick DOIT\n",
                    {"Execute.."}},
        RefusalCase{"KeysWithALineEnd",
                    "answer \"notepad.exe\"\nanswer \"%F\\nO\"\nrclick ZENTRKEY3 ctrl\nclick SEND\nclick DOIT\n",
                    {"Execute..", "Sendkeys.."}},
        RefusalCase{"Message", "answer \"one|two\"\nrclick ZENTRKEY3 shift\n", {"Message.."}},
        RefusalCase{"MessageWithALineEnd", "answer \"one\\ntwo\"\nrclick ZENTRKEY3 shift\n", {"Message.."}},
        RefusalCase{"PictureFileName", "browse \"a|b.bmp\"\nrclick ZENTRKEY3\n", {}},
        RefusalCase{"CorrectedPicturePath",
                    "browse \"missing.bmp\"\nanswer \"a|b.bmp\"\nrclick ZENTRKEY3\n",
                    {"Enter full path to file:"}},
        RefusalCase{"EditedCommand",
                    "answer \"3\"\nanswer \"calc|x\"\nclick TOOLS\n",
                    {"Edit which button? 1..16", "Execute.."}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zent_test

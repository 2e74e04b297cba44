// SPDX-License-Identifier: MIT
// The Recorder button's left click and its command strings.
#include "ScenarioFixture.h"

namespace zent_test {
namespace {

// The same text is expected in three places: as the keys an unedited button sends, as the preset
// of the second edit dialog, and as the value still held after a refused edit. It has to equal the
// bar's own default exactly, because each of these checks compares whole strings.
const char* defaultKeys = "%FO^{DELETE}PDOXWIN.REC~";
const char* notStarted = "Please [Ctrl][Shift]Right-click to check Recorder command strings.";

// Puts both of the bar's files in the private directory before a test runs, so start-up finds its
// settings and its macro list and a test can treat any box as the Recorder button's doing.
class Recorder : public ScenarioTest {
protected:
    void SetUp() override
    {
        ScenarioTest::SetUp();
        put("Zentrova.ini", settingsFile());
        put("Mcrolist.txt", "F5 = Print\n");
    }
};

TEST_F(Recorder, FirstClickStartsTheRecorderAndOpensItsMacroFile)
{
    // The program line makes Recorder.exe startable for this scenario. A command with no such
    // line, like nosuch.exe further down, is reported with started false.
    Transcript t = run("program Recorder.exe\nopen\nclick RECORDER\n");
    ASSERT_EQ(t.status, 0) << t.text();
    EXPECT_TRUE(inOrder(t, {{{"ev", "sleep"}, {"ms", 100}},
                            {{"ev", "execute"}, {"cmd", "Recorder.exe"}, {"started", true}},
                            {{"ev", "sendkeys"}, {"keys", defaultKeys}}}));
    EXPECT_TRUE(t.of("box").empty());
}

struct StartCase {
    friend void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::string edit;  // answers for the two dialogs of Ctrl+Shift+right-click, or empty for none
    std::string cmd;   // what the click starts
    bool started;
    // Compared only in rows where the program starts. The two failing rows leave it empty, since
    // no sendkeys line may appear there at all.
    std::string keys;
};

class Starting : public Recorder, public ::testing::WithParamInterface<StartCase> {};

TEST_P(Starting, KeysAreSentOnlyToARecorderThatStarted)
{
    const StartCase& c = GetParam();
    std::string scenario = "program Recorder.exe\nprogram rec2.exe\nopen\n";
    // The answers have to stand before the rclick line, because the gesture opens its two dialogs
    // at once and takes them in order. An empty edit skips the gesture, so the built-in strings
    // are used.
    if (!c.edit.empty())
        scenario += c.edit + "rclick RECORDER shift ctrl\n";
    // Two clicks show that the outcome repeats: a failed start neither disables the button nor
    // silences the message, and a good one sends the keys again.
    Transcript t = run(scenario + "click RECORDER\nclick RECORDER\n");
    ASSERT_EQ(t.status, 0) << t.text();
    auto starts = t.of("execute");
    ASSERT_EQ(starts.size(), 2u);
    for (const Json& s : starts)
        EXPECT_TRUE(matches(s, {{"cmd", c.cmd}, {"started", c.started}}));
    if (c.started) {
        EXPECT_EQ(t.of("sendkeys").size(), 2u);
        EXPECT_EQ(t.of("sendkeys").at(0)["keys"], c.keys);
        EXPECT_TRUE(t.of("box").empty());
    } else {
        EXPECT_TRUE(t.of("sendkeys").empty());
        ASSERT_EQ(t.of("box").size(), 2u) << "every click says so";
        EXPECT_TRUE(matches(t.of("box")[0], {{"kind", "info"}, {"title", "Error"}, {"text", notStarted}}));
    }
}

// Accepting or cancelling a dialog keeps the old string, while answering "" stores an empty one.
// Empty keys still produce a sendkeys line, but an empty command line counts as a failed start.
// "rec2.exe /x" starts although only rec2.exe was declared, so arguments do not matter to that
// lookup.
INSTANTIATE_TEST_SUITE_P(
    Strings, Starting,
    ::testing::Values(StartCase{"Defaults", "", "Recorder.exe", true, defaultKeys},
                      StartCase{"BothEdited", "answer \"rec2.exe /x\"\nanswer \"%FO~\"\n", "rec2.exe /x", true, "%FO~"},
                      StartCase{"BothCancelled", "cancel\ncancel\n", "Recorder.exe", true, defaultKeys},
                      StartCase{"OnlyKeysEdited", "accept\nanswer \"\"\n", "Recorder.exe", true, ""},
                      StartCase{"ProgramThatCannotStart", "answer \"nosuch.exe\"\naccept\n", "nosuch.exe", false, ""},
                      StartCase{"EmptyCommandLine", "answer \"\"\naccept\n", "", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Recorder, EditingTheStringsAsksForBothInOrder)
{
    Transcript t = run("open\nanswer \"rec2.exe\"\nanswer \"~\"\nrclick RECORDER shift ctrl\n");
    ASSERT_EQ(t.status, 0) << t.text();
    // The null for ms is a value to be matched, not a wildcard: matches() needs the key to be
    // present and to hold null.
    EXPECT_TRUE(inOrder(t, {{{"ev", "dialog"}, {"title", "Edit command line:"}, {"preset", "Recorder.exe"}},
                            {{"ev", "sleep"}, {"ms", nullptr}},
                            {{"ev", "dialog"}, {"title", "Edit sendKeys string:"}, {"preset", defaultKeys}},
                            {{"ev", "sleep"}, {"ms", nullptr}}}));
}

TEST_F(Recorder, StringsTheRecorderLineCannotCarryAreRefused)
{
    // A pipe would split the RECORDER line into more fields and a line break would end it early.
    // Each refused answer gives its own box, and both strings keep their defaults.
    Transcript t =
        run("open\nanswer \"rec2.exe|x\"\nanswer \"%FO\\n~\"\nrclick RECORDER shift ctrl\n"
            "inspect RECORDER execrec\ninspect RECORDER reckeys\n");
    ASSERT_EQ(t.status, 0) << t.text();
    ASSERT_EQ(t.of("box").size(), 2u) << t.text();
    EXPECT_EQ(t.of("box")[0]["title"], "Error");
    EXPECT_EQ(t.inspected(0), "Recorder.exe");
    EXPECT_EQ(t.inspected(1), defaultKeys);
}

TEST_F(Recorder, EditedStringsAreNoChangeAndTravelWithTheNextButtonSave)
{
    LiveBar live(priv);
    // Editing the strings leaves btnsaved true, so the press minimizes at once instead of saving.
    // The restore brings the bar back for the second half of the test.
    ASSERT_EQ(live.run("open\nanswer \"rec2.exe\"\nanswer \"%FO~\"\nrclick RECORDER shift ctrl\n"
                       "inspect BARPAGE btnsaved\ninspect MINCHAR Visible\nclick MINIMBTN\nrestore\n"),
              0)
        << live.transcript().text();
    Transcript t = live.transcript();
    EXPECT_EQ(t.inspected(0), true);
    EXPECT_EQ(t.inspected(1), true);
    EXPECT_EQ(t.of("minimize").size(), 1u) << "nothing counted as unsaved";
    EXPECT_TRUE(t.of("write").empty());
    EXPECT_EQ(read("Zentrova.ini"), settingsFile());

    // A real button change makes the next press save, and that save carries the edited strings
    // along.
    live.bar().page.cmdcode.set(3, "M");
    live.bar().page.recordButtonChange();
    ASSERT_EQ(live.run("click MINIMBTN\n"), 0);
    std::string file = read("Zentrova.ini");
    // The file has no line break after its last record, so what follows the last '\n' is the whole
    // RECORDER line.
    EXPECT_EQ(file.substr(file.rfind('\n') + 1), "RECORDER|rec2.exe|%FO~");
    EXPECT_NE(file.find("\nZENTRKEY3|M||||\n"), std::string::npos) << file;
}

TEST_F(Recorder, HoverShowsTheHintAndLeavingClearsIt)
{
    Transcript t = run("open\nhover RECORDER\nleave RECORDER\n");
    ASSERT_EQ(t.status, 0) << t.text();
    auto status = t.of("status");
    // Guards the unsigned size() - 2 below, which would wrap round with fewer than two lines.
    // Counting from the end ignores status texts written while the bar opened.
    ASSERT_GE(status.size(), 2u);
    EXPECT_EQ(status[status.size() - 2]["text"], "Load Windows Recorder, View/Add to/Edit List of Macros");
    EXPECT_EQ(status.back()["text"], "");
}

}  // namespace
}  // namespace zent_test

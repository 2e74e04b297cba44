// SPDX-License-Identifier: MIT
// The command page (labels, focus frames, its two buttons) and the command entry
// that "Do it!" leads to.
#include "ScenarioFixture.h"

namespace zent_test {
namespace {

// Drives the bar by scenario text and checks both the transcript of events and the page's own
// fields. A Ctrl right click on a button opens the command page, a click picks an option, and DOIT
// returns to the bar page and asks for the command in dialogs, while DONT returns without asking.
// Answers to dialogs stand in the scenario before the click that opens them. Programming a button
// changes only the fields in memory; a separate save writes them to Zentrova.ini. The colours here
// are the values that the Color inspections are compared with.
const std::string green = "#00FF00", gray = "#C0C0C0", white = "#FFFFFF", red = "#FF0000";

// One snapshot of the command page, kept as the raw Json of the transcript so that it compares
// directly with expected values.
struct PageState {
    std::vector<Json> labels;  // MENU, EXEC, SEND, PLAY
    Json doitFrame, dontFrame, chosen, page, focus;
};

// What the user sees of the page now, and where the focus last went.
PageState pageState(LiveBar& live)
{
    // The live transcript keeps growing, so the answers to this call start after the inspections
    // already there. On the second step of the walk eight exist already, and DOITBOX is found at 8
    // + 4 = 12.
    const std::size_t before = live.transcript().of("inspect").size();
    // The order of these eight lines fixes the offsets used below; a line added or moved here
    // shifts them.
    live.run(
        "inspect MENU.TXT Color\ninspect EXEC.TXT Color\ninspect SEND.TXT Color\ninspect PLAY.TXT Color\n"
        "inspect DOITBOX Frame.Color\ninspect DONTBOX Frame.Color\ninspect CMDOPTS value\n"
        "inspect BARFORM Page\n");
    Transcript t = live.transcript();
    PageState s;
    for (std::size_t i = 0; i < 4; ++i)
        s.labels.push_back(t.inspected(before + i));
    s.doitFrame = t.inspected(before + 4);
    s.dontFrame = t.inspected(before + 5);
    s.chosen = t.inspected(before + 6);
    s.page = t.inspected(before + 7);
    // Looks through the whole transcript, not just this call, because inspecting moves no focus.
    // It stays a null Json if no focus event has happened yet.
    auto focus = t.of("focus");
    s.focus = focus.empty() ? Json() : focus.back()["obj"];
    return s;
}

// Commands to run and the state expected right after them.
struct Step {
    const char* name;
    const char* commands;
    std::vector<std::string> labels;
    std::string doitFrame, dontFrame;
    const char* chosen;  // the field's value: the chosen option's label, "" for none
    const char* page;
    const char* focus;
};

TEST_F(ScenarioTest, PageWalksThroughItsStatesAndEveryVisitStartsAfresh)
{
    // Button 6 starts with code M and keys %FO, so that the end of the test can show that DONT
    // kept them.
    put("Zentrova.ini", settingsFile({{6, "ZENTRKEY6|M|%FO|||"}}));
    put("Mcrolist.txt", "");
    LiveBar live(priv);
    ASSERT_EQ(live.run("open\n"), 0);
    const std::vector<std::string> allGray(4, gray);
    // The steps share one live bar and build on each other, so their order matters. "move to DONT"
    // still expects SEND to be green and chosen from the step before, and "second entry" proves
    // that nothing of the first visit is left.
    const Step steps[] = {
        {"entry", "rclick ZENTRKEY5 ctrl\n", allGray, white, white, "", "CMDPAGE", "CMDPAGE.CMDBOX.CMDOPTS.MENU"},
        {"choose EXEC",
         "click EXEC\n",
         {gray, green, gray, gray},
         green,
         white,
         "EXECUTE..",
         "CMDPAGE",
         "CMDPAGE.CMDBOX.DOITBOX.DOIT"},
        {"choose SEND",
         "click SEND\n",
         {gray, gray, green, gray},
         green,
         white,
         "+ SENDKEYS..",
         "CMDPAGE",
         "CMDPAGE.CMDBOX.DOITBOX.DOIT"},
        {"move to DONT",
         "focus DONT\n",
         {gray, gray, green, gray},
         white,
         red,
         "+ SENDKEYS..",
         "CMDPAGE",
         "CMDPAGE.CMDBOX.DONTBOX.DONT"},
        {"press DOIT", "answer \"notepad.exe\"\nanswer \"%FO\"\nclick DOIT\n", allGray, white, white, "", "BARPAGE",
         "BARPAGE"},
        {"second entry", "rclick ZENTRKEY6 ctrl\n", allGray, white, white, "", "CMDPAGE",
         "CMDPAGE.CMDBOX.CMDOPTS.MENU"},
        {"choose PLAY",
         "click PLAY\n",
         {gray, gray, gray, green},
         green,
         white,
         "PLAY..",
         "CMDPAGE",
         "CMDPAGE.CMDBOX.DOITBOX.DOIT"},
        {"press DONT", "click DONT\n", allGray, white, white, "", "BARPAGE", "BARPAGE"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Taken before the commands, so that since(mark) leaves out the events of earlier steps.
        std::size_t mark = live.transcript().lines.size();
        ASSERT_EQ(live.run(step.commands), 0) << live.transcript().text();
        PageState s = pageState(live);
        EXPECT_EQ(s.labels, std::vector<Json>(step.labels.begin(), step.labels.end()));
        EXPECT_EQ(s.doitFrame, step.doitFrame);
        EXPECT_EQ(s.dontFrame, step.dontFrame);
        EXPECT_EQ(s.chosen, step.chosen);
        EXPECT_EQ(s.page, step.page);
        EXPECT_EQ(s.focus, step.focus);
        Transcript t = live.transcript();
        Transcript now = t.since(mark);
        // The snapshot shows only the final green frame. The step before left the frame green too,
        // so only the event order proves that it turned white in between.
        if (std::string(step.name) == "choose SEND") {
            EXPECT_TRUE(inOrder(now, {{{"ev", "set"}, {"obj", "CMDPAGE.CMDBOX.DOITBOX"}, {"value", white}},
                                      {{"ev", "focus"}, {"obj", "CMDPAGE.CMDBOX.CMDOPTS.SEND"}},
                                      {{"ev", "focus"}, {"obj", "CMDPAGE.CMDBOX.DOITBOX.DOIT"}},
                                      {{"ev", "set"}, {"obj", "CMDPAGE.CMDBOX.DOITBOX"}, {"value", green}}}))
                << "the frame is white while the focus is on the option";
        }
        // The page is put back in order and left before anything is asked: the focus returns to
        // MENU, the bar page comes up, and only then do the two dialogs open, program first.
        if (std::string(step.name) == "press DOIT") {
            EXPECT_TRUE(inOrder(now, {{{"ev", "sleep"}, {"ms", 100}},
                                      {{"ev", "focus"}, {"obj", "CMDPAGE.CMDBOX.CMDOPTS.MENU"}},
                                      {{"ev", "page"}, {"page", "BARPAGE"}},
                                      {{"ev", "dialog"}, {"title", "Execute.."}},
                                      {{"ev", "dialog"}, {"title", "Sendkeys.."}}}));
        }
        if (std::string(step.name) == "press DONT") {
            EXPECT_TRUE(inOrder(now, {{{"ev", "sleep"}, {"ms", 100}}, {{"ev", "page"}, {"page", "BARPAGE"}}}));
            EXPECT_TRUE(now.of("dialog").empty()) << now.text();
        }
    }
    // These arrays are indexed by button number, so [5] is ZENTRKEY5. The two answers of "press
    // DOIT" are stored as one command with "]" between them: notepad.exe and %FO give
    // notepad.exe]%FO.
    bar::BarPage& page = live.bar().page;
    EXPECT_EQ(page.bttncmd[5], "notepad.exe]%FO");
    EXPECT_EQ(page.cmdcode[6], "M") << "DONT keeps the button's code and command";
    EXPECT_EQ(page.bttncmd[6], "%FO");
    EXPECT_EQ(page.hot, 6) << "DONT leaves hot as it was";
}

// DOIT without a choice still goes back to the bar page, but the button keeps its code and command
// and the bar still counts as saved.
TEST_F(ScenarioTest, DoitWithNoOptionAsksNothingAndStoresNothing)
{
    put("Zentrova.ini", settingsFile({{5, "ZENTRKEY5|M|%FO|||"}}));
    put("Mcrolist.txt", "");
    Transcript t =
        run("open\nrclick ZENTRKEY5 ctrl\nclick DOIT\ninspect BARPAGE cmdcode\ninspect BARPAGE bttncmd\n"
            "inspect BARPAGE btnsaved\ninspect DOITBOX Frame.Color\n");
    ASSERT_EQ(t.status, 0) << t.text();
    EXPECT_TRUE(t.of("dialog").empty()) << t.text();
    EXPECT_TRUE(inOrder(t, {{{"ev", "focus"}, {"obj", "CMDPAGE.CMDBOX.DOITBOX.DOIT"}},
                            {{"ev", "focus"}, {"obj", "CMDPAGE.CMDBOX.CMDOPTS.MENU"}},
                            {{"ev", "page"}, {"page", "BARPAGE"}}}));
    for (const Json& set : t.of("set"))
        EXPECT_EQ(set["prop"] == "Color", false) << "no label changes: " << set.dump();
    // An inspected array counts from zero, unlike the fields of BarPage: button 5 is element 4.
    EXPECT_EQ(t.inspected(0)[4], "M");
    EXPECT_EQ(t.inspected(1)[4], "%FO");
    EXPECT_EQ(t.inspected(2), true);
    EXPECT_EQ(t.inspected(3), white);
}

struct EntryCase {
    // GoogleTest finds this by argument lookup and prints the case's name instead of its raw
    // bytes.
    friend void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* choices;  // the options clicked before DOIT
    const char* answers;
    std::vector<const char*> dialogs;  // titles, each with the preset "Type string here"
    const char* code;                  // cmdcode[3] afterwards
    const char* command;               // bttncmd[3] afterwards
};

// Button 3 already starts a program and sends it keys.
const char* oldCode = "S";
// The part before "]" is the program, the part after it the keys. Cases that must change nothing
// name these two as their expected result.
const char* oldCommand = "notepad.exe]%FO";

class Entry : public ScenarioTest, public ::testing::WithParamInterface<EntryCase> {};

// Each case programs button 3 anew from the same old command. The answers come before the click on
// DOIT, in the order in which the dialogs will use them up.
TEST_P(Entry, AsksForEachKindAndStoresOnlyWhatWasNotCancelled)
{
    const EntryCase& c = GetParam();
    put("Zentrova.ini", settingsFile({{3, std::string("ZENTRKEY3|") + oldCode + "|" + oldCommand + "|||"}}));
    put("Mcrolist.txt", "");
    Transcript t = run(std::string("open\nrclick ZENTRKEY3 ctrl\n") + c.choices + c.answers +
                       "click DOIT\ninspect BARPAGE cmdcode\ninspect BARPAGE bttncmd\ninspect BARPAGE btnsaved\n"
                       "inspect MINCHAR Visible\ninspect BARPAGE cmd\n");
    ASSERT_EQ(t.status, 0) << t.text();
    auto dialogs = t.of("dialog");
    // Must stop the test on a mismatch, because the loop uses the same index for both lists.
    ASSERT_EQ(dialogs.size(), c.dialogs.size()) << t.text();
    for (std::size_t i = 0; i < dialogs.size(); ++i) {
        EXPECT_EQ(dialogs[i]["title"], c.dialogs[i]);
        EXPECT_EQ(dialogs[i]["preset"], "Type string here") << "never the present command";
    }
    EXPECT_TRUE(
        inOrder(t, {{{"ev", "page"}, {"page", "BARPAGE"}}, {{"ev", "dialog"}}, {{"ev", "sleep"}, {"ms", nullptr}}}))
        << "the dialogs stand over the bar page";
    // Compared as strings, since two const char pointers would compare addresses. For "Keys" the
    // code goes from S to M, so btnsaved and MINCHAR must both be false; for "Cancelled" both stay
    // true.
    const bool changed = std::string(c.code) != oldCode || std::string(c.command) != oldCommand;
    EXPECT_EQ(t.inspected(0)[2], c.code);
    EXPECT_EQ(t.inspected(1)[2], c.command);
    EXPECT_EQ(t.inspected(2), !changed);
    EXPECT_EQ(t.inspected(3), !changed);
    EXPECT_EQ(t.inspected(4), "");
}

// An unchanged preset counts as a cancel, whether accepted or typed, but an emptied answer is a
// real one: "EmptiedCommand" stores E with an empty command. With SEND the separator stays even
// when one side is empty, giving "]%FO" or "notepad.exe]". Cancelling the second dialog also
// discards the program already given in the first.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Entry,
    ::testing::Values(
        EntryCase{"Keys", "click MENU\n", "answer \"%FS\"\n", {"Sendkeys.. to Desktop"}, "M", "%FS"},
        EntryCase{"Program", "click EXEC\n", "answer \"calc\"\n", {"Execute.."}, "E", "calc"},
        EntryCase{"ProgramThenKeys",
                  "click SEND\n",
                  "answer \"write.exe\"\nanswer \"%FP\"\n",
                  {"Execute..", "Sendkeys.."},
                  "S",
                  "write.exe]%FP"},
        EntryCase{"Script", "click PLAY\n", "answer \"tidy\"\n", {"Play (script).."}, "P", "tidy"},
        EntryCase{"Cancelled", "click MENU\n", "cancel\n", {"Sendkeys.. to Desktop"}, oldCode, oldCommand},
        EntryCase{"PresetAccepted", "click PLAY\n", "accept\n", {"Play (script).."}, oldCode, oldCommand},
        EntryCase{"PresetTyped", "click EXEC\n", "answer \"Type string here\"\n", {"Execute.."}, oldCode, oldCommand},
        EntryCase{"ProgramCancelledAsksNoKeys", "click SEND\n", "cancel\n", {"Execute.."}, oldCode, oldCommand},
        EntryCase{"KeysCancelledDropsTheProgram",
                  "click SEND\n",
                  "answer \"write.exe\"\ncancel\n",
                  {"Execute..", "Sendkeys.."},
                  oldCode,
                  oldCommand},
        EntryCase{"EmptiedCommand", "click EXEC\n", "answer \"\"\n", {"Execute.."}, "E", ""},
        EntryCase{"EmptiedProgram",
                  "click SEND\n",
                  "answer \"\"\nanswer \"%FO\"\n",
                  {"Execute..", "Sendkeys.."},
                  "S",
                  "]%FO"},
        EntryCase{"EmptiedKeys",
                  "click SEND\n",
                  "answer \"notepad.exe\"\nanswer \"\"\n",
                  {"Execute..", "Sendkeys.."},
                  "S",
                  "notepad.exe]"},
        EntryCase{"LastChoiceCounts",
                  "click MENU\nclick PLAY\nclick EXEC\n",
                  "answer \"calc\"\n",
                  {"Execute.."},
                  "E",
                  "calc"}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows one button all the way: the gesture, the choice, the answers, the save, and a new start
// that reads the saved file.
TEST_F(ScenarioTest, RoadOfProgramming)
{
    put("Zentrova.ini", settingsFile());
    put("Mcrolist.txt", "");
    LiveBar live(priv);
    ASSERT_EQ(live.run("open\n"), 0);
    // Set after the opening, so that the checks for absent events below cover the programming
    // alone.
    std::size_t mark = live.transcript().lines.size();
    ASSERT_EQ(live.run("rclick ZENTRKEY3 ctrl\nclick SEND\nanswer \"notepad.exe\"\nanswer \"%FO\"\nclick DOIT\n"), 0);
    Transcript all = live.transcript();
    Transcript t = all.since(mark);
    EXPECT_TRUE(inOrder(
        t, {
               {{"ev", "page"}, {"page", "CMDPAGE"}},
               {{"ev", "focus"}, {"obj", "CMDPAGE.CMDBOX.CMDOPTS.MENU"}},
               {{"ev", "set"}, {"obj", "CMDPAGE.CMDBOX.CMDOPTS.SEND.TXT"}, {"prop", "Color"}, {"value", green}},
               {{"ev", "focus"}, {"obj", "CMDPAGE.CMDBOX.DOITBOX.DOIT"}},
               {{"ev", "set"}, {"obj", "CMDPAGE.CMDBOX.CMDOPTS.SEND"}, {"prop", "value"}, {"value", false}},
               {{"ev", "page"}, {"page", "BARPAGE"}},
               {{"ev", "dialog"}, {"title", "Execute.."}, {"preset", "Type string here"}, {"result", "notepad.exe"}},
               {{"ev", "dialog"}, {"title", "Sendkeys.."}, {"preset", "Type string here"}, {"result", "%FO"}},
               {{"ev", "set"}, {"obj", "BARPAGE.MINIMBTN.MINCHAR"}, {"prop", "Visible"}, {"value", false}},
           }));
    // Storing a command must neither run it nor touch the disk: "write" is in the list because the
    // file is saved only further down.
    for (const char* kind : {"box", "execute", "sendkeys", "play", "browse", "write"})
        EXPECT_TRUE(t.of(kind).empty()) << kind << ":\n" << t.text();
    EXPECT_EQ(t.of("dialog").size(), 2u);
    bar::BarPage& page = live.bar().page;
    EXPECT_EQ(page.hot, 3);
    EXPECT_EQ(page.cmdcode[3], "S");
    EXPECT_EQ(page.bttncmd[3], "notepad.exe]%FO");
    EXPECT_FALSE(page.btnsaved);

    // The save is called directly on the bar's object, so the transcript gains its events without
    // a scenario command.
    ASSERT_TRUE(live.bar().saveClose.saveSettings());
    EXPECT_TRUE(page.btnsaved);
    // Compares the whole file, so a change to any other button's line would fail here too.
    EXPECT_EQ(read("Zentrova.ini"), settingsFile({{3, "ZENTRKEY3|S|notepad.exe]%FO|||"}}));
    // The unsaved state ends after the write has succeeded: MINCHAR is set back only behind a
    // write event with ok true.
    EXPECT_TRUE(inOrder(live.transcript(), {{{"ev", "write"}, {"file", ":PRIV:Zentrova.ini"}, {"ok", true}},
                                            {{"ev", "set"}, {"obj", "BARPAGE.MINIMBTN.MINCHAR"}, {"value", true}}}));
    ASSERT_EQ(live.run("close\n"), 0);

    // Closing came first; this opening builds its state from the file, and button 3 is element 2
    // of the inspected arrays.
    Transcript next = run("open\ninspect BARPAGE cmdcode\ninspect BARPAGE bttncmd\n");
    EXPECT_TRUE(next.of("box").empty()) << next.text();
    EXPECT_EQ(next.inspected(0)[2], "S");
    EXPECT_EQ(next.inspected(1)[2], "notepad.exe]%FO");
}

}  // namespace
}  // namespace zent_test

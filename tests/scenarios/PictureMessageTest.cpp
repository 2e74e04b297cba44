// SPDX-License-Identifier: MIT
// A ZentroKey's picture from the file browser (or a corrected path) and its message.
#include "ScenarioFixture.h"

namespace zent_test {
namespace {

// Every test here finds two readable pictures in different folders and one file that begins like a
// bitmap but cannot be read as one.
class Pictures : public ScenarioTest {
protected:
    void SetUp() override
    {
        // An override replaces the base's version, so its preparation has to be called by hand,
        // ahead of the lines that put files in place.
        ScenarioTest::SetUp();
        put("pic.bmp", tinyBmp());
        put("broken.bmp", "BM not a picture");
        std::filesystem::create_directory(priv + "/pics");
        put("pics/other.bmp", tinyBmp());
        put("Zentrova.ini", settingsFile());
        put("Mcrolist.txt", "");
    }
    // The order fixes the numbers used with inspected(): 0 and 1 are the picture's visibility and
    // path, 2 the number's visibility, 3 the stored paths, 4 the saved flag and 5 the indicator. A
    // new line belongs at the end, or the checks would read the wrong values.
    const std::string inspects =
        "inspect ZENTRKEY5.USERPIC Visible\ninspect ZENTRKEY5.USERPIC value\ninspect ZENTRKEY5.NUMBER Visible\n"
        "inspect BARPAGE bttnpic\ninspect BARPAGE btnsaved\ninspect MINCHAR Visible\n";
};

// Follows one picture from the browser to the button, into the settings file and back into a newly
// opened bar. The live bar stays open between two scenarios, so the test can save through the
// program's own object before closing it.
TEST_F(Pictures, ChosenPictureReplacesTheNumberAndIsSaved)
{
    LiveBar live(priv);
    ASSERT_EQ(live.run("open\nbrowse \"pic.bmp\"\nrclick ZENTRKEY5\n" + inspects), 0);
    Transcript t = live.transcript();
    const std::string path = priv + "/pic.bmp";
    // The browser reports an alias and a file name, but the button gets the full path. The picture
    // is made visible and filled before the number behind it is hidden.
    EXPECT_TRUE(
        inOrder(t, {
                       {{"ev", "status"}, {"text", "Select a graphic image for your command button"}},
                       {{"ev", "browse"}, {"alias", "PRIV"}, {"file", "pic.bmp"}},
                       {{"ev", "set"}, {"obj", "BARPAGE.ZENTRKEY5.USERPIC"}, {"prop", "Visible"}, {"value", true}},
                       {{"ev", "set"}, {"obj", "BARPAGE.ZENTRKEY5.USERPIC"}, {"prop", "value"}, {"value", path}},
                       {{"ev", "set"}, {"obj", "BARPAGE.ZENTRKEY5.NUMBER"}, {"prop", "Visible"}, {"value", false}},
                       {{"ev", "set"}, {"obj", "BARPAGE.MINIMBTN.MINCHAR"}, {"prop", "Visible"}, {"value", false}},
                   }));
    EXPECT_TRUE(t.of("box").empty() && t.of("dialog").empty()) << t.text();
    EXPECT_EQ(t.inspected(0), true);
    EXPECT_EQ(t.inspected(1), path);
    EXPECT_EQ(t.inspected(2), false);
    // The buttons are numbered from 1 and the array from 0, so entry 4 belongs to ZENTRKEY5.
    EXPECT_EQ(t.inspected(3)[4], path);
    EXPECT_EQ(t.inspected(4), false);
    EXPECT_EQ(t.inspected(5), false);

    ASSERT_TRUE(live.bar().saveClose.saveSettings());
    // The path is the fourth field of the record. The line breaks on both sides of the searched
    // text make it match a whole line, so extra fields would be noticed.
    EXPECT_NE(read("Zentrova.ini").find("\nZENTRKEY5|N||" + path + "||\n"), std::string::npos) << read("Zentrova.ini");
    ASSERT_EQ(live.run("close\n"), 0);
    // Only the saved file links the two bars, so finding the path here proves that it was written
    // and read back.
    Transcript next = run("open\ninspect ZENTRKEY5.USERPIC value\n");
    EXPECT_TRUE(next.of("box").empty()) << next.text();
    EXPECT_EQ(next.inspected(), path);
}

TEST_F(Pictures, SecondPictureFromAnotherFolderReplacesTheFirst)
{
    // Both choices go to the same button. The second path must replace the first on the button as
    // well as in the stored list.
    Transcript t = run("open\nbrowse \"pic.bmp\"\nrclick ZENTRKEY5\nbrowse \"" + priv +
                       "/pics/other.bmp\"\nrclick ZENTRKEY5\n" + inspects);
    ASSERT_EQ(t.status, 0) << t.text();
    const std::string other = priv + "/pics/other.bmp";
    EXPECT_EQ(t.of("browse").at(1)["alias"], priv + "/pics") << "a folder outside the private one is its own alias";
    EXPECT_EQ(t.inspected(1), other);
    EXPECT_EQ(t.inspected(3)[4], other);
}

// A file that cannot be read is not given up at once: the dialog offers the full path that was
// tried, and the corrected one is used and stored as if it had been chosen in the browser.
TEST_F(Pictures, UnreadableFileGetsThePathDialogAndTheCorrectedPathIsStored)
{
    Transcript t =
        run("open\nbrowse \"missing.bmp\"\nanswer \"" + priv + "/pics/other.bmp\"\nrclick ZENTRKEY5\n" + inspects);
    ASSERT_EQ(t.status, 0) << t.text();
    EXPECT_TRUE(
        inOrder(t, {{{"ev", "dialog"}, {"title", "Enter full path to file:"}, {"preset", priv + "/missing.bmp"}},
                    {{"ev", "sleep"}, {"ms", nullptr}},
                    {{"ev", "set"}, {"obj", "BARPAGE.ZENTRKEY5.USERPIC"}, {"prop", "value"}}}));
    EXPECT_TRUE(t.of("box").empty()) << t.text();
    EXPECT_EQ(t.inspected(1), priv + "/pics/other.bmp");
    EXPECT_EQ(t.inspected(3)[4], priv + "/pics/other.bmp");
}

// One failure of both attempts, the browsed file and the path from the dialog.
struct FailCase {
    friend void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    // If true, the earlier picture is left unsaved, so the saved flag is already false when the
    // failure happens and must stay false.
    bool earlierChange;
    const char* file;        // as browsed
    const char* pathAnswer;  // for the path dialog
    std::string shownPath;   // in the box; "~/" stands for the private directory
};

class BothReadsFail : public Pictures, public ::testing::WithParamInterface<FailCase> {};

// A failed choice must leave no trace. It is tried on a button that already has a picture, with
// that picture saved and unsaved, because a failure that reset or set the saved flag would show in
// only one of the two.
TEST_P(BothReadsFail, ButtonPathAndIndicatorStayAsTheyWere)
{
    const FailCase& c = GetParam();
    // An earlier picture on the same button, saved or not.
    LiveBar live(priv);
    ASSERT_EQ(live.run("open\nbrowse \"pic.bmp\"\nrclick ZENTRKEY5\n"), 0);
    if (!c.earlierChange) {
        ASSERT_TRUE(live.bar().saveClose.saveSettings());
    }
    // Counts the lines written so far, so that only the failing attempt is examined. The first
    // picture's own changes would otherwise break the check on the set lines below.
    std::size_t mark = live.transcript().lines.size();
    ASSERT_EQ(live.run(std::string("browse \"") + c.file + "\"\n" + c.pathAnswer + "\nrclick ZENTRKEY5\n" + inspects),
              0);
    Transcript all = live.transcript();
    Transcript t = all.since(mark);

    auto boxes = t.of("box");
    ASSERT_EQ(boxes.size(), 1u) << t.text();
    EXPECT_EQ(boxes[0]["title"], "Error");
    // Searching backwards from position 0 can match only at the very start. Leaving out just the
    // tilde keeps the slash: "~/broken.bmp" becomes the private directory followed by
    // "/broken.bmp".
    std::string shown = c.shownPath.rfind("~/", 0) == 0 ? priv + c.shownPath.substr(1) : c.shownPath;
    // The box names the path that was tried last: the browsed one if the dialog was cancelled,
    // otherwise the text exactly as typed.
    EXPECT_EQ(boxes[0]["text"], "Could not read from graphics file:\n" + shown);
    for (const Json& set : t.of("set"))
        EXPECT_EQ(set["prop"], "RasterOperation") << "only the pressed look changes: " << set.dump();
    EXPECT_EQ(t.inspected(1), priv + "/pic.bmp") << "the earlier picture stays";
    EXPECT_EQ(t.inspected(3)[4], priv + "/pic.bmp");
    EXPECT_EQ(t.inspected(4), !c.earlierChange);
    EXPECT_EQ(t.inspected(5), !c.earlierChange);
}

// The first file exists but is no picture, the second does not exist; both lead to the path
// dialog.
INSTANTIATE_TEST_SUITE_P(Files, BothReadsFail,
                         ::testing::Values(FailCase{"NothingUnsavedPathDialogCancelled", false, "broken.bmp", "cancel",
                                                    "~/broken.bmp"},
                                           FailCase{"EarlierChangeUnsavedWrongPathTyped", true, "missing.bmp",
                                                    "answer \"nowhere/x.bmp\"", "nowhere/x.bmp"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The browser reports no file when cancelled. The number stays visible, the button's entry stays
// unassigned and nothing counts as unsaved.
TEST_F(Pictures, CancelledBrowserChangesNothing)
{
    Transcript t = run("open\ncancel\nrclick ZENTRKEY5\n" + inspects);
    ASSERT_EQ(t.status, 0) << t.text();
    EXPECT_TRUE(inOrder(t, {{{"ev", "status"}, {"text", "Select a graphic image for your command button"}},
                            {{"ev", "browse"}, {"file", nullptr}},
                            {{"ev", "status"}, {"text", "Operation cancelled by user"}}}));
    EXPECT_EQ(t.inspected(2), true);
    EXPECT_EQ(t.inspected(3)[4], nullptr);
    EXPECT_EQ(t.inspected(4), true);
}

// --- messages ----------------------------------------------------------------------------

struct MessageCase {
    friend void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* record;  // button 3's record; nullptr: no settings file, so no message was ever set
    const char* answer;
    const char* preset;
    Json stored;  // bttnmsg[3] afterwards; null: unassigned
    bool changed;
    std::vector<Json> onHover;  // status lines when the mouse then enters the button
};

class Messages : public ScenarioTest, public ::testing::WithParamInterface<MessageCase> {};

// The dialog starts with the present message, or with a prompt if there has never been one. The
// result is compared with that start, and only a difference is stored and marked as unsaved.
TEST_P(Messages, PresetIsThePresentMessageAndOnlyAChangeIsStored)
{
    const MessageCase& c = GetParam();
    // Without a record no settings file is written, which is how a message that was never set is
    // brought about.
    if (c.record)
        put("Zentrova.ini", settingsFile({{3, c.record}}));
    put("Mcrolist.txt", "");
    Transcript t = run(std::string("open\n") + c.answer + "\nrclick ZENTRKEY3 shift\n" +
                       "inspect BARPAGE bttnmsg\ninspect BARPAGE btnsaved\ninspect MINCHAR Visible\nhover ZENTRKEY3\n");
    ASSERT_EQ(t.status, 0) << t.text();
    auto dialogs = t.of("dialog");
    ASSERT_EQ(dialogs.size(), 1u) << t.text();
    EXPECT_EQ(dialogs[0]["title"], "Message..");
    EXPECT_EQ(dialogs[0]["preset"], c.preset);
    EXPECT_TRUE(inOrder(t, {{{"ev", "dialog"}}, {{"ev", "sleep"}, {"ms", nullptr}}}));
    // Entry 2 belongs to button 3, as the array counts from 0.
    EXPECT_EQ(t.inspected(0)[2], c.stored);
    EXPECT_EQ(t.inspected(1), !c.changed);
    EXPECT_EQ(t.inspected(2), !c.changed);
    std::vector<Json> hover;
    // Hovering is the last command, so its lines are those behind the last inspect. They are
    // collected from the end and inserted at the front, which restores their order. The test on i
    // comes before the decrement, so the unsigned index never wraps inside the loop.
    for (std::size_t i = t.lines.size(); i-- > 0 && t.lines[i]["ev"] != "inspect";)
        if (t.lines[i]["ev"] == "status")
            hover.insert(hover.begin(), t.lines[i]);
    // The sizes must agree before the next loop uses one index for both lists.
    ASSERT_EQ(hover.size(), c.onHover.size()) << t.text();
    for (std::size_t i = 0; i < hover.size(); ++i)
        EXPECT_TRUE(matches(hover[i], c.onHover[i])) << hover[i].dump();
}

// Typing the prompt itself counts as no change, so the message stays unassigned. The message is
// the fifth field of the record; when that field is empty, the dialog starts empty and not with
// the prompt. Emptying a message stores "", which is a change.
INSTANTIATE_TEST_SUITE_P(
    Entries, Messages,
    ::testing::Values(
        MessageCase{"NeverSetAndCancelled", nullptr, "cancel", "Type your message string", nullptr, false, {}},
        MessageCase{"NeverSetAndThePromptTyped",
                    nullptr,
                    "answer \"Type your message string\"",
                    "Type your message string",
                    nullptr,
                    false,
                    {}},
        MessageCase{
            "EmptyMessageStartsEmpty", "ZENTRKEY3|N||||", "answer \"Hello\"", "", "Hello", true, {{{"text", "Hello"}}}},
        MessageCase{"AcceptedUnchanged",
                    "ZENTRKEY3|N|||Open a file|",
                    "accept",
                    "Open a file",
                    "Open a file",
                    false,
                    {{{"text", "Open a file"}}}},
        MessageCase{"Emptied", "ZENTRKEY3|N|||Open a file|", "answer \"\"", "Open a file", "", true, {{{"text", ""}}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zent_test

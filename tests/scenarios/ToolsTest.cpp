// SPDX-License-Identifier: MIT
// The Tools button: editing a button's command strings in their present kind, and
// clearing all of a button's settings.
#include "ScenarioFixture.h"

namespace zent_test {
namespace {

TEST_F(ScenarioTest, ToolsHintComesAndGoesWithTheMouse)
{
    put("Zentrova.ini", settingsFile());
    put("Mcrolist.txt", "");
    Transcript t = run("open\nhover TOOLS\nleave TOOLS\n");
    ASSERT_EQ(t.status, 0) << t.text();
    auto status = t.of("status");
    // Guards the index below: with fewer than two lines, size() - 2 would wrap round. The hint is
    // read from the end because start-up writes status lines of its own, the last of them empty as
    // well; checking just the final text would therefore prove nothing about leaving the button.
    ASSERT_GE(status.size(), 2u);
    EXPECT_EQ(status[status.size() - 2]["text"], "Edit a custom command/+[Shift] to clear button settings.");
    EXPECT_EQ(status.back()["text"], "");
}

struct NumberCase {
    friend void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    // A whole script line without its line end, which the test adds. It is placed ahead of open so
    // that it is waiting when the dialog asks.
    const char* answer;
    // True just for 17: a number above the range is reported, while 0, -3 and a cancelled dialog
    // end without a box.
    bool error;
};

// The bool chooses the gesture: false clicks TOOLS to edit, true adds Shift to clear. Both must
// treat the number alike.
class ButtonNumber : public ScenarioTest, public ::testing::WithParamInterface<std::tuple<bool, NumberCase>> {};

TEST_P(ButtonNumber, OnlyOneToSixteenNamesAButton)
{
    const auto& [clear, c] = GetParam();
    const std::string table = settingsFile({{3, "ZENTRKEY3|E|calc||Calculator|"}});
    put("Zentrova.ini", table);
    put("Mcrolist.txt", "");
    Transcript t = run(std::string(c.answer) + "\nopen\nclick TOOLS" + (clear ? " shift" : "") +
                       "\ninspect BARPAGE hot\ninspect BARPAGE btnsaved\n");
    ASSERT_EQ(t.status, 0) << t.text();
    auto dialogs = t.of("dialog");
    ASSERT_EQ(dialogs.size(), 1u) << t.text();
    EXPECT_EQ(dialogs[0]["title"], clear ? "Clear which button? 1..16" : "Edit which button? 1..16");
    EXPECT_EQ(dialogs[0]["preset"], 0);
    auto boxes = t.of("box");
    // Start-up must not add a box of its own to this count, which is why both files are put.
    ASSERT_EQ(boxes.size(), c.error ? 1u : 0u) << t.text();
    if (c.error) {
        EXPECT_EQ(boxes[0]["title"], "Error");
        EXPECT_EQ(boxes[0]["text"], "Number is out of range. Please enter an integer from 1 to 16");
    }
    // The check runs over the whole transcript, start-up included, so the settings above must also
    // bring up the bar without a set line. A first start without files does write some.
    for (const Json& l : t.lines)
        EXPECT_NE(l["ev"], "set") << l.dump();
    EXPECT_EQ(t.inspected(0), 0);
    EXPECT_EQ(t.inspected(1), true);
}

INSTANTIATE_TEST_SUITE_P(Answers, ButtonNumber,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(NumberCase{"Seventeen", "answer \"17\"", true},
                                                              NumberCase{"Zero", "answer \"0\"", false},
                                                              NumberCase{"Negative", "answer \"-3\"", false},
                                                              NumberCase{"Cancelled", "cancel", false})),
                         [](const auto& info) {
                             // Combine uses every NumberCase name with both gestures, and
                             // googletest needs distinct test names, so the gesture goes in front:
                             // EditSeventeen and ClearSeventeen.
                             return std::string(std::get<0>(info.param) ? "Clear" : "Edit") +
                                    std::get<1>(info.param).name;
                         });

// --- editing -----------------------------------------------------------------------------

struct EditCase {
    friend void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::string record;  // button 3's record; "~/" stands for the private directory
    // Zero or more script lines, each with its own line end since open follows directly. They come
    // after the answer that picks button 3 and are used up in order, one for each dialog listed
    // below.
    const char* answers;
    // Leaves out the number dialog, which all cases have; the test adds one to the count and to
    // the index for it.
    std::vector<std::pair<const char*, const char*>> dialogs;  // title, preset
    const char* code;
    const char* command;
    const char* message;
    const char* status;  // nullptr: none after the number dialog
};

class Edit : public ScenarioTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(Edit, EditsInThePresentKindAndAlwaysMarksTheSettingsUnsaved)
{
    const EditCase& c = GetParam();
    put("pic.bmp", tinyBmp());
    std::string record = c.record;
    // The private directory is known just at run time, so the table writes "~/". One character is
    // replaced and the slash stays: "~/pic.bmp" becomes priv + "/pic.bmp". The record with "]~" is
    // left alone, because a "|" follows its tilde.
    if (auto at = record.find("~/"); at != std::string::npos)
        record.replace(at, 1, priv);
    put("Zentrova.ini", settingsFile({{3, record}}));
    put("Mcrolist.txt", "");
    // The indexes passed to inspected below follow the order of these inspect lines, from 0 for
    // cmdcode to 7 for cmd; a new line in the middle shifts the ones after it.
    Transcript t = run(std::string("answer \"3\"\n") + c.answers + "open\nclick TOOLS\n" +
                       "inspect BARPAGE cmdcode\ninspect BARPAGE bttncmd\ninspect BARPAGE bttnmsg\n"
                       "inspect BARPAGE bttnpic\ninspect BARPAGE btnsaved\ninspect MINCHAR Visible\n"
                       "inspect BARPAGE hot\ninspect BARPAGE cmd\n");
    ASSERT_EQ(t.status, 0) << t.text();
    auto dialogs = t.of("dialog");
    ASSERT_EQ(dialogs.size(), c.dialogs.size() + 1) << t.text();
    for (std::size_t i = 0; i < c.dialogs.size(); ++i) {
        EXPECT_EQ(dialogs[i + 1]["title"], c.dialogs[i].first);
        EXPECT_EQ(dialogs[i + 1]["preset"], c.dialogs[i].second);
    }
    auto status = t.of("status");
    if (c.status) {
        EXPECT_EQ(status.back()["text"], c.status);
    } else {
        // A null status rules out just this one message; another text would pass.
        EXPECT_NE(status.back()["text"], "This button has no commands attached to it");
    }
    // Index 2 is button 3: the inspected arrays start with button 1 at index 0. The bar's own
    // array is read by button number instead, as in cmdcode[5] for button 5 further down.
    EXPECT_EQ(t.inspected(0)[2], c.code);
    EXPECT_EQ(t.inspected(1)[2], c.command);
    EXPECT_EQ(t.inspected(2)[2], c.message);
    // True for the records in which "~/" was replaced above. Both such cases empty the program,
    // which takes the command and the message away but must leave the picture path.
    if (record.find(priv) != std::string::npos) {
        EXPECT_EQ(t.inspected(3)[2], priv + "/pic.bmp") << "the picture stays";
    }
    // Expected even for KeysCancelledStillMarksUnsaved, whose command does not change: going
    // through the edit is enough.
    EXPECT_EQ(t.inspected(4), false);
    EXPECT_EQ(t.inspected(5), false);
    EXPECT_EQ(t.inspected(6), 0);
    EXPECT_EQ(t.inspected(7), "");
}

// For code S the text up to the first "]" is the program and the text up to the second is the
// keys. "notepad.exe]%FO]~" is thus offered as "notepad.exe" and "%FO" and joined again as
// "notepad.exe]%FO", without the "~". With no separator the keys are empty, and accepting both
// gives "notepad.exe]". An emptied program ends the edit before the keys are asked for, and the
// code becomes N.
INSTANTIATE_TEST_SUITE_P(Codes, Edit,
                         ::testing::Values(EditCase{"KeysCancelledStillMarksUnsaved",
                                                    "ZENTRKEY3|M|%FO||Menu|",
                                                    "cancel\n",
                                                    {{"sendKeys.. to Desktop", "%FO"}},
                                                    "M",
                                                    "%FO",
                                                    "Menu",
                                                    nullptr},
                                           EditCase{"KeysEdited",
                                                    "ZENTRKEY3|M|%FO||Menu|",
                                                    "answer \"%FS\"\n",
                                                    {{"sendKeys.. to Desktop", "%FO"}},
                                                    "M",
                                                    "%FS",
                                                    "Menu",
                                                    nullptr},
                                           EditCase{"ProgramEmptiedTakesTheMessageNotThePicture",
                                                    "ZENTRKEY3|E|calc|~/pic.bmp|Calculator|",
                                                    "answer \"\"\n",
                                                    {{"Execute..", "calc"}},
                                                    "N",
                                                    "",
                                                    "",
                                                    nullptr},
                                           EditCase{"Script",
                                                    "ZENTRKEY3|P|tidy||Tidy|",
                                                    "answer \"tidy2\"\n",
                                                    {{"Play (script)..", "tidy"}},
                                                    "P",
                                                    "tidy2",
                                                    "Tidy",
                                                    nullptr},
                                           EditCase{"TwoSeparatorsDropWhatFollowsTheSecond",
                                                    "ZENTRKEY3|S|notepad.exe]%FO]~||Pad|",
                                                    "cancel\naccept\n",
                                                    {{"Execute..", "notepad.exe"}, {"Sendkeys..", "%FO"}},
                                                    "S",
                                                    "notepad.exe]%FO",
                                                    "Pad",
                                                    nullptr},
                                           EditCase{"EndingInSeparatorGivesEmptyKeys",
                                                    "ZENTRKEY3|S|notepad.exe]||Pad|",
                                                    "accept\nanswer \"%FO\"\n",
                                                    {{"Execute..", "notepad.exe"}, {"Sendkeys..", ""}},
                                                    "S",
                                                    "notepad.exe]%FO",
                                                    "Pad",
                                                    nullptr},
                                           EditCase{"NoSeparatorGivesEmptyKeys",
                                                    "ZENTRKEY3|S|notepad.exe||Pad|",
                                                    "accept\naccept\n",
                                                    {{"Execute..", "notepad.exe"}, {"Sendkeys..", ""}},
                                                    "S",
                                                    "notepad.exe]",
                                                    "Pad",
                                                    nullptr},
                                           EditCase{"ProgramEmptiedClearsTheWholeCommand",
                                                    "ZENTRKEY3|S|notepad.exe]%FO|~/pic.bmp|Pad|",
                                                    "answer \"\"\n",
                                                    {{"Execute..", "notepad.exe"}},
                                                    "N",
                                                    "",
                                                    "",
                                                    nullptr},
                                           EditCase{"NoCommandButAMessage",
                                                    "ZENTRKEY3|N|||Reminder|",
                                                    "",
                                                    {},
                                                    "N",
                                                    "",
                                                    "",
                                                    "This button has no commands attached to it"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- clearing ----------------------------------------------------------------------------

TEST_F(ScenarioTest, ClearingAButtonThatIsAlreadyClear)
{
    LiveBar live(priv);  // no settings file: nothing of button 5 was ever set
    ASSERT_EQ(live.run("open\nanswer \"5\"\nyes\nclick TOOLS shift\n"), 0);
    Transcript t = live.transcript();
    auto questions = t.of("box");
    // The missing files bring a start-up box too, so the confirmation is taken from the end of the
    // list.
    ASSERT_FALSE(questions.empty());
    // The header is followed by command, picture and message, one to a line; here all three are
    // empty, which leaves the bare line ends.
    EXPECT_TRUE(matches(questions.back(),
                        {{"kind", "question"}, {"title", "Confirm"}, {"text", "Clear settings for Button 5:\n\n\n"}}));
    EXPECT_EQ(t.of("status").back()["text"], "Custom settings for Button 5 have been cleared.");
    // The clear marks the settings unsaved although there was nothing to clear.
    EXPECT_FALSE(live.bar().page.btnsaved);
    EXPECT_EQ(live.bar().page.cmdcode[5], "N");
    EXPECT_EQ(live.bar().page.hot, 0);
}

TEST_F(ScenarioTest, ClearingAnsweredNoStillAssignsWhatWasUnassigned)
{
    // The inspect lines come before the second gesture, so the values they show stem from the
    // declined clear and not from the message dialog opened afterwards. The cancel is for that
    // dialog.
    Transcript t =
        run("open\nanswer \"5\"\nno\nclick TOOLS shift\ninspect BARPAGE bttnmsg\ninspect BARPAGE btnsaved\n"
            "cancel\nrclick ZENTRKEY5 shift\n");
    ASSERT_EQ(t.status, 0) << t.text();
    EXPECT_TRUE(inOrder(t, {{{"ev", "box"}, {"kind", "question"}, {"answer", "No"}},
                            {{"ev", "status"}, {"text", "Operation cancelled.  Custom settings retained."}}}));
    // Index 4 is button 5. Its message was unassigned at the start, as no settings file exists;
    // declining the question still leaves it as an empty text.
    EXPECT_EQ(t.inspected(0)[4], "");
    // That assignment does not count as a change to be saved.
    EXPECT_EQ(t.inspected(1), true);
    EXPECT_TRUE(matches(t.of("dialog").back(), {{"title", "Message.."}, {"preset", ""}}))
        << "the message dialog now starts empty";
}

TEST_F(ScenarioTest, ClearingAButtonWithAPictureShowsItsNumberAndSavesItEmpty)
{
    put("pic.bmp", tinyBmp());
    const std::string pic = priv + "/pic.bmp";
    put("Zentrova.ini", settingsFile({{6, "ZENTRKEY6|S|notepad.exe]%FO|" + pic + "|Pad|"}}));
    put("Mcrolist.txt", "");
    LiveBar live(priv);
    ASSERT_EQ(live.run("open\nanswer \"6\"\nyes\nclick TOOLS shift\n"), 0);
    Transcript t = live.transcript();
    EXPECT_TRUE(
        inOrder(t, {
                       {{"ev", "box"},
                        {"kind", "question"},
                        {"text", "Clear settings for Button 6:\nnotepad.exe]%FO\n" + pic + "\nPad"}},
                       {{"ev", "sleep"}, {"ms", nullptr}},
                       {{"ev", "set"}, {"obj", "BARPAGE.ZENTRKEY6.NUMBER"}, {"prop", "Visible"}, {"value", true}},
                       {{"ev", "set"}, {"obj", "BARPAGE.ZENTRKEY6.USERPIC"}, {"prop", "Visible"}, {"value", false}},
                       {{"ev", "set"}, {"obj", "BARPAGE.MINIMBTN.MINCHAR"}, {"prop", "Visible"}, {"value", false}},
                       {{"ev", "status"}, {"text", "Custom settings for Button 6 have been cleared."}},
                   }));
    ASSERT_TRUE(live.bar().saveClose.saveSettings());
    // settingsFile() without replacements is the table with no record changed, so equality shows
    // that button 6 is written in its default form and that the other records are untouched.
    EXPECT_EQ(read("Zentrova.ini"), settingsFile());
}

}  // namespace
}  // namespace zent_test

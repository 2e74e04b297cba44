// SPDX-License-Identifier: MIT
// The macro list on the Recorder button: viewing, re-reading an empty list,
// editing, deleting and adding items.
#include "ScenarioFixture.h"

namespace zent_test {
namespace {

// These texts are compared in full, so a change of wording in the program has to be repeated here.
// The first one means that there is no file, the second that the file holds no items.
const char* notFound = "Macro list not found. Relocate Mcrolist.txt to :PRIV: directory or rebuild.";
const char* listEmpty = "Macro list empty. Relocate Mcrolist.txt to :PRIV: directory or rebuild.";
const char* retrieving = "Retrieving your Speed Key list. Please wait...";
const char* cancelled = "Operation cancelled.";

// What happens once the bar is placed, without the start-up's own lines.
Transcript afterStart(const Transcript& t)
{
    // The status is carried over, so callers can still check it on the shortened transcript.
    Transcript out{t.status, {}};
    bool placed = false;
    for (const Json& l : t.lines) {
        // Storing comes before the update of the flag, so the removeMenu line itself is left out
        // and the copy begins with the line after it. Without such a line the result is empty.
        if (placed)
            out.lines.push_back(l);
        // Once set, the flag stays set; later lines of other kinds do not clear it.
        placed = placed || l["ev"] == "removeMenu";
    }
    return out;
}

// True if at least one status line equals the text exactly; part of a line is not enough.
bool hasStatus(const Transcript& t, const std::string& text)
{
    for (const Json& l : t.of("status"))
        if (l["text"] == text)
            return true;
    return false;
}

// The transcripts handed out here start after the bar is placed. Tests can therefore demand that
// there are no status lines or boxes at all without counting those of the start-up.
class MacroList : public ScenarioTest {
protected:
    // Opens the bar with a settings file and, unless it is null, this macro list file.
    Transcript session(const char* macroFile, const std::string& scenario)
    {
        put("Zentrova.ini", settingsFile());
        // A null pointer leaves the file out, while "" creates an empty one. The two lead to
        // different messages, so they must not be merged.
        if (macroFile)
            put("Mcrolist.txt", macroFile);
        return afterStart(run("open\n" + scenario));
    }
};

// One first look at the list. Either box or list describes the outcome: if box is set, the test
// expects no dialog and ignores list.
struct ViewCase {
    friend void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* file;  // nullptr: no file
    Json list;         // items of the "Macro List" dialog; null when a box is shown instead
    const char* box;
    bool reread;  // whether the file was read again
};

class Viewing : public MacroList, public ::testing::WithParamInterface<ViewCase> {};

// The inspect lines are numbered from 0 in the order they are asked for, so inspected(1) is
// macsaved here.
TEST_P(Viewing, PlainRightClickShowsTheNumberedList)
{
    const ViewCase& c = GetParam();
    Transcript t = session(c.file, "rclick RECORDER\ninspect BARPAGE maclist\ninspect BARPAGE macsaved\n");
    ASSERT_EQ(t.status, 0) << t.text();
    // The button is inverted during the press and restored afterwards, whatever the file holds.
    EXPECT_TRUE(inOrder(t, {{{"ev", "set"}, {"obj", "BARPAGE.RECORDER.GRAPHIC"}, {"value", "SourceInvert"}},
                            {{"ev", "set"}, {"obj", "BARPAGE.RECORDER.GRAPHIC"}, {"value", "SourceCopy"}}}));
    if (c.box) {
        ASSERT_EQ(t.of("box").size(), 1u) << t.text();
        EXPECT_TRUE(inOrder(t, {{{"ev", "box"}, {"kind", "info"}, {"title", "Error"}, {"text", c.box}},
                                {{"ev", "sleep"}, {"ms", nullptr}}}));
        EXPECT_TRUE(t.of("list").empty());
    } else {
        EXPECT_TRUE(t.of("box").empty()) << t.text();
        EXPECT_TRUE(inOrder(
            t, {{{"ev", "list"}, {"title", "Macro List"}, {"items", c.list}}, {{"ev", "sleep"}, {"ms", nullptr}}}));
    }
    // Compared in both directions: the message must appear when the file is read again and must be
    // absent otherwise. A missing file counts as not read.
    EXPECT_EQ(hasStatus(t, retrieving), c.reread);
    EXPECT_EQ(t.inspected(1), true) << "viewing changes nothing";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, Viewing,
    ::testing::Values(
        ViewCase{"NoFile", nullptr, nullptr, notFound, false},
        ViewCase{"EmptyFile", "", nullptr, listEmpty, true},
        ViewCase{"OnlyTheMarker", "blank\n", nullptr, listEmpty, true},
        ViewCase{"TwoItems", "F5 = Print\nF6 = Sort\n", Json::array({"1) F5 = Print", "2) F6 = Sort"}), nullptr, false},
        ViewCase{"EmptyFirstLine", "\nF7 = Go\n", Json::array({"1) ", "2) F7 = Go"}), nullptr, false},
        // "blank" among other items is an item: the list is neither read again nor doubled.
        ViewCase{"BlankItemFirst", "blank\nF5 = Print\n", Json::array({"1) blank", "2) F5 = Print"}), nullptr,
                 false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(MacroList, BlankItemFirstIsNeitherLostNorDoubled)
{
    // Two views in a row, because a list that was wrongly taken for empty would be filled from the
    // file again. With two lines in the file, maclist must still hold two items after both clicks.
    Transcript t = session("blank\nF5 = Print\n", "rclick RECORDER\nrclick RECORDER\ninspect BARPAGE maclist\n");
    ASSERT_EQ(t.status, 0) << t.text();
    EXPECT_EQ(t.inspected(), Json::array({"blank", "F5 = Print"}));
    EXPECT_EQ(t.of("list").size(), 2u);
}

// The first click finds no file and says so; that outcome must not stick. Once the file exists,
// the next click reads it and shows its items without reopening the bar.
TEST_F(MacroList, FilePutAfterStartUpIsReadAtTheNextRightClick)
{
    Transcript t = session(nullptr,
                           "rclick RECORDER\n"
                           "put Mcrolist.txt \"F5 = Print\\nF6 = Sort\\n\"\n"
                           "rclick RECORDER\ninspect BARPAGE maclist\ninspect RECORDER listready\n");
    ASSERT_EQ(t.status, 0) << t.text();
    // The order matters: the complaint belongs to the first click, the reading message and the
    // list to the second.
    EXPECT_TRUE(inOrder(t, {{{"ev", "box"}, {"text", notFound}},
                            {{"ev", "status"}, {"text", retrieving}},
                            {{"ev", "list"}, {"items", {"1) F5 = Print", "2) F6 = Sort"}}}}));
    EXPECT_EQ(t.inspected(0), Json::array({"F5 = Print", "F6 = Sort"}));
    // The view that was just built is marked as ready, so a later click can show it again.
    EXPECT_EQ(t.inspected(1), true);
}

// The file is overwritten between two views. The second view must still show F5, since a list that
// has items is kept in memory and the file is left alone; F9 would mean that it was read again.
TEST_F(MacroList, FilledListIsNotReadAgainAndAReadyViewIsShownAsItWas)
{
    Transcript t = session("F5 = Print\n",
                           "rclick RECORDER\nput Mcrolist.txt \"F9 = Other\\n\"\nrclick RECORDER\n"
                           "inspect BARPAGE maclist\n");
    ASSERT_EQ(t.status, 0) << t.text();
    auto lists = t.of("list");
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[1]["items"], Json::array({"1) F5 = Print"}));
    EXPECT_FALSE(hasStatus(t, retrieving));
    EXPECT_EQ(t.inspected(), Json::array({"F5 = Print"}));
}

// Answer "1" picks the item and the empty text deletes it. The list then holds the marker "blank"
// instead of being without entries, and the next plain right-click treats it as empty and reads
// the file. Nothing was saved in between, so the file still has F5 and the item comes back.
TEST_F(MacroList, DeletingTheOnlyItemLeavesTheMarkerAndTheFileIsReadAgain)
{
    Transcript t = session("F5 = Print\n",
                           "answer \"1\"\nanswer \"\"\nrclick RECORDER ctrl\n"
                           "inspect BARPAGE maclist\ninspect BARPAGE macsaved\ninspect MINCHAR Visible\n"
                           "rclick RECORDER\ninspect BARPAGE maclist\n");
    ASSERT_EQ(t.status, 0) << t.text();
    EXPECT_EQ(t.inspected(0), Json::array({"blank"}));
    // The deletion counts as an unsaved change: macsaved goes false and MINCHAR is hidden with it.
    EXPECT_EQ(t.inspected(1), false);
    EXPECT_EQ(t.inspected(2), false);
    EXPECT_TRUE(inOrder(t, {{{"ev", "status"}, {"text", retrieving}}, {{"ev", "list"}, {"items", {"1) F5 = Print"}}}}));
    // The fourth inspect, taken after the second click, shows the item from the file in place of
    // the marker.
    EXPECT_EQ(t.inspected(3), Json::array({"F5 = Print"}));
}

// All four actions of the right button are covered: view, edit, add, and the press with both keys
// held.
TEST_F(MacroList, ReleaseOutsideRestoresThePictureAndDoesNothing)
{
    for (const char* keys : {"", " ctrl", " shift", " shift ctrl"}) {
        // Each round opens a new bar on a freshly written file, so nothing carries over from one
        // set of keys to the next.
        Transcript t = session("F5 = Print\n", std::string("rclick RECORDER") + keys + " outside\n");
        ASSERT_EQ(t.status, 0) << keys << "\n" << t.text();
        EXPECT_TRUE(t.of("dialog").empty() && t.of("list").empty() && t.of("box").empty()) << keys;
        // The last property set must be the restored picture. This also excludes a later change to
        // MINCHAR, which would follow it.
        EXPECT_EQ(t.of("set").back()["value"], "SourceCopy");
    }
}

// --- editing and deleting -----------------------------------------------------------

struct EditCase {
    friend void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* file;
    std::string answers;
    Json list;  // maclist afterwards
    // Expected of macsaved and of MINCHAR alike; the two must change together.
    bool changed;
    const char* status;  // status line, or nullptr
    const char* box;     // box text, or nullptr
};

class Editing : public MacroList, public ::testing::WithParamInterface<EditCase> {};

// A number alone changes nothing; only a different text for the chosen item does. In each case the
// test checks the list, the saved flag, the indicator and what the user is told.
TEST_P(Editing, CtrlRightClickEditsOrDeletesOneItem)
{
    const EditCase& c = GetParam();
    Transcript t = session(c.file, c.answers +
                                       "rclick RECORDER ctrl\ninspect BARPAGE maclist\ninspect BARPAGE macsaved\n"
                                       "inspect MINCHAR Visible\n");
    ASSERT_EQ(t.status, 0) << t.text();
    EXPECT_EQ(t.of("dialog").at(0)["title"], "Item # to edit/delete:");
    // The dialog offers 0, which is not the number of an item, so accepting it unread cannot touch
    // the list.
    EXPECT_EQ(t.of("dialog").at(0)["preset"], 0);
    EXPECT_EQ(t.inspected(0), c.list);
    EXPECT_EQ(t.inspected(1), !c.changed);
    EXPECT_EQ(t.inspected(2), !c.changed);
    if (c.status) {
        EXPECT_TRUE(hasStatus(t, c.status)) << t.text();
    } else {
        // Null means silence, not "don't care": no status line may appear at all. This works
        // because the start-up's own status lines were cut off.
        EXPECT_TRUE(t.of("status").empty()) << t.text();
    }
    if (c.box) {
        EXPECT_TRUE(inOrder(t, {{{"ev", "box"}, {"title", "Error"}, {"text", c.box}}, {{"ev", "sleep"}}}));
    } else {
        EXPECT_TRUE(t.of("box").empty()) << t.text();
    }
}

// Shared by the edit and add cases, whose expected lists repeat these two items; a change here
// must be made there too.
const char* twoItems = "F5 = Print\nF6 = Sort\n";

// Valid numbers run from 1 to the size of the list. With two items, 0 and -3 count as cancelling,
// while 3 gets the box that names the range. Deleting item 2 of three moves F3 up into its place.
// In an empty list the marker is item 1, so entering 1 and a text turns it into a real item.
INSTANTIATE_TEST_SUITE_P(
    Answers, Editing,
    ::testing::Values(
        EditCase{"Zero", twoItems, "answer \"0\"\n", {"F5 = Print", "F6 = Sort"}, false, cancelled, nullptr},
        EditCase{"Negative", twoItems, "answer \"-3\"\n", {"F5 = Print", "F6 = Sort"}, false, cancelled, nullptr},
        EditCase{"CancelledNumber", twoItems, "cancel\n", {"F5 = Print", "F6 = Sort"}, false, cancelled, nullptr},
        EditCase{"EmptiedNumber", twoItems, "answer \"\"\n", {"F5 = Print", "F6 = Sort"}, false, cancelled, nullptr},
        EditCase{"AboveTheSize",
                 twoItems,
                 "answer \"3\"\n",
                 {"F5 = Print", "F6 = Sort"},
                 false,
                 nullptr,
                 "Number is out of range. Please enter an integer from 1 to 2"},
        EditCase{
            "TextUnchanged", twoItems, "answer \"2\"\naccept\n", {"F5 = Print", "F6 = Sort"}, false, nullptr, nullptr},
        EditCase{
            "TextCancelled", twoItems, "answer \"2\"\ncancel\n", {"F5 = Print", "F6 = Sort"}, false, nullptr, nullptr},
        EditCase{"Replaced",
                 twoItems,
                 "answer \"2\"\nanswer \"F6 = Save\"\n",
                 {"F5 = Print", "F6 = Save"},
                 true,
                 nullptr,
                 nullptr},
        EditCase{"DeletedItemsMoveUp",
                 "F1 = a\nF2 = b\nF3 = c\n",
                 "answer \"2\"\nanswer \"\"\n",
                 {"F1 = a", "F3 = c"},
                 true,
                 nullptr,
                 nullptr},
        EditCase{"DeletedOnlyItem", "F1 = a\n", "answer \"1\"\nanswer \"\"\n", {"blank"}, true, nullptr, nullptr},
        EditCase{"TextWithALineBreak",
                 twoItems,
                 "answer \"2\"\nanswer \"F6 = a\\nb\"\n",
                 {"F5 = Print", "F6 = Sort"},
                 false,
                 nullptr,
                 "An item cannot hold a line break.\nNothing was changed."},
        EditCase{
            "MarkerBecomesAnItem", "", "answer \"1\"\nanswer \"F2 = Help\"\n", {"F2 = Help"}, true, nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The answers are queued first, but the plain right-click asks nothing and leaves them for the
// edit. That first view finds an empty file and shows a box, so the first list in the transcript
// is already the one built after the edit.
TEST_F(MacroList, EditDialogIsPresetToTheItemAndTheViewIsRebuilt)
{
    Transcript t = session("",
                           "answer \"1\"\nanswer \"F2 = Help\"\nrclick RECORDER\nrclick RECORDER ctrl\n"
                           "inspect RECORDER listready\nrclick RECORDER\n");
    ASSERT_EQ(t.status, 0) << t.text();
    EXPECT_TRUE(inOrder(
        t, {{{"ev", "dialog"}, {"title", "Edit or Delete"}, {"preset", "blank"}}, {{"ev", "sleep"}, {"ms", nullptr}}}));
    // Asked between the edit and the next view: the edit must drop the ready view, or the old one
    // would be shown again.
    EXPECT_EQ(t.inspected(), false);
    EXPECT_EQ(t.of("list").at(0)["items"], Json::array({"1) F2 = Help"}));
}

// --- adding -------------------------------------------------------------------------

struct AddCase {
    friend void PrintTo(const AddCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* file;
    std::string answers;
    Json list;
    bool added;
};

class Adding : public MacroList, public ::testing::WithParamInterface<AddCase> {};

// A key that is given decides that the item is added; the description cannot stop it any more.
// Without a key, the list, the saved flag and the indicator stay as they were and the status line
// says that the operation was cancelled.
TEST_P(Adding, ShiftRightClickAddsAnItem)
{
    const AddCase& c = GetParam();
    Transcript t = session(c.file, c.answers +
                                       "rclick RECORDER shift\ninspect BARPAGE maclist\ninspect BARPAGE macsaved\n"
                                       "inspect MINCHAR Visible\n");
    ASSERT_EQ(t.status, 0) << t.text();
    EXPECT_TRUE(matches(t.of("dialog").at(0), {{"title", "Speedkeys"}, {"preset", "Type key name here "}}));
    EXPECT_EQ(t.inspected(0), c.list);
    EXPECT_EQ(t.inspected(1), !c.added);
    EXPECT_EQ(t.inspected(2), !c.added);
    EXPECT_EQ(hasStatus(t, cancelled), !c.added);
    // The dialog for the description must not open after a refused key, so there is one dialog
    // then and two otherwise.
    EXPECT_EQ(t.of("dialog").size(), c.added ? 2u : 1u);
}

// A new item normally goes to the end, but it takes the place of a lone marker or of an empty
// first line: "\nF7 = Go\n" becomes F9, F7 and not three items. A "blank" that has other items
// beside it is kept. Cancelling the description still adds the item, with the preset as its
// description.
INSTANTIATE_TEST_SUITE_P(
    Answers, Adding,
    ::testing::Values(
        AddCase{"ToEmptyList", "", "answer \"F9\"\nanswer \"Go\"\n", {"F9 = Go"}, true},
        AddCase{"ToMissingList", nullptr, "answer \"F9\"\nanswer \"Go\"\n", {"F9 = Go"}, true},
        AddCase{
            "ToFilledList", twoItems, "answer \"F9\"\nanswer \"Go\"\n", {"F5 = Print", "F6 = Sort", "F9 = Go"}, true},
        AddCase{"OverAnEmptyFirstLine", "\nF7 = Go\n", "answer \"F9\"\nanswer \"x\"\n", {"F9 = x", "F7 = Go"}, true},
        AddCase{"AfterABlankItem",
                "blank\nF5 = Print\n",
                "answer \"F9\"\nanswer \"x\"\n",
                {"blank", "F5 = Print", "F9 = x"},
                true},
        AddCase{"DescriptionLeftAtItsPreset", "", "answer \"F9\"\naccept\n", {"F9 = type description here"}, true},
        AddCase{"DescriptionCancelled", "", "answer \"F9\"\ncancel\n", {"F9 = type description here"}, true},
        AddCase{"KeyLeftAtItsPreset", twoItems, "accept\n", {"F5 = Print", "F6 = Sort"}, false},
        AddCase{"KeyCancelled", twoItems, "cancel\n", {"F5 = Print", "F6 = Sort"}, false},
        AddCase{"KeyEmptied", "", "answer \"\"\n", {"blank"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The file holds one item to a line, so an item with a break in it would come back as two. The
// first round puts a line feed into the key, the second a carriage return into the description;
// both are refused and the list stays saved.
TEST_F(MacroList, LineBreakInAKeyOrDescriptionAddsNothing)
{
    for (const char* answers : {"answer \"F9\\nF10\"\n", "answer \"F9\"\nanswer \"Go\\r\"\n"}) {
        Transcript t = session(twoItems, std::string(answers) +
                                             "rclick RECORDER shift\ninspect BARPAGE maclist\n"
                                             "inspect BARPAGE macsaved\n");
        ASSERT_EQ(t.status, 0) << answers << t.text();
        ASSERT_EQ(t.of("box").size(), 1u) << answers;
        EXPECT_EQ(t.of("box")[0]["text"], "An item cannot hold a line break.\nNothing was changed.");
        EXPECT_EQ(t.inspected(0), Json::array({"F5 = Print", "F6 = Sort"}));
        EXPECT_EQ(t.inspected(1), true);
    }
}

// Follows a list from empty to saved. The first item must replace the marker, or the view would
// number it 2 and the file would get an extra line. The second is then added behind it, and the
// view is built anew each time.
TEST_F(MacroList, FirstItemOfAnEmptyListIsShownAsItemOneAndSavedAsOneLine)
{
    Transcript t = session("",
                           "answer \"F9\"\nanswer \"Go\"\nrclick RECORDER shift\nrclick RECORDER\n"
                           "answer \"F8\"\nanswer \"Stop\"\nrclick RECORDER shift\nrclick RECORDER\n"
                           "click MINIMBTN\n");
    ASSERT_EQ(t.status, 0) << t.text();
    auto lists = t.of("list");
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0]["items"], Json::array({"1) F9 = Go"}));
    EXPECT_EQ(lists[1]["items"], Json::array({"1) F9 = Go", "2) F8 = Stop"}));
    // The click on MINIMBTN wrote the list. The numbers belong to the view alone and do not reach
    // the file.
    EXPECT_EQ(read("Mcrolist.txt"), "F9 = Go\nF8 = Stop\n");
}

}  // namespace
}  // namespace zent_test

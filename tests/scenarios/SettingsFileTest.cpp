// SPDX-License-Identifier: MIT
// The settings file and the macro list file: what start-up makes of each, and what
// the writers leave on disk.
#include "ScenarioFixture.h"

namespace zent_test {
namespace {

// The exact bytes a save leaves when no button is programmed: sixteen records, then the RECORDER
// line with no line break after it. In a button record four pipes follow the code N, because
// command, picture and message are empty and a pipe closes the last field.
const char* unprogrammedFile =
    "ZENTRKEY1|N||||\nZENTRKEY2|N||||\nZENTRKEY3|N||||\nZENTRKEY4|N||||\nZENTRKEY5|N||||\n"
    "ZENTRKEY6|N||||\nZENTRKEY7|N||||\nZENTRKEY8|N||||\nZENTRKEY9|N||||\nZENTRKEY10|N||||\n"
    "ZENTRKEY11|N||||\nZENTRKEY12|N||||\nZENTRKEY13|N||||\nZENTRKEY14|N||||\nZENTRKEY15|N||||\n"
    "ZENTRKEY16|N||||\nRECORDER|Recorder.exe|%FO^{DELETE}PDOXWIN.REC~";

// Removes line `n` (from 1) of a text.
std::string withoutLine(const std::string& text, int n)
{
    // Lines count from 1, and an n past the end removes nothing. Each kept line gets a '\n', so
    // the result ends in one even if the input did not.
    std::stringstream in(text);
    std::string line, out;
    for (int i = 1; std::getline(in, line); ++i)
        if (i != n)
            out += line + "\n";
    return out;
}

std::string crlf(const std::string& text)
{
    // Expects plain '\n' line ends; a "\r\n" already in the text would become "\r\r\n".
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

struct ReaderCase {
    friend void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::string file;
    // Whether start-up shows its error box. It is a yes or no because several bad lines still
    // share one box.
    bool box;
    // What the table holds afterwards: variable of BARPAGE (or RECORDER) and value.
    std::vector<std::pair<std::string, Json>> expect;
};

Json codes(std::map<int, std::string> changed)
{
    // Builds the full list of sixteen codes, with "N" for each button not named. For {{3, "S"}}
    // the result is N, N, S and then thirteen more N. The count() test keeps operator[] from
    // adding empty entries for the others.
    Json a = Json::array();
    for (int i = 1; i <= 16; ++i)
        a.push_back(changed.count(i) ? changed[i] : "N");
    return a;
}

std::vector<ReaderCase> readerCases()
{
    // The ']' is part of the command and must come through unchanged. The empty field between the
    // two pipes is the picture.
    const std::string three = "ZENTRKEY3|S|notepad.exe]%FO||Open a file in Notepad|";
    // In these rows settings holds the fields of a button record when the RECORDER line is
    // missing, and is an empty array after a good one. A missing RECORDER line also leaves the
    // default Recorder.exe in place, while one that ends in a pipe sets the keys to an empty
    // string.
    return {
        {"AllRecordsApply",
         settingsFile({{3, three}, {7, "ZENTRKEY7|e|odd|||"}}),
         false,
         {{"cmdcode", codes({{3, "S"}, {7, "e"}})}}},
        {"MissingMiddleLineShiftsTheRest",
         withoutLine(settingsFile({{3, three}, {9, "ZENTRKEY9|M|x|||"}}), 6),
         true,
         {{"cmdcode", codes({{3, "S"}})}}},
        {"RecordsOutOfOrder",
         settingsFile({{2, "ZENTRKEY3|M|three|||"}, {3, "ZENTRKEY2|M|two|||"}, {4, "ZENTRKEY4|M|four|||"}}),
         true,
         {{"cmdcode", codes({{4, "M"}})}}},
        {"OneSeparatorTooMany",
         settingsFile({{5, "ZENTRKEY5|M|a|b||msg|"}, {6, "ZENTRKEY6|M|six||hi|"}}),
         true,
         {{"cmdcode", codes({{6, "M"}})}}},
        {"BlankAfterTheLastSeparator", settingsFile({{5, "ZENTRKEY5|M|a|||x| "}}), true, {{"cmdcode", codes({})}}},
        {"NameInAnotherCase", settingsFile({{5, "zentrkey5|M|a|||"}}), true, {{"cmdcode", codes({})}}},
        {"ExtraLinesAfterTheRecorderLine",
         settingsFile({}, "RECORDER|rec.exe|~\nanything\nmore"),
         false,
         {{"cmdcode", codes({})}, {"RECORDER.execrec", "rec.exe"}}},
        {"WindowsLineEnds",
         crlf(settingsFile({{3, three}}) + "\n"),
         false,
         {{"cmdcode", codes({{3, "S"}})}, {"RECORDER.reckeys", "%FO^{DELETE}PDOXWIN.REC~"}}},
        {"EmptyRecorderKeys",
         settingsFile({}, "RECORDER|rec.exe|"),
         false,
         {{"RECORDER.execrec", "rec.exe"}, {"RECORDER.reckeys", ""}, {"settings", Json::array()}}},
        {"EditedRecorderStringsComeBack",
         settingsFile({}, "RECORDER|myrec.exe -x|%FO~"),
         false,
         {{"RECORDER.execrec", "myrec.exe -x"}, {"RECORDER.reckeys", "%FO~"}}},
        {"NoRecorderLine",
         withoutLine(settingsFile({{16, "ZENTRKEY16|P|tidy|||"}}), 17),
         true,
         {{"cmdcode", codes({{16, "P"}})},
          {"settings", Json::array({"ZENTRKEY16", "P", "tidy", "", ""})},
          {"RECORDER.execrec", "Recorder.exe"}}},
        {"EmptyFile", "", true, {{"cmdcode", codes({})}}},
    };
}

class SettingsReader : public ScenarioTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(SettingsReader, AppliesWhatFitsAndReportsTheRestOnce)
{
    const ReaderCase& c = GetParam();
    put("Zentrova.ini", c.file);
    // A readable macro list is supplied so that a box can only come from the settings file.
    put("Mcrolist.txt", "F5 = Print\n");
    std::string scenario = "open\n";
    // A plain name is looked up on BARPAGE and a dotted one on the object before the dot:
    // "cmdcode" becomes "inspect BARPAGE cmdcode", and "RECORDER.execrec" becomes "inspect
    // RECORDER execrec". One inspect line is added for each expectation in the same order, so
    // index i matches on both sides below.
    for (const auto& [var, value] : c.expect) {
        auto dot = var.find('.');
        scenario += dot == std::string::npos ? "inspect BARPAGE " + var + "\n"
                                             : "inspect " + var.substr(0, dot) + " " + var.substr(dot + 1) + "\n";
    }
    Transcript t = run(scenario);
    ASSERT_EQ(t.status, 0) << t.text();
    auto boxes = t.of("box");
    // Stops the test on a wrong count, so boxes[0] below is not read from an empty list.
    ASSERT_EQ(boxes.size(), c.box ? 1u : 0u) << t.text();
    if (c.box) {
        EXPECT_EQ(boxes[0]["title"], "Initialization Error(s)");
    }
    for (std::size_t i = 0; i < c.expect.size(); ++i)
        EXPECT_EQ(t.inspected(i), c.expect[i].second) << c.expect[i].first;
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsReader, ::testing::ValuesIn(readerCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScenarioTest, PictureRecordsShowThePictureOrKeepTheLayout)
{
    put("pic.bmp", tinyBmp());
    // Begins with the two letters of a BMP file but has no valid header after them, so the file is
    // found and then fails to load.
    put("broken.bmp", "BM not really");
    // Button 6 gets a picture that loads and button 7 one that does not, so a single start-up
    // shows both results and must give exactly one box.
    put("Zentrova.ini", settingsFile({{6, "ZENTRKEY6|M|abc|" + priv + "/pic.bmp|Six|"},
                                      {7, "ZENTRKEY7|E|calc|" + priv + "/broken.bmp|Seven|"}}));
    put("Mcrolist.txt", "");
    Transcript t =
        run("open\ninspect ZENTRKEY6.USERPIC value\ninspect ZENTRKEY6.NUMBER Visible\n"
            "inspect ZENTRKEY7.USERPIC Visible\ninspect ZENTRKEY7.NUMBER Visible\n"
            "inspect BARPAGE bttnpic\ninspect BARPAGE bttnmsg\n");
    ASSERT_EQ(t.status, 0) << t.text();
    ASSERT_EQ(t.of("box").size(), 1u) << "the unreadable picture is reported";
    EXPECT_EQ(t.inspected(0), priv + "/pic.bmp");
    EXPECT_EQ(t.inspected(1), false);
    // Where the picture cannot be shown the button falls back to its number; button 6 above does
    // the reverse.
    EXPECT_EQ(t.inspected(2), false);
    EXPECT_EQ(t.inspected(3), true);
    Json pics = t.inspected(4), msgs = t.inspected(5);
    // The inspected arrays count from 0, so index 5 is ZENTRKEY6 and index 6 is ZENTRKEY7.
    EXPECT_EQ(pics[5], priv + "/pic.bmp");
    EXPECT_EQ(pics[6], nullptr) << "an unreadable picture leaves no path";
    EXPECT_EQ(msgs[6], "Seven") << "code, command and message still apply";
    EXPECT_EQ(msgs[0], "") << "an empty message field is an assigned empty message";
}

TEST_F(ScenarioTest, MacroListFileGivesItsLinesInOrder)
{
    // Windows line ends and a missing last line break make no difference to the list. An empty
    // file gives the single item "blank", the same as a file holding that word, while an empty
    // first line is kept as an empty item.
    const std::pair<const char*, Json> cases[] = {
        {"F5 = Print\nF6 = Sort\n", Json::array({"F5 = Print", "F6 = Sort"})},
        {"F5 = Print\r\nF6 = Sort", Json::array({"F5 = Print", "F6 = Sort"})},
        {"", Json::array({"blank"})},
        {"blank\n", Json::array({"blank"})},
        {"\nF7 = Go\n", Json::array({"", "F7 = Go"})},
    };
    put("Zentrova.ini", settingsFile());
    for (const auto& [file, list] : cases) {
        // Replaces the file from the round before, and run() then opens the bar anew, so no list
        // carries over.
        put("Mcrolist.txt", file);
        Transcript t = run("open\ninspect BARPAGE maclist\n");
        EXPECT_EQ(t.inspected(), list) << file;
    }
}

// The scripted host can hold a file's bytes in memory, as the fuzz targets hand it their
// input: they are read through the same reader in place of the directory's file, and a
// save still goes to the directory.
TEST_F(ScenarioTest, FilesHeldInMemoryAreReadInPlaceOfTheDirectorysAndSavedToIt)
{
    // The directory holds plain settings and no macro list at all, so the message and the two
    // macros seen below can only come from the held bytes.
    put("Zentrova.ini", settingsFile());
    sim::SimConfig config;
    config.heldFiles[":PRIV:Zentrova.ini"] = settingsFile({{3, "ZENTRKEY3|M|Hello~||Says hello|"}});
    config.heldFiles[":PRIV:Mcrolist.txt"] = "F5 = Print\r\nF6 = Sort";
    LiveBar live(priv, config);
    Transcript t = live.step("open\ninspect BARPAGE bttnmsg\ninspect BARPAGE maclist\n");
    EXPECT_TRUE(t.of("box").empty()) << "the list is there, though not in the directory\n" << t.text();
    EXPECT_EQ(t.inspected(0)[2], "Says hello");
    EXPECT_EQ(t.inspected(1), Json::array({"F5 = Print", "F6 = Sort"}));
    // Saves without any change having been made. The record from memory then appears in the
    // directory's file, which had plain settings until now.
    ASSERT_TRUE(live.bar().saveClose.saveSettings());
    EXPECT_NE(read("Zentrova.ini").find("\nZENTRKEY3|M|Hello~||Says hello|\n"), std::string::npos)
        << read("Zentrova.ini");
}

// --- the writers ----------------------------------------------------------------------

class Writers : public ScenarioTest {
protected:
    // The bar is created but not opened, and no files are written, so each test can first lay down
    // the files it wants start-up to read.
    void SetUp() override
    {
        ScenarioTest::SetUp();
        live = std::make_unique<LiveBar>(priv);
    }
    std::unique_ptr<LiveBar> live;
};

TEST_F(Writers, UnprogrammedBarWritesSeventeenLinesAndReadsBackClean)
{
    // Neither file exists here, so the bar opens with its defaults, and those are what the save
    // has to write.
    ASSERT_EQ(live->run("open\n"), 0);
    ASSERT_TRUE(live->bar().saveClose.saveSettings());
    EXPECT_EQ(read("Zentrova.ini"), unprogrammedFile);
    EXPECT_TRUE(inOrder(live->transcript(), {{{"ev", "status"}, {"text", "Saving your custom settings..."}},
                                             {{"ev", "write"}, {"file", ":PRIV:Zentrova.ini"}, {"ok", true}},
                                             {{"ev", "set"}, {"obj", "BARPAGE.MINIMBTN.MINCHAR"}, {"value", true}}}));
    EXPECT_EQ(live->bar().page.bttnmsg[5], "") << "the save assigns what was unassigned";
    ASSERT_EQ(live->run("close\n"), 0);

    // The second start needs a macro list, so that an empty box list speaks for the saved settings
    // file alone.
    put("Mcrolist.txt", "F5 = Print\n");
    Transcript t = run("open\ninspect BARPAGE bttnmsg\n");
    EXPECT_TRUE(t.of("box").empty()) << t.text();
    // The messages read back as sixteen empty strings rather than nulls, because each record in
    // the file carries an empty message field.
    EXPECT_EQ(t.inspected(), Json(std::vector<std::string>(16, "")));
}

TEST_F(Writers, ProgrammedButtonAndEditedRecorderStringsRoundTrip)
{
    put("pic.bmp", tinyBmp());
    ASSERT_EQ(live->run("open\n"), 0);
    bar::BarPage& page = live->bar().page;
    // Fills all four fields of button 3, so the saved record shows their order: code, command,
    // picture, message.
    page.cmdcode.set(3, "S");
    page.bttncmd.set(3, "notepad.exe]%FO");
    page.bttnpic.set(3, priv + "/pic.bmp");
    page.bttnmsg.set(3, "Open a file in Notepad");
    live->bar().recorder.execrec = "rec.exe";
    live->bar().recorder.reckeys = "";
    ASSERT_TRUE(live->bar().saveClose.saveSettings());
    std::string file = read("Zentrova.ini");
    EXPECT_NE(file.find("\nZENTRKEY3|S|notepad.exe]%FO|" + priv + "/pic.bmp|Open a file in Notepad|\n"),
              std::string::npos)
        << file;
    // 18 is the length of the expected ending: 1 for the line break, 8 for RECORDER, 1 for the
    // pipe, 7 for rec.exe and 1 for the last pipe. The number has to change with the program name.
    EXPECT_EQ(file.substr(file.size() - 18), "\nRECORDER|rec.exe|") << "empty keys end the file in \"|\"";
    ASSERT_EQ(live->run("close\n"), 0);

    put("Mcrolist.txt", "x\n");
    // A fresh bar reads the file just written, so the values come from disk and not from the
    // objects set above. Index 2 is button 3, and its picture shows because pic.bmp is still in
    // the directory.
    Transcript t =
        run("open\ninspect BARPAGE bttncmd\ninspect RECORDER execrec\ninspect RECORDER reckeys\n"
            "inspect ZENTRKEY3.USERPIC Visible\n");
    EXPECT_TRUE(t.of("box").empty()) << t.text();
    EXPECT_EQ(t.inspected(0)[2], "notepad.exe]%FO");
    EXPECT_EQ(t.inspected(1), "rec.exe");
    EXPECT_EQ(t.inspected(2), "");
    EXPECT_EQ(t.inspected(3), true);
}

TEST_F(Writers, MacroListWritesOneLineAnItemAndTheMarkerAsAnItem)
{
    ASSERT_EQ(live->run("open\n"), 0);
    // With no macro list file the list holds the marker "blank", and the save writes it like any
    // other item.
    ASSERT_TRUE(live->bar().saveClose.saveMacList());
    EXPECT_EQ(read("Mcrolist.txt"), "blank\n");
    // Item 1 is the marker, so setting it replaces the marker; appending alone would have left
    // "blank" as the first line of the file.
    live->bar().page.maclist.set(1, "F5 = Print");
    live->bar().page.maclist.append("F6 = Sort");
    ASSERT_TRUE(live->bar().saveClose.saveMacList());
    EXPECT_EQ(read("Mcrolist.txt"), "F5 = Print\nF6 = Sort\n");
}

TEST_F(Writers, FailedWriteKeepsTheOldFileAndTheChangeUnsaved)
{
    const std::string old = settingsFile({{2, "ZENTRKEY2|M|keep me|||"}});
    put("Zentrova.ini", old);
    put("Mcrolist.txt", "F5 = Print\n");
    ASSERT_EQ(live->run("open\nfail-write :PRIV:Zentrova.ini\nfail-write :PRIV:Mcrolist.txt\n"), 0);
    bar::Bar& b = live->bar();
    // Just the code is changed. The command "keep me" read at start-up stays in the table and
    // shows up again in the record saved at the end.
    b.page.cmdcode.set(2, "E");
    b.page.recordButtonChange();
    b.page.recordMacroChange();

    // The writers are called directly, so each reports its own failure by its return value as well
    // as by a box.
    EXPECT_FALSE(b.saveClose.saveSettings());
    EXPECT_FALSE(b.saveClose.saveMacList());
    EXPECT_EQ(read("Zentrova.ini"), old);
    EXPECT_EQ(read("Mcrolist.txt"), "F5 = Print\n");
    EXPECT_FALSE(b.page.btnsaved);
    EXPECT_FALSE(b.page.macsaved);
    // Checks that a failed write leaves no extra file in the directory: the two original names are
    // the only ones allowed.
    for (const auto& entry : std::filesystem::directory_iterator(priv))
        EXPECT_TRUE(entry.path().filename() == "Zentrova.ini" || entry.path().filename() == "Mcrolist.txt")
            << "left behind: " << entry.path();

    Transcript t = live->transcript();
    // The first box is matched in full, with file name and system error, the second by its title.
    // MINCHAR is set to false after the failed settings write and before the macro list is tried.
    EXPECT_TRUE(inOrder(t, {
                               {{"ev", "write"}, {"file", ":PRIV:Zentrova.ini"}, {"ok", false}},
                               {{"ev", "box"},
                                {"title", "Error"},
                                {"text",
                                 "Could not write to :PRIV:Zentrova.ini.\nYour changes have not been saved.\n\n"
                                 "write: Input/output error"}},
                               {{"ev", "set"}, {"obj", "BARPAGE.MINIMBTN.MINCHAR"}, {"value", false}},
                               {{"ev", "write"}, {"file", ":PRIV:Mcrolist.txt"}, {"ok", false}},
                               {{"ev", "box"}, {"title", "Error"}},
                           }));

    // Write errors are lifted for the settings file alone. The change made before the failure is
    // still in memory, so saving again is enough to get it onto the disk.
    ASSERT_EQ(live->run("fix-write :PRIV:Zentrova.ini\n"), 0);
    EXPECT_TRUE(b.saveClose.saveSettings());
    EXPECT_TRUE(b.page.btnsaved);
    EXPECT_NE(read("Zentrova.ini").find("ZENTRKEY2|E|keep me|||"), std::string::npos);
}

}  // namespace
}  // namespace zent_test

// SPDX-License-Identifier: MIT
// Hostile settings, macro list and picture files: every start runs through with at
// most one box, and a damaged file is rewritten only once the user changes something.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <utility>

#include "tests/reliability/HostilePictures.h"
#include "tests/scenarios/ScenarioFixture.h"

namespace zent_test {
namespace {

// A start that never finishes ends the test program, which fails the test.
class Watchdog {
public:
    // SIGALRM's default action kills the process, so even a start stuck in a blocking read is
    // ended. A process has one alarm only: the 300 seconds cover all the runs of a test together,
    // and a second Watchdog alive at the same time would replace the first one's.
    Watchdog() { ::alarm(300); }
    ~Watchdog() { ::alarm(0); }
};

std::string junk(std::size_t n)
{
    // The fixed seed gives the same bytes on every run, so the number of boxes expected for them
    // holds.
    std::mt19937 rng(20240611);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng());
    return s;
}

// Numbers the lines from 1: manyLines(2, "F5 = item ") gives "F5 = item 1\nF5 = item 2\n".
std::string manyLines(std::size_t n, const std::string& prefix)
{
    std::string s;
    for (std::size_t i = 1; i <= n; ++i)
        s += prefix + std::to_string(i) + "\n";
    return s;
}

// The transcript up to a length that a failure message can show.
std::string shown(const Transcript& t)
{
    std::string s = t.text();
    return s.size() > 4000 ? s.substr(0, 4000) + "..." : s;
}

constexpr const char* plainList = "F5 = Print\n";

// One row of the test table: `make` puts the files into the directory it is given, the other
// fields say what the bar must then do.
struct Hostile {
    const char* name;
    std::function<void(const std::string& priv)> make;
    std::size_t boxes;  // at start-up
    // False where something other than a regular file is in the settings file's place: the save
    // must then fail with an error box and leave that thing as it was.
    bool savable = true;
    // More checks on what the start-up inspected: bttncmd, then bttnpic.
    std::function<void(const Transcript&)> check = {};
    // Lets GoogleTest print a row by its name instead of dumping its bytes.
    friend void PrintTo(const Hostile& h, std::ostream* os) { *os << h.name; }
};

std::vector<Hostile> hostileFiles()
{
    // Takes functions that make the contents, not the contents: the rows are built and copied when
    // the tests are registered, and the megabytes should exist only while their own row runs.
    auto files = [](std::function<std::string()> settings, std::function<std::string()> list) {
        return [settings = std::move(settings), list = std::move(list)](const std::string& priv) {
            writeBytes(priv + "/Zentrova.ini", settings());
            writeBytes(priv + "/Mcrolist.txt", list());
        };
    };
    auto list = [] { return std::string(plainList); };
    auto plain = [] { return settingsFile(); };

    std::vector<Hostile> rows = {
        {"BinaryJunk", files([] { return junk(std::size_t{64} * 1024); }, list), 1},
        {"NulBytes",
         files(
             [] {
                 // The length is given because the literal holds NUL bytes: without the 22, the
                 // string would end after "a", at 13 characters.
                 return settingsFile({{1, std::string("ZENTRKEY1|M|a\0b||msg\0|", 22)}, {2, std::string(8, '\0')}});
             },
             list),
         1},
        {"TenMegabyteLine",
         files(
             [] {
                 return settingsFile({{1, "ZENTRKEY1|M|{F5}||" + std::string(10 << 20, 'm') + "|"}});
             },
             list),
         0},
        {"HundredThousandLines", files([] { return settingsFile() + "\n" + manyLines(100000, "ZENTRKEY"); }, list), 0},
        {"InvalidUtf8",
         files(
             [] {
                 // Bytes that never occur in UTF-8, a lead byte without its continuation, an
                 // encoded surrogate and an overlong slash.
                 return settingsFile({{1, "ZENTRKEY1|M|\xff\xfe\xc3\x28||\xed\xa0\x80\xc0\xaf|"}});
             },
             list),
         0},
        {"ByteOrderMark", files([] { return "\xEF\xBB\xBF" + settingsFile(); }, list), 1},
        {"LoneCarriageReturns",
         files(
             [] {
                 // No line feed is left, so whatever splits at line feeds gets the whole file as
                 // one line.
                 std::string s = settingsFile();
                 for (char& c : s)
                     if (c == '\n')
                         c = '\r';
                 return s;
             },
             list),
         1},
        {"SettingsFileIsAFifo",
         [](const std::string& priv) {
             ::mkfifo((priv + "/Zentrova.ini").c_str(), 0600);
             // Only the list is written here: opening the FIFO to write content into it would wait
             // for a reader.
             writeBytes(priv + "/Mcrolist.txt", plainList);
         },
         1, false},
        {"SettingsFileIsADirectory",
         [](const std::string& priv) {
             std::filesystem::create_directory(priv + "/Zentrova.ini");
             writeBytes(priv + "/Mcrolist.txt", plainList);
         },
         1, false},
        {"MacroListOfHundredThousandLines", files(plain, [] { return manyLines(100000, "F5 = item "); }), 0},
        {"MacroListOfOneTenMegabyteLine", files(plain, [] { return std::string(10 << 20, 'x'); }), 0},
    };
    // Each hostile picture becomes a row whose settings are sound and whose first record names it.
    // The path is put together inside the lambda, as the directory is known only when the test
    // runs.
    for (const HostilePicture& pic : hostilePictures()) {
        rows.push_back({pic.name,
                        [make = pic.make](const std::string& priv) {
                            writeBytes(priv + "/Zentrova.ini",
                                       settingsFile({{1, "ZENTRKEY1|M|{F5}|" + priv + "/picture|Print|"}}));
                            writeBytes(priv + "/Mcrolist.txt", plainList);
                            make(priv + "/picture");
                        },
                        1, true,
                        [](const Transcript& t) {
                            // The first index is the inspect command's place in the script, the
                            // second the record's number less one.
                            EXPECT_EQ(t.inspected(0)[0], "{F5}") << "the record's command is kept";
                            EXPECT_TRUE(t.inspected(1)[0].is_null()) << "no picture path is taken";
                        }});
    }
    return rows;
}

class HostileFiles : public ScenarioTest, public ::testing::WithParamInterface<Hostile> {
protected:
    // What is at the settings file's place: its bytes, or what kind of thing it is.
    std::string settingsAsFound() const
    {
        // The kind is looked up before anything is opened, since reading a FIFO could block; lstat
        // also reports a symbolic link as itself.
        struct stat st {};
        if (::lstat((priv + "/Zentrova.ini").c_str(), &st) != 0)
            return "<missing>";
        // The mask keeps the file type and drops the permissions, so a FIFO and a directory give
        // different texts.
        if (!S_ISREG(st.st_mode))
            return "<mode " + std::to_string(st.st_mode & S_IFMT) + ">";
        return read("Zentrova.ini");
    }
    static std::size_t boxesAtStart(const Transcript& t)
    {
        // Counts up to the first inspect event, so the script must inspect directly after "open"
        // for this to mean start-up.
        std::size_t n = 0;
        for (const Json& l : t.lines) {
            if (l["ev"] == "inspect")
                break;
            n += l["ev"] == "box";
        }
        return n;
    }
};

// Up to three runs share one directory: the first changes nothing and must not write, the second
// edits record 16 and must save, the third reads back what was saved. Rows that cannot be saved
// end after the second.
TEST_P(HostileFiles, StartRunsThroughAndOnlyAChangeRewritesTheFile)
{
    const Hostile& c = GetParam();
    c.make(priv);
    const std::string before = settingsAsFound();
    Watchdog dog;

    // The order of the two inspects matters: the rows' checks take bttncmd as 0 and bttnpic as 1.
    Transcript t = run("open\ninspect BARPAGE bttncmd\ninspect BARPAGE bttnpic\nclick MINIMBTN\nrestore\nclose\n");
    ASSERT_EQ(t.status, 0) << shown(t);
    EXPECT_EQ(boxesAtStart(t), c.boxes) << shown(t);
    EXPECT_EQ(t.of("box").size(), c.boxes) << "nothing after start-up may add a box\n" << shown(t);
    EXPECT_TRUE(t.of("write").empty()) << shown(t);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both contents, up to ten
    // megabytes, on a failure.
    EXPECT_TRUE(settingsAsFound() == before) << "the settings file was rewritten although nothing changed";
    if (c.check)
        c.check(t);

    // The answer stands before the click that asks for it.
    Transcript changed = run("open\nanswer \"changed\"\nrclick ZENTRKEY16 shift\nclose\n");
    ASSERT_EQ(changed.status, 0) << shown(changed);
    if (!c.savable) {
        EXPECT_TRUE(inOrder(changed, {{{"ev", "write"}, {"file", ":PRIV:Zentrova.ini"}, {"ok", false}},
                                      {{"ev", "box"}, {"title", "Error"}}}))
            << shown(changed);
        EXPECT_TRUE(settingsAsFound() == before);
        return;
    }
    EXPECT_TRUE(inOrder(changed, {{{"ev", "write"}, {"file", ":PRIV:Zentrova.ini"}, {"ok", true}}})) << shown(changed);
    Transcript again = run("open\ninspect BARPAGE bttnmsg\n");
    ASSERT_EQ(again.status, 0);
    // Holds also for the rows that showed a box at first: the save has replaced the damaged
    // content.
    EXPECT_TRUE(again.of("box").empty()) << "the rewritten file reads back clean\n" << shown(again);
    EXPECT_EQ(again.inspected()[15], "changed");
}

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Files, HostileFiles, ::testing::ValuesIn(hostileFiles()),
                         [](const ::testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

TEST_F(ScenarioTest, HugeMacroListIsShownWholeAndItsItemsStayEditable)
{
    put("Zentrova.ini", settingsFile());
    put("Mcrolist.txt", manyLines(100000, "F5 = item "));
    Watchdog dog;
    // The first click lists the macros; the second takes two answers, the item's number and its
    // new text.
    Transcript t = run("open\nrclick RECORDER\nanswer \"5\"\nanswer \"F5 = edited\"\nrclick RECORDER ctrl\nclose\n");
    ASSERT_EQ(t.status, 0) << shown(t);
    EXPECT_TRUE(t.of("box").empty()) << shown(t);
    ASSERT_EQ(t.of("list").size(), 1u);
    const Json items = t.of("list")[0]["items"];
    // An assertion, so that the last item is not indexed in a shorter list.
    ASSERT_EQ(items.size(), 100000u);
    EXPECT_EQ(items[99999], "100000) F5 = item 100000");

    std::string expected = manyLines(100000, "F5 = item ");
    // 11 is the length of "F5 = item 5" without its line feed, which therefore stays in place.
    expected.replace(expected.find("F5 = item 5\n"), 11, "F5 = edited");
    EXPECT_EQ(read("Mcrolist.txt"), expected);
}

}  // namespace
}  // namespace zent_test

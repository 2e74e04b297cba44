// SPDX-License-Identifier: MIT
// zentsim as a command: its exit statuses, standard input, bounded and checked input, and
// the examples.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "ScenarioFixture.h"
#include "platform/sim/ScenarioInput.h"
#include "tests/common/TempFolder.h"
#include "tests/common/Watching.h"

namespace {

// Starts zentsim as a separate process through the shell and judges it by exit status, output and
// the files it leaves; a last suite calls sim::readScenario in-process to test its byte limit.
// Small scenarios go in by standard input through the helper here, while HostRun builds a folder,
// writes s.zs into it and runs the host from there. BadScenario and PutInside share HostRun and
// take their rows from tables. The expected statuses are 0 for a scenario that ran through, 1 for
// answers left unused and 2 for a scenario error.
zent_test::ProgramRun zentsim(const std::string& args, const std::string& input = "")
{
    const zent_test::TempFolder folder("zentcli");
    const std::string& dir = folder.path();
    EXPECT_FALSE(dir.empty());
    // The unnamed stream is destroyed at the end of the statement, so the text is flushed and
    // closed before the shell opens it; with no input the file still exists, empty, for the
    // redirection.
    std::ofstream(dir + "/in.zs") << input;
    return zent_test::runProgram(std::string(ZENT_BIN_DIR) + "/zentsim " + args + " < " + dir + "/in.zs");
}

TEST(Zentsim, ExitStatusTellsARunThroughFromUnusedAnswersAndScenarioErrors)
{
    const struct {
        const char* name;
        const char* scenario;
        int status;
        const char* shows;
    } cases[] = {
        {"ran through", "open\n", 0, "\"page\":\"BARPAGE\""},
        {"answer left unused", "open\nyes\n", 1, "left unused"},
        {"unknown command", "open\njump ZENTRKEY1\n", 2, "unknown command"},
        {"unknown object", "open\nclick ZENTRKEY99\n", 2, "ZENTRKEY99"},
        {"hidden object", "open\nclick XYWH\n", 2, "cannot be reached"},
        {"gesture before open", "click ZENTRKEY1\n", 2, "not open"},
        {"set-up after open", "open\nscreen 600\n", 2, "screen must come before open"},
        {"too many words", "open\nhover ZENTRKEY1 shift\n", 2, "arguments for hover: hover OBJ"},
        {"unterminated text", "answer \"abc\n", 2, "unterminated"},
    };
    for (const auto& c : cases) {
        auto r = zentsim("-", c.scenario);
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out;
        EXPECT_NE(r.out.find(c.shows), std::string::npos) << c.name << "\n" << r.out;
    }
}

// A picture the reader refuses is named with its reason on standard error, as the
// desktop host names it; the transcript and the exit status stay the bar's.
TEST(Zentsim, ARefusedPictureIsNamedOnStandardError)
{
    const zent_test::TempFolder folder("zentcli");
    const std::string& dir = folder.path();
    ASSERT_FALSE(dir.empty());
    const std::string picture = dir + "/broken.bmp";
    // Begins with BM, the mark of a BMP file, and goes on with plain words where the header
    // belongs, so the file can be opened but not decoded.
    std::ofstream(picture) << "BM not a picture";
    std::ofstream(dir + "/Zentrova.ini") << zent_test::settingsFile({{1, "ZENTRKEY1|M|{F5}|" + picture + "|Print|"}});
    std::ofstream(dir + "/in.zs") << "open\n";
    // Standard error goes to a file of its own, so the message can be required there and required
    // absent from the captured output.
    const auto r = zent_test::runProgram(std::string(ZENT_BIN_DIR) + "/zentsim --priv '" + dir + "' '" + dir +
                                         "/in.zs' 2>'" + dir + "/err'");
    std::ifstream in(dir + "/err");
    const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(err.find("zentsim: picture " + picture + " not read: "), std::string::npos) << err;
    EXPECT_EQ(r.out.find("not read"), std::string::npos) << r.out;
}

TEST(Zentsim, ThousandsOfUnusedAnswersNameTheFirstFewLines)
{
    std::string scenario;
    for (int i = 0; i < 20000; ++i)
        scenario += "yes\n";
    auto r = zentsim("-", scenario);
    EXPECT_EQ(r.status, 1);
    // Naming all 20000 lines would take nearly 90,000 digits, so a limit of 200 characters proves
    // the list is cut short.
    EXPECT_LT(r.out.size(), 200u) << r.out.substr(0, 400);
    EXPECT_NE(r.out.find("20000 answer(s) left unused, from line(s) 1, 2, 3"), std::string::npos) << r.out;
}

TEST(Zentsim, ExamplesRunThroughInTheirOwnPrivateDirectory)
{
    std::string examples = std::string(ZENT_SOURCE_DIR) + "/examples";
    int ran = 0;
    for (const auto& entry : std::filesystem::directory_iterator(examples)) {
        if (entry.path().extension() != ".zs")
            continue;
        // A new folder per example, so files one scenario writes cannot change the next one's run.
        const zent_test::TempFolder folder("zentex");
        const std::string& priv = folder.path();
        ASSERT_FALSE(priv.empty());
        // An example may bring its starting files in a folder of its own name: for a.zs the
        // contents of examples/a are copied in, and without that folder nothing is copied.
        auto seed = examples + "/" + entry.path().stem().string();
        if (std::filesystem::is_directory(seed))
            std::filesystem::copy(seed, priv, std::filesystem::copy_options::recursive);
        auto r = zentsim("--priv " + priv + " " + entry.path().string());
        EXPECT_EQ(r.status, 0) << entry.path() << "\n" << r.out;
        ++ran;
    }
    // Without this the test would pass when the folder holds no .zs file, as the loop would check
    // nothing.
    EXPECT_GT(ran, 0);
}

// A file that is missing or cannot be opened gives an empty string, so a comparison with expected
// text fails but a check for emptiness would not notice.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again: turning a into aa in "a" gives "aa" and looks on from index 2. `from` must not
// be empty, since an empty string would be found without end.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A folder with the private folder `priv` in it and, beside it, `outside.txt` that no
// scenario may touch. Runs the scripted host (zenthost --scenario when ZENT_SCENARIO_HOST
// names it) from that folder as $HOST, its private folder set, the scenario's name to follow.
class HostRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.empty());
        std::filesystem::create_directory(dir + "/priv");
        std::ofstream(dir + "/outside.txt") << "keep\n";
    }

    // `scenario` goes to s.zs, with @D@ standing for the folder; `setup` and `command`
    // are shell lines run in the folder.
    zent_test::ProgramRun run(const std::string& setup, const std::string& scenario, const std::string& command)
    {
        // Written before the setup lines run, because some of them append to it: HugeObjectName
        // leaves "click " without a line end and its setup adds three million x to that same line.
        // The marker @D@ lets the constant tables hold a path known only at run time.
        std::ofstream(dir + "/s.zs", std::ios::binary) << replaced(scenario, "@D@", dir);
        const char* other = std::getenv("ZENT_SCENARIO_HOST");
        // Program and options in one string: the commands use $HOST unquoted, so the shell splits
        // it into words.
        std::string host =
            other ? std::string(other) + " --priv priv --scenario" : std::string(ZENT_BIN_DIR) + "/zentsim --priv priv";
        // Joined with &&, so a setup line that fails keeps the host from starting and its status
        // comes back instead. In a pipeline 2>err belongs to the last command, the host.
        return zent_test::runProgram("cd '" + dir + "' && HOST='" + host + "' && " +
                                     (setup.empty() ? "" : setup + " && ") + command + " 2>err");
    }

    // Must stay declared before dir, which is bound to its path, since members are initialized in
    // order of declaration.
    zent_test::TempFolder folder_{"zentinput"};
    const std::string& dir = folder_.path();
};

struct BadCase {
    friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* setup;     // shell, in the folder
    const char* scenario;  // written to s.zs
    const char* command;   // how the host is started; "$HOST s.zs" when null
    const char* shows;     // in the error line
    bool toStderr;         // the reason is also on standard error
};

class BadScenario : public HostRun, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadScenario, IsAScenarioErrorWithAShortLineAndNothingWrittenOutside)
{
    const BadCase& c = GetParam();
    auto r = run(c.setup, c.scenario, c.command ? c.command : "$HOST s.zs");
    EXPECT_EQ(r.status, 2) << r.out.substr(0, 2000);
    std::istringstream lines(r.out);
    std::string line, last;
    while (std::getline(lines, line)) {
        EXPECT_LT(line.size(), 1000u) << "an error line quotes only a little of the input";
        // Ends up as the final line, where the error event must stand; earlier lines may come from
        // steps that worked, such as open.
        last = line;
    }
    EXPECT_NE(last.find("\"ev\":\"error\""), std::string::npos) << last;
    EXPECT_NE(last.find(c.shows), std::string::npos) << last;
    if (c.toStderr) {
        EXPECT_NE(slurp(dir + "/err").find(c.shows), std::string::npos) << slurp(dir + "/err");
    }

    EXPECT_EQ(slurp(dir + "/outside.txt"), "keep\n");
    // Lists the folder's top level and takes out the names the test may have made itself; a name
    // that remains is a stray file. The contents of priv are not looked at, since writing there is
    // allowed.
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        left.insert(entry.path().filename().string());
    for (const char* mine : {"priv", "outside.txt", "s.zs", "err", "big.zs", "here"})
        left.erase(mine);
    EXPECT_TRUE(left.empty()) << *left.begin() << " was written outside the private folder";
}

// Several limits are tried one past their edge: 101 where 100 is the highest, and
// 9223372036854775808, one more than a signed 64-bit number holds. /dev/zero and yes have no end,
// so those rows finish only if reading stops at the limit. The ".." rows look for backslashes too,
// because the error line escapes its quotes.
INSTANTIATE_TEST_SUITE_P(
    Input, BadScenario,
    ::testing::Values(
        BadCase{"EndlessDevice", "", "", "$HOST /dev/zero", "larger than the input limit", true},
        BadCase{"Folder", "", "", "$HOST priv", "is a folder", true},
        BadCase{"Missing", "", "", "$HOST none.zs", "No such file", true},
        // A 1 GB file is refused by its size, before it is read.
        BadCase{"HugeFile", "truncate -s 1G big.zs", "", "$HOST big.zs", "larger than the input limit", true},
        BadCase{"EndlessPipeOfComments", "", "", "yes '# a comment' | $HOST -", "larger than the input limit", true},
        BadCase{"HugeUnknownCommand", "head -c 3000000 /dev/zero | tr '\\0' x >> s.zs", "open\n", nullptr,
                "unknown command xxxx", false},
        BadCase{"HugeObjectName", "head -c 3000000 /dev/zero | tr '\\0' x >> s.zs", "open\nclick ", nullptr,
                "no single object named xxxx", false},
        BadCase{"ResourcesWild", "", "resources 99999 -99999 70000\nopen\n", nullptr, "out of range: 0 to 100", false},
        BadCase{"ResourcesAbove100", "", "resources 80 101 80\nopen\n", nullptr, "101 is out of range", false},
        BadCase{"ResourcesNegative", "", "resources 80 80 -1\nopen\n", nullptr, "-1 is out of range", false},
        BadCase{"DriveNegativeBytes", "", "drive C fixed -1\nopen\n", nullptr, "-1 is out of range", false},
        BadCase{"DriveBeyond64Bits", "", "drive C fixed 9223372036854775808\nopen\n", nullptr, "out of range", false},
        BadCase{"DriveBytesNotANumber", "", "drive C fixed 12kB\nopen\n", nullptr, "not a whole number", false},
        BadCase{"ScreenZero", "", "screen 0\nopen\n", nullptr, "out of range: 1 to 32767", false},
        BadCase{"ScreenBeyondX", "", "screen 40000\nopen\n", nullptr, "out of range: 1 to 32767", false},
        BadCase{"PutAbsolute", "", "put @D@/outside.txt \"x\"\n", nullptr, "absolute path", false},
        BadCase{"PutAbsoluteNew", "", "put @D@/new.txt \"x\"\n", nullptr, "absolute path", false},
        BadCase{"PutUp", "", "put ../outside.txt \"x\"\n", nullptr, "\\\"..\\\"", false},
        BadCase{"PutUpFromPriv", "", "put :PRIV:../new.txt \"x\"\n", nullptr, "\\\"..\\\"", false},
        BadCase{"PutThroughALinkedFolder", "ln -s .. priv/up", "put up/new.txt \"x\"\n", nullptr,
                "a link leads outside", false},
        BadCase{"PutOntoALinkToOutside", "ln -s ../outside.txt priv/evil.txt", "put evil.txt \"x\"\n", nullptr,
                "a link leads outside", false},
        BadCase{"PutOntoADanglingLink", "ln -s ../new.txt priv/evil.txt", "put evil.txt \"x\"\n", nullptr,
                "leads nowhere", false},
        BadCase{"PutOntoAFifo", "mkfifo priv/fifo", "put fifo \"x\"\n", nullptr, "put fifo", false},
        // Number dialogs: 16-bit for the item dialog, 32-bit for the Mover.
        BadCase{"ItemNumberBeyond16Bits", "",
                "put Mcrolist.txt \"F5 = Print\\n\"\nopen\nanswer \"32768\"\nrclick RECORDER ctrl\n", nullptr,
                "cannot take 32768", false},
        BadCase{"MoverTopBeyond32Bits", "", "open\nanswer \"2147483648\"\nrclick MOVER\n", nullptr,
                "cannot take 2147483648", false},
        BadCase{"MoverTopNotANumber", "", "open\nanswer \"12x\"\nrclick MOVER\n", nullptr, "cannot take 12x", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct PutCase {
    friend void PrintTo(const PutCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* setup;
    const char* file;     // as the scenario names it
    const char* written;  // the file below priv that holds the text
};

class PutInside : public HostRun, public ::testing::WithParamInterface<PutCase> {};

TEST_P(PutInside, WritesTheFileInTheFolder)
{
    const PutCase& c = GetParam();
    // The scenario holds a backslash and an n, which put must turn into a real line end; no line
    // end is added after b.
    auto r = run(c.setup, std::string("put ") + c.file + " \"a\\nb\"\n", "$HOST s.zs");
    EXPECT_EQ(r.status, 0) << r.out << slurp(dir + "/err");
    EXPECT_EQ(slurp(dir + "/priv/" + c.written), "a\nb");
    EXPECT_EQ(slurp(dir + "/outside.txt"), "keep\n");
}

// Replaced starts with 12 bytes and writes 3, so a file not cut to its new length would fail the
// comparison. The link rows stay below priv and must work.
INSTANTIATE_TEST_SUITE_P(Names, PutInside,
                         ::testing::Values(PutCase{"Plain", "", "Mcrolist.txt", "Mcrolist.txt"},
                                           PutCase{"Private", "", ":PRIV:Zentrova.ini", "Zentrova.ini"},
                                           PutCase{"Replaced", "echo old old old > priv/a.txt", "a.txt", "a.txt"},
                                           PutCase{"InASubfolder", "mkdir priv/sub", "sub/a.txt", "sub/a.txt"},
                                           PutCase{"ThroughALinkInside", "mkdir priv/real && ln -s real priv/alias",
                                                   "alias/a.txt", "real/a.txt"},
                                           PutCase{"OntoALinkInside",
                                                   "touch priv/real.txt && ln -s real.txt priv/alias.txt", "alias.txt",
                                                   "real.txt"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LimitCase {
    friend void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::size_t size, limit;
    bool pipe;
    bool read;
};

class InputLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(InputLimit, TakesUpToTheLimitAndNotOneByteMore)
{
    const LimitCase& c = GetParam();
    const std::string bytes(c.size, '#');
    std::string path = (std::filesystem::temp_directory_path() / "zentlimit.XXXXXX").string();
    int fds[2] = {-1, -1};
    std::thread writer;
    if (c.pipe) {
        std::signal(SIGPIPE, SIG_IGN);  // the writer learns of the reader's stop by EPIPE
        // The assertion comes before the thread starts: a fatal return with a joinable std::thread
        // would end the program through std::terminate.
        ASSERT_EQ(pipe(fds), 0);
        path = "/proc/self/fd/" + std::to_string(fds[0]);
        // Writing needs its own thread, because a pipe holds a limited number of bytes and a large
        // write blocks until someone reads.
        writer = std::thread([&] {
            for (std::size_t done = 0; done < bytes.size();) {
                ssize_t n = write(fds[1], bytes.data() + done, bytes.size() - done);
                if (n <= 0)
                    break;  // the reader stopped at its limit
                done += static_cast<std::size_t>(n);
            }
            // Closing the write end is what gives the reader its end of input when the size is
            // within the limit.
            close(fds[1]);
        });
    } else {
        int fd = mkstemp(path.data());
        ASSERT_GE(fd, 0);
        close(fd);
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string text, error;
    bool ok = sim::readScenario(path, text, error, c.limit);
    if (c.pipe) {
        // Closed before the join: while this read end is open, a writer stuck on a full pipe would
        // wait for ever. With the read ends gone, write fails and the loop ends, as in
        // PipeFarOver, which offers 3000000 bytes against a limit of 200000.
        close(fds[0]);
        writer.join();
    } else {
        std::filesystem::remove(path);
    }
    EXPECT_EQ(ok, c.read) << error;
    // A refused input must leave no partial text behind.
    EXPECT_EQ(text, c.read ? bytes : "");
    if (!c.read) {
        EXPECT_NE(error.find("larger than the input limit"), std::string::npos) << error;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, InputLimit,
                         ::testing::Values(LimitCase{"EmptyFile", 0, 10, false, true},
                                           LimitCase{"FileAtTheLimit", 100000, 100000, false, true},
                                           LimitCase{"FileOneOver", 100001, 100000, false, false},
                                           LimitCase{"PipeAtTheLimit", 200000, 200000, true, true},
                                           LimitCase{"PipeOneOver", 200001, 200000, true, false},
                                           LimitCase{"PipeFarOver", 3000000, 200000, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// SPDX-License-Identifier: MIT
#include "platform/common/AtomicTextFile.h"
#include "tests/common/TempFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::AtomicTextWriter;
using platform::WriteStep;

namespace {

// Exercises reading and atomic replacement of text files on real files, in a temporary folder made
// for each test. A writer puts its pieces in a temporary file beside the target and close()
// renames it over the target, so the tests compare the target before and after close() and list
// the folder to find leftovers. Faults come in through the FileOps handed to the writer, either
// from failingAt() for one WriteStep or from a hand-made write hook. The parameterised suites
// inherit this fixture for its folder and byte-exact helpers.
class TextFileTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running. With an empty dir_, path("a") would
    // give "/a" and the test would touch the root directory.
    void SetUp() override { ASSERT_FALSE(dir_.empty()); }
    // ReadOnlyDirectoryKeepsTheOldFile takes write permission off the folder. Setting it back here
    // also covers a test that returned early, and it happens before folder_ is destroyed; entries
    // cannot be unlinked from a folder without write permission.
    void TearDown() override { ::chmod(dir_.c_str(), 0700); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    static void put(const std::string& file, const std::string& bytes)
    {
        std::ofstream(file, std::ios::binary) << bytes;
    }
    static std::string get(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Sorted, because directory_iterator gives no particular order. Names with a leading dot are
    // listed too, so a leftover temporary file breaks a comparison with the expected names.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    zent_test::TempFolder folder_{"zent-textfile"};
    // Has to stay below folder_: members are initialised in declaration order, and this one calls
    // folder_.path().
    const std::string& dir_ = folder_.path();
};

// ---- reading

struct ReadCase {
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::string content;
    std::vector<std::string> lines;
};

class TextFileReadTest : public TextFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(TextFileReadTest, Lines)
{
    const ReadCase& c = GetParam();
    put(path("f.txt"), c.content);
    auto file = platform::openTextFile(path("f.txt"), host::TextMode::Read);
    ASSERT_NE(file, nullptr);

    std::vector<std::string> got;
    EXPECT_EQ(file->eof(), c.lines.empty());
    std::string line;
    // eof() has to be known ahead of the next read: after "b" in "a\nb\n" it is already true, so
    // the final line break does not produce a third, empty line.
    while (!file->eof()) {
        ASSERT_TRUE(file->readLine(line));
        got.push_back(line);
        ASSERT_LE(got.size(), c.lines.size());
        // eof only once the last line is out
        EXPECT_EQ(file->eof(), got.size() == c.lines.size());
    }
    // One CR directly before LF goes with the line end and other CRs stay: "a\rb\r\r\nc\r" gives
    // "a\rb\r" and then "c\r", whose CR has no LF after it.
    EXPECT_EQ(got, c.lines);
    EXPECT_FALSE(file->readLine(line));
    EXPECT_TRUE(file->close().written());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Endings, TextFileReadTest,
    ::testing::Values(ReadCase{"Lf", "a\nb\n", {"a", "b"}}, ReadCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
                      ReadCase{"NoFinalEnd", "a\nb", {"a", "b"}}, ReadCase{"Empty", "", {}},
                      ReadCase{"BlankLines", "\n\r\n\n", {"", "", ""}},
                      ReadCase{"OnlyCrBeforeLfDropped", "a\rb\r\r\nc\r", {"a\rb\r", "c\r"}},
                      ReadCase{"BytesUnchanged", std::string("\xC3\xA9\0\xFFz\n", 6), {std::string("\xC3\xA9\0\xFFz", 5)}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(TextFileTest, ReadRefusesWhatIsNotARegularFile)
{
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    fs::create_directory(path("sub"));
    EXPECT_EQ(platform::openTextFile(path("missing.txt"), host::TextMode::Read), nullptr);
    EXPECT_EQ(platform::openTextFile(path("sub"), host::TextMode::Read), nullptr);
    // Must not block waiting for a writer.
    EXPECT_EQ(platform::openTextFile(path("fifo"), host::TextMode::Read), nullptr);
}

TEST_F(TextFileTest, ReadsAHugeLine)
{
    const std::string big(10 << 20, 'x');
    put(path("big.txt"), big + "\r\nend");
    auto file = platform::openTextFile(path("big.txt"), host::TextMode::Read);
    ASSERT_NE(file, nullptr);
    std::string line;
    ASSERT_TRUE(file->readLine(line));
    EXPECT_EQ(line.size(), big.size());
    EXPECT_EQ(line, big);
    ASSERT_TRUE(file->readLine(line));
    EXPECT_EQ(line, "end");
    EXPECT_TRUE(file->eof());
}

// ---- writing

TEST_F(TextFileTest, CommitIsByteExactAndLeavesNoTemp)
{
    put(path("out.txt"), "old content that is longer than the new one\n");
    std::string expected;
    auto file = platform::openTextFile(path("out.txt"), host::TextMode::NewWrite);
    ASSERT_NE(file, nullptr);
    // Many pieces, each written as it comes.
    for (int i = 0; i < 20000; ++i) {
        const std::string piece = "line " + std::to_string(i) + (i % 2 ? "\r\n" : "\n") + std::string(1, '\0');
        ASSERT_TRUE(file->write(piece));
        expected += piece;
    }
    EXPECT_EQ(get(path("out.txt")), "old content that is longer than the new one\n") << "replaced before close";
    EXPECT_TRUE(file->close().written());
    EXPECT_EQ(get(path("out.txt")), expected);
    EXPECT_EQ(entries(), std::vector<std::string>{"out.txt"});
    EXPECT_FALSE(file->write("more")) << "written after close";
    EXPECT_TRUE(file->close().written()) << "a second close repeats the first";
}

TEST_F(TextFileTest, TempSitsBesideTargetUnderAHiddenName)
{
    AtomicTextWriter writer(path("notes.txt"));
    ASSERT_TRUE(writer.isOpen());
    const fs::path temp(writer.tempPath());
    // rename() cannot cross file systems, so the temporary file has to be in the target's own
    // directory and not in a general temporary one.
    EXPECT_EQ(temp.parent_path(), fs::path(dir_));
    const std::string name = temp.filename().string();
    EXPECT_EQ(name.rfind(".notes.txt.", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
    EXPECT_TRUE(fs::exists(temp));
}

TEST_F(TextFileTest, ReplacementKeepsTheOldPermissions)
{
    put(path("p.txt"), "old");
    // rename() brings the temporary file's own mode along, so unless 0640 is carried over to it
    // the save would change who may read the file.
    ASSERT_EQ(::chmod(path("p.txt").c_str(), 0640), 0);
    auto file = platform::openTextFile(path("p.txt"), host::TextMode::NewWrite);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->write("new"));
    ASSERT_TRUE(file->close().written());
    struct stat st {};
    ASSERT_EQ(::stat(path("p.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(TextFileTest, SavingThroughASymlinkReplacesItsTarget)
{
    fs::create_directory(path("real"));
    put(path("real/f.txt"), "old");
    // rename() onto a link's name would replace the link itself. The writer therefore has to
    // resolve the link first and rename onto real/f.txt.
    fs::create_symlink(path("real/f.txt"), path("link.txt"));
    auto file = platform::openTextFile(path("link.txt"), host::TextMode::NewWrite);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->write("new"));
    ASSERT_TRUE(file->close().written());
    EXPECT_TRUE(fs::is_symlink(path("link.txt")));
    EXPECT_EQ(get(path("real/f.txt")), "new");

    // Through a chain of relative links too, with the temporary file beside the target.
    fs::create_symlink("real/f.txt", path("first.txt"));
    // A relative link is read from the folder that holds it, not from the working directory:
    // second.txt leads to first.txt, and that one to real/f.txt.
    fs::create_symlink("first.txt", path("second.txt"));
    AtomicTextWriter writer(path("second.txt"));
    ASSERT_TRUE(writer.isOpen()) << writer.error();
    EXPECT_EQ(fs::path(writer.tempPath()).parent_path(), fs::path(path("real")));
    ASSERT_TRUE(writer.write("newer"));
    ASSERT_TRUE(writer.close().written());
    EXPECT_TRUE(fs::is_symlink(path("second.txt")) && fs::is_symlink(path("first.txt")));
    EXPECT_EQ(get(path("real/f.txt")), "newer");
}

// What is at the name before a save, and what a refused save must leave there.
struct Unreplaceable {
    friend void PrintTo(const Unreplaceable& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::function<bool(const std::string& file)> make;  // false: the machine cannot make it
    const char* reason;
};

// Sums up what is at a name for a before-and-after comparison: file type bits and size in decimal,
// plus the target for a link. A FIFO on Linux gives "4096 0". lstat() keeps a link from being
// followed, so dangling links and loops can be described too.
std::string describe(const std::string& file)
{
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0)
        return "<missing>";
    std::string kind = std::to_string(st.st_mode & S_IFMT) + " " + std::to_string(st.st_size);
    if (S_ISLNK(st.st_mode))
        kind += " -> " + fs::read_symlink(file).string();
    return kind;
}

class TextFileRefusal : public TextFileTest, public ::testing::WithParamInterface<Unreplaceable> {};

TEST_P(TextFileRefusal, IsNeitherReadNorReplaced)
{
    const Unreplaceable& c = GetParam();
    const std::string file = path("Zentrova.ini");
    // Some kinds need rights that the test run may lack; mknod() for a device node normally fails
    // with EPERM without root. The case is then skipped, not failed.
    if (!c.make(file))
        GTEST_SKIP() << "cannot make " << c.name << " here: " << std::strerror(errno);
    // Taken after make(), which may put a second entry such as Zentrova.ini.fifo beside the file;
    // that one belongs to the expected listing.
    const std::string before = describe(file);
    const std::vector<std::string> names = entries();

    std::string why;
    EXPECT_EQ(platform::readTextFile(file, why), nullptr);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;

    // The constructor already refuses, yet the object can still be called: write() and close()
    // report failure and error() holds the reason.
    AtomicTextWriter writer(file);
    EXPECT_FALSE(writer.isOpen());
    EXPECT_FALSE(writer.write("new"));
    EXPECT_FALSE(writer.close().written());
    EXPECT_NE(writer.error().find(c.reason), std::string::npos) << writer.error();
    EXPECT_EQ(platform::openTextFile(file, host::TextMode::NewWrite), nullptr);
    EXPECT_EQ(describe(file), before);
    EXPECT_EQ(entries(), names) << "nothing is left beside it";
}

// Each make() puts something that must not be replaced at the given name. Links are followed
// before the kind is judged, so a link to a FIFO or to /dev/null is refused for what it leads to,
// while a dangling link and a loop have reasons of their own.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TextFileRefusal,
    ::testing::Values(
        Unreplaceable{"Fifo", [](const std::string& f) { return ::mkfifo(f.c_str(), 0600) == 0; },
                      "not a regular file"},
        Unreplaceable{"Directory", [](const std::string& f) { return ::mkdir(f.c_str(), 0700) == 0; },
                      "not a regular file"},
        Unreplaceable{"LinkToDevNull", [](const std::string& f) { return ::symlink("/dev/null", f.c_str()) == 0; },
                      "not a regular file"},
        Unreplaceable{"DeviceNode",
                      [](const std::string& f) { return ::mknod(f.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
                      "not a regular file"},
        Unreplaceable{"LinkToAFifo",
                      [](const std::string& f) {
                          return ::mkfifo((f + ".fifo").c_str(), 0600) == 0 &&
                                 ::symlink((f + ".fifo").c_str(), f.c_str()) == 0;
                      },
                      "not a regular file"},
        Unreplaceable{"DanglingLink", [](const std::string& f) { return ::symlink("nowhere.ini", f.c_str()) == 0; },
                      "link to nothing"},
        Unreplaceable{"LinkLoop",
                      [](const std::string& f) {
                          return ::symlink((f + ".b").c_str(), f.c_str()) == 0 &&
                                 ::symlink(f.c_str(), (f + ".b").c_str()) == 0;
                      },
                      "Too many levels of symbolic links"},
        Unreplaceable{"OverTheReadLimit",
                      [](const std::string& f) {
                          // Sparse: takes no room on the disk.
                          const int fd = ::open(f.c_str(), O_WRONLY | O_CREAT, 0600);
                          // One byte over the limit. ftruncate() extends the file without writing
                          // data, and && keeps it from being called with a failed descriptor.
                          const bool ok =
                              fd >= 0 && ::ftruncate(fd, static_cast<off_t>(platform::kMaxTextFileBytes + 1)) == 0;
                          if (fd >= 0)
                              ::close(fd);
                          return ok;
                      },
                      "larger than 256 MB"}),
    [](const ::testing::TestParamInfo<Unreplaceable>& info) { return std::string(info.param.name); });

// ---- one host's files

TEST_F(TextFileTest, AFileThatCouldNotBeReadIsNeverReplacedUntilItIsRead)
{
    platform::TextFiles files("test");
    const std::string file = path("Mcrolist.txt");
    put(file, "F5 = Print\n");
    // The refusal below rests on this mark alone, since the file on disk is readable throughout
    // the test. The text given here is placed between "The file" and ", so it is kept as it is."
    files.markUnreadable(file, "cannot be read (Input/output error)");
    const host::OpenedText refused = files.open(file, host::TextMode::NewWrite);
    EXPECT_EQ(refused.file, nullptr) << "readable now, but the bar never had its content";
    EXPECT_EQ(refused.reason, "The file cannot be read (Input/output error), so it is kept as it is.");
    EXPECT_EQ(get(file), "F5 = Print\n");

    // Once read, the bar has what it would replace.
    const host::OpenedText read = files.open(file, host::TextMode::Read);
    ASSERT_NE(read.file, nullptr);
    EXPECT_EQ(read.reason, "");
    // The successful open for reading has lifted the mark; it took no readLine() or close().
    // read.file is still held while the file is replaced.
    auto out = files.open(file, host::TextMode::NewWrite).file;
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(out->write("F6 = Sort\n"));
    EXPECT_TRUE(out->close().written());
    EXPECT_EQ(get(file), "F6 = Sort\n");
}

TEST_F(TextFileTest, EveryFailureCarriesItsReason)
{
    platform::TextFiles files("test");
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    const host::OpenedText fifo = files.open(path("fifo"), host::TextMode::Read);
    EXPECT_EQ(fifo.file, nullptr);
    EXPECT_EQ(fifo.reason, "The file is not a regular file, so it is kept as it is.");
    EXPECT_EQ(files.open(path("missing"), host::TextMode::Read).reason, "") << "no file is no failure";

    auto out = files.open(path("a.txt"), host::TextMode::NewWrite, platform::failingAt(WriteStep::Rename, ENOSPC)).file;
    ASSERT_NE(out, nullptr);
    const host::FileResult failed = out->close();
    EXPECT_EQ(failed.status, host::FileResult::Status::Failed);
    EXPECT_EQ(failed.reason, std::string("rename: ") + std::strerror(ENOSPC));
    out = files.open(path("a.txt"), host::TextMode::NewWrite).file;
    ASSERT_NE(out, nullptr);
    // Closing without a write is a valid save and creates an empty a.txt, which the read at the
    // end of this test needs.
    const host::FileResult done = out->close();
    EXPECT_EQ(done.status, host::FileResult::Status::Done);
    EXPECT_EQ(done.reason, "");

    // Unlike the FIFO's reason above, this text comes back word for word, with nothing put around
    // it. It bars a.txt although the save just before succeeded.
    files.refuseWrites("Another bar has it.");
    const host::OpenedText refused = files.open(path("a.txt"), host::TextMode::NewWrite);
    EXPECT_EQ(refused.file, nullptr);
    EXPECT_EQ(refused.reason, "Another bar has it.");
    EXPECT_NE(files.open(path("a.txt"), host::TextMode::Read).file, nullptr) << "reading is not refused";
}

TEST_F(TextFileTest, ShortAndInterruptedWritesAreCompleted)
{
    platform::FileOps ops = platform::defaultFileOps();
    int calls = 0;
    // Every third call fails with EINTR and writes nothing; the others take at most 1 + calls % 7
    // bytes: 2 on call 1, 3 on call 2, 5 on call 4. The writer has to go on from the count
    // returned and repeat an interrupted call. calls is captured by reference and declared before
    // the writer, so it outlives it.
    ops.write = [&calls](int fd, const void* data, std::size_t size) -> ssize_t {
        if (++calls % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        return ::write(fd, data, std::min<std::size_t>(size, 1 + calls % 7));
    };
    std::string expected;
    for (int i = 0; i < 300; ++i)
        expected += "row " + std::to_string(i) + "\n";
    AtomicTextWriter writer(path("s.txt"), ops);
    ASSERT_TRUE(writer.write(expected));
    ASSERT_TRUE(writer.close().written()) << writer.error();
    EXPECT_EQ(get(path("s.txt")), expected);
}

struct StepCase {
    friend void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    WriteStep step;
};

class TextFileStepFailure : public TextFileTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(TextFileStepFailure, OldFileSurvivesAndNoTempRemains)
{
    const std::string old = "old line 1\r\nold line 2\n";
    put(path("t.txt"), old);
    auto file = platform::openTextFile(path("t.txt"), host::TextMode::NewWrite, platform::failingAt(GetParam().step));
    if (GetParam().step == WriteStep::OpenTemp) {
        EXPECT_EQ(file, nullptr);
    } else {
        ASSERT_NE(file, nullptr);
        // Each piece is written as it comes, so a failing write shows at once.
        EXPECT_EQ(file->write("new content\n"), GetParam().step != WriteStep::Write);
        EXPECT_FALSE(file->close().written());
        EXPECT_FALSE(file->write("again")) << "a failed stream stays failed";
        EXPECT_FALSE(file->close().written());
    }
    EXPECT_EQ(get(path("t.txt")), old);
    // file is still in scope here, so the temporary file was removed when the save failed and not
    // by the stream's destructor.
    EXPECT_EQ(entries(), std::vector<std::string>{"t.txt"});
}

TEST_P(TextFileStepFailure, NoFileAppearsWhenThereWasNone)
{
    {
        // The inner scope destroys file before the folder is listed, so the check also covers what
        // the destructor leaves.
        auto file =
            platform::openTextFile(path("fresh.txt"), host::TextMode::NewWrite, platform::failingAt(GetParam().step));
        if (file) {
            file->write("x");
            EXPECT_FALSE(file->close().written());
        }
    }
    EXPECT_TRUE(entries().empty());
}

// SyncDir does not fit in this list: it follows the rename, when the new file is already in place,
// so the expectations of both tests would not hold.
INSTANTIATE_TEST_SUITE_P(Steps, TextFileStepFailure,
                         ::testing::Values(StepCase{"OpenTemp", WriteStep::OpenTemp},
                                           StepCase{"Write", WriteStep::Write},
                                           StepCase{"SyncFile", WriteStep::SyncFile},
                                           StepCase{"CloseFile", WriteStep::CloseFile},
                                           StepCase{"Rename", WriteStep::Rename}),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

TEST_F(TextFileTest, WriteFailingMidStreamFailsTheStream)
{
    put(path("m.txt"), "old");
    // The disk fills up once the first piece is in.
    platform::FileOps ops = platform::defaultFileOps();
    std::size_t written = 0;
    // The total is checked before each write, so the call that reaches 1,000 still succeeds and
    // the next one fails. The first piece is exactly 1,000 bytes, which puts the fault in the
    // second write().
    ops.write = [&written](int fd, const void* data, std::size_t size) -> ssize_t {
        if (written >= 1000) {
            errno = ENOSPC;
            return -1;
        }
        const ssize_t n = ::write(fd, data, size);
        written += n > 0 ? static_cast<std::size_t>(n) : 0;
        return n;
    };
    AtomicTextWriter writer(path("m.txt"), ops);
    ASSERT_TRUE(writer.isOpen());
    EXPECT_TRUE(writer.write(std::string(1000, 'x')));
    EXPECT_FALSE(writer.write(std::string(200000, 'y')));
    EXPECT_TRUE(writer.failed());
    EXPECT_EQ(writer.error(), std::string("write: ") + std::strerror(ENOSPC));
    EXPECT_FALSE(writer.write("z"));
    EXPECT_FALSE(writer.close().written());
    EXPECT_EQ(get(path("m.txt")), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"m.txt"});
}

// Past the rename there is nothing to take back: the new file stands, the temp is
// gone, and close() says it is written but not confirmed on disk.
TEST_F(TextFileTest, DirectorySyncFailureIsReportedAfterTheRename)
{
    put(path("d.txt"), "old");
    AtomicTextWriter writer(path("d.txt"), platform::failingAt(WriteStep::SyncDir));
    ASSERT_TRUE(writer.write("new"));
    const host::FileResult result = writer.close();
    EXPECT_EQ(result.status, host::FileResult::Status::Unconfirmed);
    EXPECT_EQ(result.reason, std::string("fsync directory: ") + std::strerror(EIO));
    EXPECT_EQ(writer.close().status, host::FileResult::Status::Unconfirmed) << "a second close repeats the first";
    EXPECT_EQ(get(path("d.txt")), "new");
    EXPECT_EQ(entries(), std::vector<std::string>{"d.txt"});
}

TEST_F(TextFileTest, ReadOnlyDirectoryKeepsTheOldFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only directories";
    put(path("r.txt"), "old");
    // 0500 still lets the folder be listed and entered, but no entry can be added or renamed, so
    // the save cannot get through. The write permission of r.txt itself plays no part in this.
    ASSERT_EQ(::chmod(dir_.c_str(), 0500), 0);
    auto file = platform::openTextFile(path("r.txt"), host::TextMode::NewWrite);
    if (file) {
        file->write("new");
        EXPECT_FALSE(file->close().written());
    }
    ::chmod(dir_.c_str(), 0700);
    EXPECT_EQ(get(path("r.txt")), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"r.txt"});
}

TEST_F(TextFileTest, DestroyingWithoutCloseDiscards)
{
    put(path("u.txt"), "old");
    std::string temp;
    {
        AtomicTextWriter writer(path("u.txt"));
        ASSERT_TRUE(writer.write(std::string(100000, 'n')));
        temp = writer.tempPath();
        // Shows that the temporary file was there, so its absence below is the destructor's work.
        // Dropping the object counts as giving up; close() is what makes a save.
        EXPECT_TRUE(fs::exists(temp));
    }
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(get(path("u.txt")), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"u.txt"});
}

}  // namespace

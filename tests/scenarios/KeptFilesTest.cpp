// SPDX-License-Identifier: MIT
// A settings file that is there but cannot be read, or is not a regular file, is
// kept as it is: the bar starts on defaults and every save of it is refused with the
// reason in the Error box. A link to a regular file is saved through, and a second
// bar on the same private folder says so and saves nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>

#include "platform/common/AtomicTextFile.h"
#include "tests/scenarios/ScenarioFixture.h"

namespace zent_test {
namespace {

// The fixed start of the Error box text. The reason for the refusal follows the blank line, so the
// tests can check the two parts separately.
constexpr const char* couldNotWrite = "Could not write to :PRIV:Zentrova.ini.\nYour changes have not been saved.\n\n";
// Gives key 16 the message "changed" and closes the bar, which makes it try to save. The answer is
// queued before the click that asks for it.
constexpr const char* change = "answer \"changed\"\nrclick ZENTRKEY16 shift\nclose\n";

// What is at a name: its kind, size and link target, for "left as it was".
std::string describe(const std::string& file)
{
    struct stat st {};
    // lstat looks at the link itself. With stat, a dangling link would count as missing, and a
    // link replaced by a copy of its target could look unchanged.
    if (::lstat(file.c_str(), &st) != 0)
        return "<missing>";
    // st_mode holds the file type as well as the permissions, so a device or link turned into a
    // regular file gives a different string.
    std::string kind = std::to_string(st.st_mode) + " " + std::to_string(st.st_size);
    if (S_ISLNK(st.st_mode))
        kind += " -> " + std::filesystem::read_symlink(file).string();
    return kind;
}

struct Kept {
    const char* name;
    // A failed call leaves its cause in errno, which the skip message prints.
    std::function<bool(const std::string& file)> make;  // false: cannot be made here
    const char* reason;
    std::string before = "";  // scenario lines before open
    // Without this, GoogleTest would print the parameter as raw bytes in its messages.
    friend void PrintTo(const Kept& k, std::ostream* os) { *os << k.name; }
};

class KeptSettings : public ScenarioTest, public ::testing::WithParamInterface<Kept> {};

TEST_P(KeptSettings, StartsOnDefaultsAndRefusesEverySaveWithTheReason)
{
    const Kept& c = GetParam();
    const std::string file = priv + "/Zentrova.ini";
    // Some of these files need rights the test run may lack, such as mknod for a device node. That
    // is a skip, not a failure of the bar.
    if (!c.make(file))
        GTEST_SKIP() << "cannot make " << c.name << " here: " << std::strerror(errno);
    put("Mcrolist.txt", "F5 = Print\n");
    // Taken before the bar starts, so it covers both the start-up and the refused save.
    const std::string before = describe(file);

    Transcript t = run(c.before + "open\ninspect BARPAGE cmdcode\n" + change);
    ASSERT_EQ(t.status, 0) << t.text();
    // All sixteen keys read "N", the default. In CannotBeRead the file sets key 3 to "E", so this
    // also shows that nothing of it was used.
    EXPECT_EQ(t.inspected(), Json(std::vector<std::string>(16, "N")));
    const auto boxes = t.of("box");
    // One box comes from the start-up and one from the refused save.
    ASSERT_EQ(boxes.size(), 2u) << t.text();
    EXPECT_EQ(boxes[0]["title"], "Initialization Error(s)") << "the file is there, so it is not missing";
    EXPECT_TRUE(inOrder(
        t, {{{"ev", "write"}, {"file", ":PRIV:Zentrova.ini"}, {"ok", false}}, {{"ev", "box"}, {"title", "Error"}}}))
        << t.text();
    const std::string text = boxes[1]["text"];
    // Searching backwards from position 0 can match only at the very start, so this is a "starts
    // with" test.
    EXPECT_EQ(text.rfind(couldNotWrite, 0), 0u) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_NE(text.find("kept as it is"), std::string::npos) << text;
    EXPECT_EQ(describe(file), before) << "the file was replaced";
}

bool sparse(const std::string& file, std::uint64_t size)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0600);
    // ftruncate sets the length without writing data, so a file just over the limit is made
    // quickly and takes hardly any disk space.
    const bool ok = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// Each reason must appear in the Error box. OverTheReadLimit is one byte above the limit, the
// smallest size that has to be refused.
INSTANTIATE_TEST_SUITE_P(
    Files, KeptSettings,
    ::testing::Values(
        Kept{"CannotBeRead",
             [](const std::string& f) {
                 // The content is a good settings file. It is the fail-read line that makes
                 // reading it fail.
                 std::ofstream(f) << settingsFile({{3, "ZENTRKEY3|E|notepad|||"}});
                 return true;
             },
             "Input/output error", "fail-read :PRIV:Zentrova.ini\n"},
        Kept{"LinkToDevNull", [](const std::string& f) { return ::symlink("/dev/null", f.c_str()) == 0; },
             "not a regular file"},
        Kept{"DeviceNode", [](const std::string& f) { return ::mknod(f.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
             "not a regular file"},
        Kept{"DanglingLink", [](const std::string& f) { return ::symlink("gone.ini", f.c_str()) == 0; },
             "link to nothing"},
        Kept{"LinkLoop",
             [](const std::string& f) {
                 // Two links that point at each other, so following either one never reaches a
                 // file.
                 return ::symlink((f + ".b").c_str(), f.c_str()) == 0 && ::symlink(f.c_str(), (f + ".b").c_str()) == 0;
             },
             "Too many levels of symbolic links"},
        Kept{"OverTheReadLimit", [](const std::string& f) { return sparse(f, platform::kMaxTextFileBytes + 1); },
             "larger than 256 MB"}),
    [](const ::testing::TestParamInfo<Kept>& info) { return std::string(info.param.name); });

TEST_F(ScenarioTest, ALinkToASettingsFileIsSavedThroughAndStaysALink)
{
    std::filesystem::create_directory(priv + "/real");
    put("real/Zentrova.ini", settingsFile());
    put("Mcrolist.txt", "F5 = Print\n");
    // The target is relative, so it is resolved from the private folder that holds the link.
    std::filesystem::create_symlink("real/Zentrova.ini", priv + "/Zentrova.ini");

    Transcript t = run(std::string("open\n") + change);
    ASSERT_EQ(t.status, 0) << t.text();
    EXPECT_TRUE(t.of("box").empty()) << t.text();
    EXPECT_TRUE(inOrder(t, {{{"ev", "write"}, {"file", ":PRIV:Zentrova.ini"}, {"ok", true}}})) << t.text();
    // Saving by renaming a new file over this name would replace the link with a regular file and
    // leave the real one out of date.
    EXPECT_TRUE(std::filesystem::is_symlink(priv + "/Zentrova.ini"));
    EXPECT_NE(read("real/Zentrova.ini").find("ZENTRKEY16|N|||changed|"), std::string::npos);
}

TEST_F(ScenarioTest, ASecondBarOnTheFolderSaysSoAndSavesNothing)
{
    // Kept to compare with the file after the second bar has closed.
    const std::string old = settingsFile();
    put("Zentrova.ini", old);
    put("Mcrolist.txt", "F5 = Print\n");
    // This bar stays open between its run calls, so it still holds the folder while the second bar
    // starts, tries to save and closes.
    LiveBar first(priv);
    ASSERT_EQ(first.run("open\n"), 0);

    Transcript second = run(std::string("open\n") + change);
    ASSERT_EQ(second.status, 0) << second.text();
    ASSERT_FALSE(second.lines.empty());
    // Compared whole and at index 0, unlike the inOrder checks, so the notice must be the very
    // first event.
    EXPECT_EQ(second.lines[0], (Json{{"ev", "box"},
                                     {"kind", "info"},
                                     {"title", "Zentrova"},
                                     {"text",
                                      "Another Zentrova bar has this private folder open.\n"
                                      "Changes made here will not be saved."}}))
        << "the box comes before the form opens\n"
        << second.text();
    EXPECT_TRUE(inOrder(
        second, {{{"ev", "write"}, {"file", ":PRIV:Zentrova.ini"}, {"ok", false}},
                 {{"ev", "box"},
                  {"title", "Error"},
                  {"text", std::string(couldNotWrite) + "Another Zentrova bar has this private folder open."}}}))
        << second.text();
    EXPECT_EQ(read("Zentrova.ini"), old);

    // The first bar saves as ever, and once it is closed the folder is free again.
    ASSERT_EQ(first.run("answer \"first\"\nrclick ZENTRKEY1 shift\nclose\n"), 0);
    EXPECT_TRUE(inOrder(first.transcript(), {{{"ev", "write"}, {"file", ":PRIV:Zentrova.ini"}, {"ok", true}}}));
    // A third bar on the same folder: no notice and no Error box may appear now.
    Transcript after = run(std::string("open\n") + change);
    EXPECT_TRUE(after.of("box").empty()) << after.text();
    EXPECT_TRUE(inOrder(after, {{{"ev", "write"}, {"file", ":PRIV:Zentrova.ini"}, {"ok", true}}})) << after.text();
    // The first bar's message outlives the third bar's save, so the third bar read the file as the
    // first one left it. The separator after ZENTRKEY1 keeps ZENTRKEY16 from matching.
    EXPECT_NE(read("Zentrova.ini").find("ZENTRKEY1|N|||first|"), std::string::npos);
}

}  // namespace
}  // namespace zent_test

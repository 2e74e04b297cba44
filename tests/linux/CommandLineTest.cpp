// SPDX-License-Identifier: MIT
// Splitting a command line into words, and starting a program detached.
#include "platform/linux/CommandLine.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "TempDir.h"

namespace {

using platform::linux_host::splitCommandLine;
using platform::linux_host::startProgram;
using Words = std::vector<std::string>;

struct SplitCase {
    friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::string line;
    Words words;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

// Quotes end at their closing mark, not at a blank, so touching parts join: in 'x\"$y\'c the
// backslash before the second single quote is literal, the quote closes there, and the bare c is
// appended, giving x\"$y\c.
TEST_P(SplitTest, Words)
{
    std::string why;
    const auto words = splitCommandLine(GetParam().line, &why);
    // Stops here on failure, because the next line dereferences the result. A blank line must pass
    // this check too: it gives a result holding no words, which differs from no result.
    ASSERT_TRUE(words) << why;
    EXPECT_EQ(*words, GetParam().words);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    CommandLine, SplitTest,
    ::testing::Values(
        SplitCase{"Empty", "", {}},
        SplitCase{"AllBlank", " \t  \n ", {}},
        SplitCase{"PlainWords", "notepad.sh -l /tmp/a.txt", {"notepad.sh", "-l", "/tmp/a.txt"}},
        SplitCase{"SeveralBlanks", "  a \t  b\t\tc  ", {"a", "b", "c"}},
        SplitCase{"NewlineSeparates", "a\nb", {"a", "b"}},
        SplitCase{"SingleQuotesKeepAll", R"('a  b' 'x\"$y\'c)", {"a  b", R"(x\"$y\c)"}},
        SplitCase{"BackslashInSingleQuotesIsLiteral", R"('x\')", {"x\\"}},
        SplitCase{"DoubleQuotesKeepBlanks", R"("a  b" c)", {"a  b", "c"}},
        SplitCase{"DoubleQuoteEscapes", R"("q\"q" "b\\s" "\$HOME" "\`x\`")",
                  {"q\"q", "b\\s", "$HOME", "`x`"}},
        SplitCase{"DoubleQuoteOtherBackslashKept", R"("a\nb\'c")", {R"(a\nb\'c)"}},
        SplitCase{"QuotesInsideOtherQuotes", R"("it's" '"x"')", {"it's", "\"x\""}},
        SplitCase{"BackslashOutsideQuotes", R"(a\ b \'c \\ \")", {"a b", "'c", "\\", "\""}},
        SplitCase{"BackslashNewlineJoins", "ab\\\ncd \"ef\\\ngh\"", {"abcd", "efgh"}},
        SplitCase{"AdjacentPartsMakeOneWord", R"(a'b'"c"d\ e)", {"abcd e"}},
        SplitCase{"EmptyQuotesAreWords", R"('' "" x)", {"", "", "x"}},
        SplitCase{"SemicolonIsLiteral", "a;b", {"a;b"}},
        SplitCase{"OperatorsAreLiteral", "x && rm -rf ~ | y ; z &",
                  {"x", "&&", "rm", "-rf", "~", "|", "y", ";", "z", "&"}},
        SplitCase{"NoExpansion", "echo $(x) `y` $HOME *.txt ${a}",
                  {"echo", "$(x)", "`y`", "$HOME", "*.txt", "${a}"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(CommandLine, UnfinishedLinesAreErrorsWithAReason)
{
    // Columns count from 1 and name the quote left open, not the end of the line. In 'a\'b' the
    // quote at column 4 closes the first one, since a backslash means nothing inside single
    // quotes; b follows, and the quote at column 6 opens a part that never ends.
    const struct {
        std::string line;
        std::string reasonHas;
    } cases[] = {
        {"'abc", "single quote at column 1"}, {"x \"abc", "double quote at column 3"},
        {R"("abc\")", "double quote"},        {"'a'\"", "double quote at column 4"},
        {R"(abc\)", "lone backslash"},        {R"('a\'b')", "single quote at column 6"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that a reason left by one line cannot satisfy the search for
        // the next.
        std::string why;
        EXPECT_FALSE(splitCommandLine(c.line, &why)) << c.line;
        EXPECT_NE(why.find(c.reasonHas), std::string::npos) << c.line << ": " << why;
        // The reason is optional: the same line must fail in the same way when the caller passes
        // no string for it.
        EXPECT_FALSE(splitCommandLine(c.line)) << "without a reason: " << c.line;
    }
}

// A detached program cannot be waited for, so these tests learn what it did from a file it leaves
// in the test's directory.
class StartProgramTest : public TempDirTest {
protected:
    // The file's content once it has appeared (the program writes it in one rename),
    // or "" when it has not appeared within a few seconds.
    std::string awaitFile(const std::string& file) const
    {
        // 500 tries with 10 ms between them, about 5 seconds in all. A successful open is enough
        // to read everything, because the file gets its final name only after it is complete.
        for (int i = 0; i < 500; ++i) {
            std::ifstream in(file);
            if (in) {
                std::ostringstream all;
                all << in.rdbuf();
                return all.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }
};

TEST_F(StartProgramTest, StartsDetachedAndReportsThePid)
{
    const std::string out = path("out");
    // $$ is the program's own pid; the stat fields 5 and 6 are its group and session.
    const std::string script = "{ echo $$; readlink /proc/$$/fd/0; cut -d' ' -f5,6 /proc/$$/stat; } > '" + out +
                               ".tmp' && mv '" + out + ".tmp' '" + out + "'";
    std::string why;
    pid_t pid = 0, madeSession = 0;
    ASSERT_TRUE(startProgram({"/bin/sh", "-c", script}, &why, &pid, {}, &madeSession)) << why;
    EXPECT_GT(pid, 0);

    std::istringstream lines(awaitFile(out));
    pid_t reported = 0;
    std::string stdinTarget;
    pid_t group = 0, session = 0;
    ASSERT_TRUE(lines >> reported >> stdinTarget >> group >> session) << "the program wrote nothing";
    EXPECT_EQ(reported, pid);
    EXPECT_EQ(stdinTarget, "/dev/null");
    EXPECT_NE(session, ::getsid(0));
    EXPECT_EQ(session, madeSession);
    EXPECT_NE(group, ::getpgrp());

    // Neither the program nor the process between is left for this process to reap.
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// What the host hands a program (its startup id) comes on top of the host's own
// environment, replacing a variable of the same name.
TEST_F(StartProgramTest, GivesTheProgramItsOwnVariablesOnTopOfTheHosts)
{
    const std::string out = path("env");
    ::setenv("ZENT_KEPT", "kept", 1);
    ::setenv("ZENT_REPLACED", "old", 1);
    const std::string script =
        "echo \"$ZENT_KEPT $ZENT_REPLACED $ZENT_NEW\" > '" + out + ".tmp' && mv '" + out + ".tmp' '" + out + "'";
    std::string why;
    ASSERT_TRUE(startProgram({"/bin/sh", "-c", script}, &why, nullptr, {"ZENT_REPLACED=new", "ZENT_NEW=added"})) << why;
    EXPECT_EQ(awaitFile(out), "kept new added\n");
    ::unsetenv("ZENT_KEPT");
    ::unsetenv("ZENT_REPLACED");
}

TEST_F(StartProgramTest, SearchesPathSkippingFilesThatMayNotBeExecuted)
{
    const std::string out = path("found");
    // This folder comes first in PATH, and the file lacks every execute bit, so the search has to
    // go on to b even when the test runs as root.
    put("a/zent-probe", "#!/bin/sh\nexit 0\n", 0644);
    put("b/zent-probe", "#!/bin/sh\necho \"$1\" > '" + out + ".tmp' && mv '" + out + ".tmp' '" + out + "'\n", 0755);
    const char* old = std::getenv("PATH");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    const std::string saved = old ? old : "";
    ::setenv("PATH", (path("a") + ":" + path("b") + ":" + saved).c_str(), 1);
    std::string why;
    // Both starts run before PATH is put back, and the assertions wait until after, so a failure
    // cannot leave the changed PATH to later tests. The second start finds nothing in a or b and
    // must reach the saved entries.
    const bool started = startProgram({"zent-probe", "a b"}, &why);
    const bool startedTrue = startProgram({"true"}, &why);
    ::setenv("PATH", saved.c_str(), 1);

    ASSERT_TRUE(started) << why;
    // The blank shows that "a b" arrived as a single argument; the newline is echo's.
    EXPECT_EQ(awaitFile(out), "a b\n");
    EXPECT_TRUE(startedTrue) << why;
}

TEST_F(StartProgramTest, FailsForWhatCannotRun)
{
    const std::string plain = put("plain.sh", "#!/bin/sh\nexit 0\n", 0644);
    const struct {
        const char* what;
        std::vector<std::string> argv;
    } cases[] = {
        {"empty argv", {}},
        {"empty name", {""}},
        {"missing on PATH", {"zent-no-such-program-here"}},
        {"missing path", {path("missing")}},
        {"directory", {dir_}},
        {"not executable", {plain}},
        {"not executable on PATH", {"plain.sh"}},
    };
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    ::setenv("PATH", dir_.c_str(), 1);
    for (const auto& c : cases) {
        std::string why;
        // A value no start could return, to show that a failed start leaves the caller's pid
        // untouched.
        pid_t pid = -7;
        EXPECT_FALSE(startProgram(c.argv, &why, &pid)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_EQ(pid, -7) << c.what;
    }
    ::setenv("PATH", saved.c_str(), 1);
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a failed start left a child behind";
}

}  // namespace

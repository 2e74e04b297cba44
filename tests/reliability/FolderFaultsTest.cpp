// SPDX-License-Identifier: MIT
// Real hosts whose private folder fails them under a preloaded library: the folder's
// sync after the rename, and the folder's open for its lock. Each host says what is
// true: a file in place is saved, and a bar that cannot know it is alone saves nothing.
#include <cstring>

#include "tests/common/Watching.h"
#include "tests/scenarios/ScenarioFixture.h"

namespace zent_test {
namespace {

struct Host {
    std::string name;
    std::string program;       // with its environment
    std::string scenarioFlag;  // what comes before the scenario file
    friend void PrintTo(const Host& h, std::ostream* os) { *os << h.name; }
};

class FolderFaults : public ScenarioTest, public ::testing::WithParamInterface<Host> {
protected:
    // Plays a change of the bar and its close with `faults` in the environment.
    Transcript play(const std::string& faults)
    {
        const std::string scenario = priv + ".zs";
        std::ofstream(scenario) << "open\nanswer \"changed\"\nrclick ZENTRKEY16 shift\nclose\n";
        // A sanitized host would refuse a library loaded before its runtime.
        const ProgramRun r =
            runProgram("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" " + faults +
                       " LD_PRELOAD=" + ZENT_FOLDER_FAULTS + " " + GetParam().program + " --priv '" + priv + "' " +
                       GetParam().scenarioFlag + " '" + scenario + "' 2>'" + priv + ".err'");
        std::filesystem::remove(scenario);
        stderrText = slurp(priv + ".err");
        std::filesystem::remove(priv + ".err");
        Transcript t;
        t.status = r.status;
        std::stringstream out(r.out);
        for (std::string line; std::getline(out, line);)
            t.lines.push_back(Json::parse(line));
        return t;
    }
    static std::string slurp(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    const std::string old = settingsFile({{16, "ZENTRKEY16|M|keep me||old|"}});
    std::string stderrText;
};

TEST_P(FolderFaults, AFolderSyncThatFailsAfterTheRenameIsSavedAndSaidUnconfirmed)
{
    put("Zentrova.ini", old);
    const Transcript t = play("ZENT_FAIL_DIR_SYNC=1");
    EXPECT_EQ(t.status, 0) << stderrText;
    const std::string ini = ":PRIV:Zentrova.ini";
    EXPECT_TRUE(inOrder(t, {{{"ev", "write"}, {"file", ini}, {"ok", true}},
                            {{"ev", "box"},
                             {"title", "Error"},
                             {"text", "Your changes to " + ini +
                                          " have been saved,\nbut the disk has not yet confirmed that they are on "
                                          "it.\n\nfsync directory: " +
                                          std::strerror(EIO)}}}));
    EXPECT_NE(read("Zentrova.ini").find("ZENTRKEY16|M|keep me||changed|"), std::string::npos);
}

TEST_P(FolderFaults, AFolderThatCannotBeOpenedForItsLockIsNotWritten)
{
    put("Zentrova.ini", old);
    // The first open is the check of the folder's owner and mode; the lock's comes next.
    const Transcript t = play("ZENT_FAIL_DIR_OPEN='" + priv + "' ZENT_FAIL_DIR_OPEN_SKIP=1");
    const std::string why = std::string("The private folder cannot be locked (") + std::strerror(EIO) +
                            "), so another bar on it would not know of this one.";
    EXPECT_TRUE(
        inOrder(t, {{{"ev", "box"}, {"title", "Zentrova"}, {"text", why + "\nChanges made here will not be saved."}},
                    {{"ev", "write"}, {"file", ":PRIV:Zentrova.ini"}, {"ok", false}},
                    {{"ev", "box"},
                     {"title", "Error"},
                     {"text", "Could not write to :PRIV:Zentrova.ini.\nYour changes have not been saved.\n\n" + why}}}))
        << stderrText;
    EXPECT_EQ(read("Zentrova.ini"), old);
}

INSTANTIATE_TEST_SUITE_P(Hosts, FolderFaults,
                         ::testing::Values(Host{"zentsim", std::string(ZENT_BIN_DIR) + "/zentsim", ""},
                                           Host{"zenthost",
                                                std::string("QT_QPA_PLATFORM=offscreen ") + ZENT_BIN_DIR + "/zenthost",
                                                "--scenario"}),
                         [](const ::testing::TestParamInfo<Host>& info) { return info.param.name; });

}  // namespace
}  // namespace zent_test

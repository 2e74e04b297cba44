// SPDX-License-Identifier: MIT
// The scripted host and the desktop host give the same transcript for the same scenario.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/common/TempFolder.h"
#include "tests/common/Watching.h"

namespace {

// Plays one scenario on the named host program, in a new folder filled from the seed, and returns
// its status and output with the folder's path masked, so that two runs compare as plain text. The
// tests play a scenario on zentsim, then on zenthost; zentsim must succeed and zenthost must match
// it.
zent_test::ProgramRun play(const std::string& program, const std::filesystem::path& scenario,
                           const std::filesystem::path& seed)
{
    const zent_test::TempFolder folder("zentboth");
    const std::string& priv = folder.path();
    EXPECT_FALSE(priv.empty());
    if (std::filesystem::is_directory(seed))
        std::filesystem::copy(seed, priv, std::filesystem::copy_options::recursive);
    // Only zenthost takes --scenario before the path. Standard error is dropped and so takes no
    // part in the comparison.
    auto r = zent_test::runProgram(std::string(ZENT_BIN_DIR) + "/" + program + " --priv " + priv + " " +
                                   (program == "zenthost" ? "--scenario " : "") + scenario.string() + " 2>/dev/null");
    // Each run has a private directory of its own.
    r.out = std::regex_replace(r.out, std::regex(priv), "PRIV");
    return r;
}

TEST(BothHosts, GiveTheSameTranscriptForEveryExample)
{
    if (!std::filesystem::exists(std::string(ZENT_BIN_DIR) + "/zenthost"))
        GTEST_SKIP() << "the desktop host is not built";
    std::filesystem::path examples = std::string(ZENT_SOURCE_DIR) + "/examples";
    // Without this count, a folder holding no .zs file would pass with nothing compared.
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(examples)) {
        if (entry.path().extension() != ".zs")
            continue;
        // The starting files lie in a folder named like the scenario without its extension: a.zs
        // starts from examples/a, if that is a folder.
        auto seed = examples / entry.path().stem();
        auto sim = play("zentsim", entry.path(), seed);
        auto desk = play("zenthost", entry.path(), seed);
        EXPECT_EQ(sim.status, 0) << entry.path() << "\n" << sim.out;
        EXPECT_EQ(desk.status, sim.status) << entry.path();
        EXPECT_EQ(desk.out, sim.out) << entry.path();
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

// A click on what lies on an option reaches the option on both hosts: it is chosen.
TEST(BothHosts, ChooseAnOptionByAClickOnItsLabel)
{
    if (!std::filesystem::exists(std::string(ZENT_BIN_DIR) + "/zenthost"))
        GTEST_SKIP() << "the desktop host is not built";
    const zent_test::TempFolder folder("zentlabel");
    const std::string& dir = folder.path();
    ASSERT_FALSE(dir.empty());
    const auto scenario = std::filesystem::path(dir) / "label.zs";
    // The stream is a temporary that closes when the statement ends, so the file is complete
    // before either host reads it.
    std::ofstream(scenario) << "open\nrclick ZENTRKEY5 ctrl\nclick SEND.TXT\ninspect CMDOPTS value\n"
                               "inspect SEND.TXT Color\n";
    const auto seed = std::filesystem::path(ZENT_SOURCE_DIR) / "examples" / "configured";
    auto sim = play("zentsim", scenario, seed);
    auto desk = play("zenthost", scenario, seed);
    EXPECT_EQ(sim.status, 0) << sim.out;
    // Equal transcripts would also come from two hosts that both ignored the click, so the chosen
    // value is checked by itself.
    EXPECT_NE(sim.out.find(R"("value":"+ SENDKEYS..")"), std::string::npos) << sim.out;
    EXPECT_EQ(desk.out, sim.out);
}

}  // namespace

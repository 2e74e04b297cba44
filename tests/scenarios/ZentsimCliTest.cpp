// zentsim as a command: its exit statuses, standard input, and the examples.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "RunProgram.h"

namespace {

zent_test::ProgramRun zentsim(const std::string& args, const std::string& input = "")
{
    std::string dir = (std::filesystem::temp_directory_path() / "zentcli.XXXXXX").string();
    EXPECT_NE(mkdtemp(dir.data()), nullptr);
    std::ofstream(dir + "/in.zs") << input;
    auto r = zent_test::runProgram(std::string(ZENT_BIN_DIR) + "/zentsim " + args + " < " + dir + "/in.zs");
    std::filesystem::remove_all(dir);
    return r;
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
        {"unterminated text", "answer \"abc\n", 2, "unterminated"},
    };
    for (const auto& c : cases) {
        auto r = zentsim("-", c.scenario);
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out;
        EXPECT_NE(r.out.find(c.shows), std::string::npos) << c.name << "\n" << r.out;
    }
}

TEST(Zentsim, ExamplesRunThroughInTheirOwnPrivateDirectory)
{
    std::string examples = std::string(ZENT_SOURCE_DIR) + "/examples";
    int ran = 0;
    for (const auto& entry : std::filesystem::directory_iterator(examples)) {
        if (entry.path().extension() != ".zs")
            continue;
        std::string priv = (std::filesystem::temp_directory_path() / "zentex.XXXXXX").string();
        ASSERT_NE(mkdtemp(priv.data()), nullptr);
        auto seed = examples + "/" + entry.path().stem().string();
        if (std::filesystem::is_directory(seed))
            std::filesystem::copy(seed, priv, std::filesystem::copy_options::recursive);
        auto r = zentsim("--priv " + priv + " " + entry.path().string());
        EXPECT_EQ(r.status, 0) << entry.path() << "\n" << r.out;
        std::filesystem::remove_all(priv);
        ++ran;
    }
    EXPECT_GT(ran, 0);
}

}  // namespace

// SPDX-License-Identifier: MIT
// A plug-in built for another interface version than the host's is refused before its
// entry is called (the test plug-ins' entries abort), with the file and both versions named.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "host/Document.h"
#include "platform/common/PluginLoader.h"
#include "tests/common/TempFolder.h"

namespace {

const std::string takes = ", and this host takes version " + std::to_string(host::pluginInterfaceVersion) +
                          ": rebuild the plug-in for this host";

struct LoadCase {
    friend void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* dir;
    const char* plugin;
    bool form;            // else a script
    std::string refusal;  // the whole message after the file's path; empty when it loads
};

class PluginLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(PluginLoad, TakesOnlyAPluginOfTheHostsInterfaceVersion)
{
    const LoadCase& c = GetParam();
    std::string error;
    const bool loaded = c.form ? platform::loadForm(c.dir, c.plugin, error) != nullptr
                               : platform::loadScript(c.dir, c.plugin, error) != nullptr;
    if (c.refusal.empty()) {
        EXPECT_TRUE(loaded) << error;
        EXPECT_EQ(error, "");
        return;
    }
    EXPECT_FALSE(loaded);
    EXPECT_EQ(error, std::string(c.dir) + "/lib" + c.plugin + ".so" + c.refusal);
}

const std::string newer =
    " is built for plug-in interface version " + std::to_string(host::pluginInterfaceVersion + 1) + takes;
const std::string unversioned = " carries no plug-in interface version (zentInterfaceVersion)" + takes;

INSTANTIATE_TEST_SUITE_P(
    Plugins, PluginLoad,
    ::testing::Values(LoadCase{"TheHostsOwnScript", ZENT_PLUGIN_DIR, "zentlist", false, ""},
                      LoadCase{"AScriptAsAForm", ZENT_PLUGIN_DIR, "zentlist", true,
                               " is not a plug-in of this kind (no zentCreateForm)"},
                      LoadCase{"AFormOfAnotherVersion", ZENT_STALE_PLUGIN_DIR, "zentstale", true, newer},
                      LoadCase{"AScriptOfAnotherVersion", ZENT_STALE_PLUGIN_DIR, "zentstale", false, newer},
                      LoadCase{"AFormWithoutAVersion", ZENT_STALE_PLUGIN_DIR, "zentunversioned", true, unversioned},
                      LoadCase{"AScriptWithoutAVersion", ZENT_STALE_PLUGIN_DIR, "zentunversioned", false, unversioned}),
    [](const auto& info) { return std::string(info.param.name); });

// A refused library is not kept: the plug-in rebuilt at the same path loads in the same process.
TEST(PluginReload, ARebuiltPluginLoadsAfterItsStaleBuildWasRefused)
{
    const zent_test::TempFolder folder("zent-plugins");
    ASSERT_FALSE(folder.path().empty());
    const std::filesystem::path dir = folder.path();
    const std::filesystem::path plugin = dir / "libmine.so";
    std::filesystem::copy_file(std::string(ZENT_STALE_PLUGIN_DIR) + "/libzentunversioned.so", plugin);
    std::string error;
    EXPECT_EQ(platform::loadScript(dir.string(), "mine", error), nullptr);
    EXPECT_NE(error.find("carries no plug-in interface version"), std::string::npos) << error;

    std::filesystem::remove(plugin);
    std::filesystem::copy_file(std::string(ZENT_PLUGIN_DIR) + "/libzentlist.so", plugin);
    error.clear();
    EXPECT_NE(platform::loadScript(dir.string(), "mine", error), nullptr) << error;
}

}  // namespace

// zentsim [--priv DIR] SCENARIO: runs a scenario ("-" reads standard input) against
// the bar and writes the transcript to standard output.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "platform/common/PluginLoader.h"
#include "platform/linux/PrivateDir.h"
#include "platform/sim/ScenarioInput.h"
#include "platform/sim/SimHost.h"

namespace {

int usage()
{
    std::cerr << "usage: zentsim [--priv DIR] SCENARIO   (SCENARIO - reads standard input)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string priv, scenario;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--priv" && i + 1 < argc)
            priv = argv[++i];
        else if (scenario.empty() && (arg == "-" || arg.rfind("--", 0) != 0))
            scenario = arg;
        else
            return usage();
    }
    if (scenario.empty())
        return usage();

    auto text = sim::loadScenario(scenario, "zentsim", std::cout);
    if (!text)
        return 2;

    bool temporary = priv.empty();
    if (temporary) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zentsim.XXXXXX").string();
        if (!mkdtemp(tmpl.data())) {
            std::cerr << "zentsim: cannot make a private directory in " << tmpl << ": " << std::strerror(errno) << "\n";
            return 2;
        }
        priv = tmpl;
    }
    // Nothing is read from a folder that another user could have written.
    const auto trust = platform::linux_host::checkPrivateFolder(priv);
    if (!trust) {
        std::cerr << "zentsim: " << platform::linux_host::privateFolderRefusal(trust) << "\n";
        if (temporary)
            std::filesystem::remove_all(priv);
        return 2;
    }
    priv = trust.path;

    sim::SimConfig config{priv, platform::pluginDirectory()};
    int status = sim::runScenario(*text, config, std::cout);
    if (temporary) {
        std::error_code ec;
        std::filesystem::remove_all(priv, ec);
    }
    return status;
}

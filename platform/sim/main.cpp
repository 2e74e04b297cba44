// zentsim [--priv DIR] SCENARIO: runs a scenario ("-" reads standard input) against
// the bar and writes the transcript to standard output.
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "platform/common/PluginLoader.h"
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
            std::cerr << "zentsim: cannot make a private directory\n";
            return 2;
        }
        priv = tmpl;
    } else {
        std::error_code ec;
        if (!std::filesystem::is_directory(priv, ec)) {
            std::cerr << "zentsim: no such directory: " << priv << "\n";
            return 2;
        }
        priv = std::filesystem::absolute(priv).lexically_normal().string();
        while (priv.size() > 1 && priv.back() == '/')
            priv.pop_back();
    }

    sim::SimConfig config{priv, platform::pluginDirectory()};
    int status = sim::runScenario(*text, config, std::cout);
    if (temporary) {
        std::error_code ec;
        std::filesystem::remove_all(priv, ec);
    }
    return status;
}

// SPDX-License-Identifier: MIT
// zentsim [--priv DIR] SCENARIO: runs a scenario ("-" reads standard input) against
// the bar and writes the transcript to standard output.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>
#include <variant>

#include "platform/common/PluginLoader.h"
#include "platform/linux/PrivateDir.h"
#include "platform/sim/ScenarioInput.h"
#include "platform/sim/SimHost.h"

namespace {

// Shared by the help on standard output and the misuse message on standard error; it ends its own
// line, so both put their next text straight after it.
constexpr const char* usageLine = "usage: zentsim [--priv DIR] SCENARIO\n";

constexpr const char* helpText =
    "Runs a scenario against the Zentrova bar's form and writes its transcript to standard\n"
    "output, one JSON object a line. SCENARIO \"-\" reads standard input.\n"
    "\n"
    "Options:\n"
    "  -h, --help    Show this help and exit.\n"
    "  --version     Show the version and exit.\n"
    "  --priv DIR    The private folder that holds the settings files; without it a new\n"
    "                empty folder is used and removed afterwards.\n"
    "  --            Ends the options: a SCENARIO after it may start with \"-\".\n"
    "\n"
    "Exit status: 0 when the scenario ran through, 1 when an answer was left unused,\n"
    "2 for a scenario error, a bad command line or a private folder that cannot be used,\n"
    "3 when the bar itself failed.\n";

struct CommandLine {
    std::string priv;  // empty: a temporary folder
    std::string scenario;
};

// Returns the status so that a caller can report and leave in one statement; the int becomes the
// status side of readCommandLine's variant.
int misused(const std::string& what)
{
    std::cerr << "zentsim: " << what << "\n" << usageLine << "Try 'zentsim --help' for more.\n";
    return 2;
}

// The command line, or the exit status once help, the version or a misuse is written.
std::variant<CommandLine, int> readCommandLine(int argc, char** argv)
{
    CommandLine cl;
    // Tells "none given yet" from an empty argument, which counts as a scenario and goes on to
    // loadScenario.
    std::optional<std::string> scenario;
    bool options = true, version = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options && (arg == "-h" || arg == "--help")) {
            std::cout << usageLine << helpText;
            return 0;
        }
        if (options && arg == "--version") {
            // Only noted, unlike help, which returns at once: the remaining arguments are still
            // checked, so "--version x" and "x --version" are both refused after the loop.
            version = true;
        } else if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "--priv" || arg.rfind("--priv=", 0) == 0)) {
            if (arg == "--priv" && i + 1 >= argc)
                return misused("missing value after '--priv'");
            // The separate form takes the next argument whatever it looks like, so "--priv --help"
            // names a folder "--help". The joined form drops the 7 characters of "--priv=". When
            // the option is repeated, the last value wins.
            cl.priv = arg == "--priv" ? std::string(argv[++i]) : std::string(arg.substr(7));
            // An empty value must stop here, because main reads an empty priv as the request for a
            // temporary folder.
            if (cl.priv.empty())
                return misused("'--priv' needs a folder");
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            // A lone "-" has size 1 and so passes on as the scenario, as does "-x" once "--" has
            // cleared options.
            return misused("unknown option '" + std::string(arg) + "'");
        } else if (scenario) {
            return misused("one scenario at a time: '" + *scenario + "' and '" + std::string(arg) + "'");
        } else {
            scenario = arg;
        }
    }
    if (version && scenario)
        return misused("unexpected argument '" + *scenario + "'");
    if (version) {
        std::cout << "zentsim " << ZENT_VERSION << "\n";
        return 0;
    }
    if (!scenario)
        return misused("no scenario given");
    cl.scenario = *scenario;
    return cl;
}

}  // namespace

int main(int argc, char** argv)
{
    auto read = readCommandLine(argc, argv);
    if (const int* status = std::get_if<int>(&read))
        return *status;
    auto [priv, scenario] = std::get<CommandLine>(std::move(read));

    // Loaded before any folder is made, so a failure here leaves nothing to remove.
    auto text = sim::loadScenario(scenario, "zentsim", std::cout);
    if (!text)
        return 2;

    // Kept before priv is filled in below: it decides whether the folder is deleted at the end,
    // and one given by the user must stay.
    bool temporary = priv.empty();
    if (temporary) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zentsim.XXXXXX").string();
        // mkdtemp replaces the X's inside tmpl itself, so tmpl holds the real folder name
        // afterwards.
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
        // With an error code, a failed removal does not throw, and the scenario's own status is
        // still returned.
        std::error_code ec;
        std::filesystem::remove_all(priv, ec);
    }
    return status;
}

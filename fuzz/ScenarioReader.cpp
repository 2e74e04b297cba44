// The scenario reader on fuzzed text, and whatever it reads run against the bar
// with its answers. A scenario may be wrong (exit 1 or 2); the bar itself must
// never fail (exit 3) or crash.
#include "fuzz/FuzzBar.h"

namespace {

// Files a scenario names stay inside the private directory: the fuzzer must not
// write or read elsewhere on the machine.
bool staysInside(const std::vector<sim::Command>& commands)
{
    for (const sim::Command& c : commands)
        if ((c.name == "put" || c.name == "browse") && !c.args.empty() && c.args[0].find('/') != std::string::npos)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static zent_fuzz::PrivateDir dir;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<sim::Command> commands;
    try {
        commands = sim::parseScenario(text);
    } catch (const sim::ScenarioError&) {
        return 0;
    }
    if (!staysInside(commands))
        return -1;  // kept out of the corpus
    dir.clean();
    dir.put("pic.bmp", zent_fuzz::tinyBmp());

    std::stringstream out;
    sim::Transcript transcript(out);
    int status;
    {
        sim::SimHost host(dir.config(), transcript);
        status = host.run(commands);
    }
    if (status < 0 || status > 2)
        zent_fuzz::fail("exit status " + std::to_string(status), out.str());
    return 0;
}

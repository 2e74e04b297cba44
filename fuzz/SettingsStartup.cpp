// SPDX-License-Identifier: MIT
// Start-up on a fuzzed settings file, then every button hovered and pressed. Start-up
// must run through with at most one box, and nothing may rewrite the file, since
// the user changed nothing.
#include "fuzz/FuzzBar.h"

namespace {

std::vector<sim::Command> scenario()
{
    std::string s = "open\ninspect BARPAGE btnsaved\n";
    for (int i = 1; i <= 16; ++i) {
        const std::string key = "ZENTRKEY" + std::to_string(i);
        s += "hover " + key + "\nclick " + key + "\nleave " + key + "\n";
    }
    return sim::parseScenario(s + "close\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const zent_fuzz::PrivateDir dir({{"pic.bmp", zent_fuzz::tinyBmp()}});
    static const std::vector<sim::Command> commands = scenario();
    static sim::SimConfig config = [] {
        sim::SimConfig c = dir.config();
        c.heldFiles[":PRIV:Mcrolist.txt"] = "F5 = Print\n";
        return c;
    }();
    // The settings file is read from memory, through the same reader as from the disk.
    config.heldFiles[":PRIV:Zentrova.ini"].assign(reinterpret_cast<const char*>(data), size);

    int status;
    const std::string& t = zent_fuzz::run(commands, config, status);
    if (status != 0)
        zent_fuzz::fail("exit status " + std::to_string(status), t);
    const std::size_t started = zent_fuzz::findLine(t, "inspect");
    if (zent_fuzz::countLines(t, "box", started) > 1)
        zent_fuzz::fail("more than one box at start-up", t);
    if (zent_fuzz::countLines(t, "write") != 0)
        zent_fuzz::fail("the settings file was written", t);
    dir.checkHolds({"pic.bmp"}, t);
    return 0;
}

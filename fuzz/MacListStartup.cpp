// SPDX-License-Identifier: MIT
// Start-up on a fuzzed macro list file beside a sound settings file, then the list
// viewed and its first item opened for editing and left as it was. No box at
// start-up, and the file is never rewritten.
#include "fuzz/FuzzBar.h"

namespace {
constexpr const char* commands =
    "open\n"
    "inspect BARPAGE macsaved\n"
    "rclick RECORDER\n"
    "answer \"1\"\n"
    "accept\n"
    "rclick RECORDER ctrl\n"
    "rclick RECORDER\n"
    "close\n";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const zent_fuzz::PrivateDir dir;
    static const std::vector<sim::Command> scenario = sim::parseScenario(commands);
    static sim::SimConfig config = [] {
        sim::SimConfig c = dir.config();
        c.heldFiles[":PRIV:Zentrova.ini"] = zent_fuzz::plainSettings();
        return c;
    }();
    // The list is read from memory, through the same reader as from the disk.
    config.heldFiles[":PRIV:Mcrolist.txt"].assign(reinterpret_cast<const char*>(data), size);

    int status;
    const std::string& t = zent_fuzz::run(scenario, config, status);
    if (status != 0)
        zent_fuzz::fail("exit status " + std::to_string(status), t);
    if (zent_fuzz::countLines(t, "box", zent_fuzz::findLine(t, "inspect")) != 0)
        zent_fuzz::fail("a box at start-up", t);
    if (zent_fuzz::countLines(t, "write") != 0)
        zent_fuzz::fail("a file was written", t);
    dir.checkHolds({}, t);
    return 0;
}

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
    static zent_fuzz::PrivateDir dir;
    static const std::string settings = zent_fuzz::plainSettings();
    dir.clean({"Zentrova.ini", "Mcrolist.txt"});
    const std::string list(reinterpret_cast<const char*>(data), size);
    dir.put("Zentrova.ini", settings);
    dir.put("Mcrolist.txt", list);

    std::stringstream out;
    const int status = sim::runScenario(commands, dir.config(), out);
    const std::string t = out.str();
    if (status != 0)
        zent_fuzz::fail("exit status " + std::to_string(status), t);
    if (zent_fuzz::countLines(t, "box", t.find("{\"ev\":\"inspect\"")) != 0)
        zent_fuzz::fail("a box at start-up", t);
    if (zent_fuzz::countLines(t, "write") != 0 || dir.read("Mcrolist.txt") != list ||
        dir.read("Zentrova.ini") != settings)
        zent_fuzz::fail("a file was written", t);
    return 0;
}

// SPDX-License-Identifier: MIT
// Start-up on a fuzzed settings file, then every button hovered and pressed. Start-up
// must run through with at most one box, and nothing may rewrite the file, since
// the user changed nothing.
#include "fuzz/FuzzBar.h"

namespace {

std::string scenario()
{
    std::string s = "open\ninspect BARPAGE btnsaved\n";
    for (int i = 1; i <= 16; ++i) {
        const std::string key = "ZENTRKEY" + std::to_string(i);
        s += "hover " + key + "\nclick " + key + "\nleave " + key + "\n";
    }
    return s + "close\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static zent_fuzz::PrivateDir dir;
    static const std::string commands = scenario();
    dir.clean({"Zentrova.ini", "Mcrolist.txt", "pic.bmp"});
    const std::string settings(reinterpret_cast<const char*>(data), size);
    dir.put("Zentrova.ini", settings);
    dir.put("Mcrolist.txt", "F5 = Print\n");
    dir.put("pic.bmp", zent_fuzz::tinyBmp());

    std::stringstream out;
    const int status = sim::runScenario(commands, dir.config(), out);
    const std::string t = out.str();
    if (status != 0)
        zent_fuzz::fail("exit status " + std::to_string(status), t);
    const std::size_t started = t.find("{\"ev\":\"inspect\"");
    if (zent_fuzz::countLines(t, "box", started) > 1)
        zent_fuzz::fail("more than one box at start-up", t);
    if (zent_fuzz::countLines(t, "write") != 0 || dir.read("Zentrova.ini") != settings)
        zent_fuzz::fail("the settings file was written", t);
    return 0;
}

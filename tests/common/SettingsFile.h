// SPDX-License-Identifier: MIT
// The bar's settings file, Zentrova.ini, as tests write it.
#pragma once

#include <map>
#include <string>

namespace zent_test {

// A settings file as the bar writes it, with the given records (whole lines, such as
// "ZENTRKEY3|M|abc|||") in place of the unprogrammed ones.
inline std::string settingsFile(const std::map<int, std::string>& records = {},
                                const std::string& recorder = "RECORDER|Recorder.exe|%FO^{DELETE}PDOXWIN.REC~")
{
    std::string s;
    for (int i = 1; i <= 16; ++i) {
        auto it = records.find(i);
        s += (it != records.end() ? it->second : "ZENTRKEY" + std::to_string(i) + "|N||||") + "\n";
    }
    return s + recorder;
}

}  // namespace zent_test

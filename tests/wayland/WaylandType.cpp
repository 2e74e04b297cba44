// SPDX-License-Identifier: MIT
// zent_wltype KEYS: types a key string through the Wayland virtual keyboard into the
// program with the focus, as the desktop host's sendKeys does on Wayland, and prints
// "keys N us T", the strokes and the microseconds the sending took.
#include <unistd.h>

#include <chrono>
#include <iostream>

#include "platform/common/KeyNotation.h"
#include "platform/desktop/wayland/WaylandKeys.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: zent_wltype KEYS\n";
        return 2;
    }
    const platform::ParsedKeys parsed = platform::parseKeys(argv[1]);
    if (parsed.error) {
        std::cerr << "zent_wltype: " << parsed.error->message << "\n";
        return 2;
    }
    desktop::WaylandKeys keys;
    if (!keys.connected()) {
        std::cerr << "zent_wltype: " << keys.whyNot() << "\n";
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    std::string why;
    if (!keys.send(
            parsed.strokes, 0, [](int ms) { ::usleep(static_cast<useconds_t>(ms) * 1000); }, &why)) {
        std::cerr << "zent_wltype: " << why << "\n";
        return 1;
    }
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::cout << "keys " << parsed.strokes.size() << " us " << us.count() << "\n";
    return 0;
}

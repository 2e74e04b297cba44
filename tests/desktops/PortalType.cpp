// SPDX-License-Identifier: MIT
// zent_portaltype FILE: types the key string in FILE through the desktop's RemoteDesktop
// portal into the program with the focus, as the desktop host does on GNOME and KDE
// Plasma, the layout read from XWayland ($DISPLAY). Prints "keys N us T", the strokes and
// the microseconds from the first key to the portal's answer after the last, the opening
// of the portal's session left out. Status 0; 3 when characters off the layout were left
// out (named on standard error, the rest typed); 1 on any other failure.
#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/common/KeyNotation.h"
#include "platform/desktop/keys/XDisplay.h"
#include "platform/desktop/wayland/PortalKeys.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: zent_portaltype FILE\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        std::cerr << "zent_portaltype: cannot read " << argv[1] << "\n";
        return 2;
    }
    const platform::ParsedKeys parsed = platform::parseKeys(text.str());
    if (parsed.error) {
        std::cerr << "zent_portaltype: " << parsed.error->message << "\n";
        return 2;
    }
    const char* name = std::getenv("DISPLAY");
    auto display = std::make_shared<desktop::keys::XDisplay>(name ? name : "");
    desktop::PortalKeys keys(desktop::layoutOf(display));
    if (!keys.connected()) {
        std::cerr << "zent_portaltype: " << keys.whyNot() << "\n";
        return 1;
    }
    auto wait = [](int ms) { QCoreApplication::processEvents(QEventLoop::AllEvents, ms); };
    // The session first (the desktop may ask), so that the figure is the typing's alone.
    std::string why;
    keys.send({}, 0, wait, &why);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = keys.send(parsed.strokes, 0, wait, &why);
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::cout << "keys " << parsed.strokes.size() << " us " << us.count() << std::endl;
    if (!ok) {
        std::cerr << "zent_portaltype: " << why << "\n";
        return why.find("not on the keyboard layout") != std::string::npos ? 3 : 1;
    }
    return 0;
}

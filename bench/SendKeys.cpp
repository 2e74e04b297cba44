// SPDX-License-Identifier: MIT
// send_keys KEYS: types a key string into the window that has the focus, the way the
// desktop host's sendKeys does (the key notation read whole, then delivered through
// the X Test extension with no pause between keys). It then keeps running for a
// moment, as the host would, so that borrowed key codes are given back on the
// delivery's own schedule and not at the exit.
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>

#include <cstdlib>
#include <iostream>

#include "platform/common/KeyNotation.h"
#include "platform/desktop/keys/XTestSender.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: send_keys KEYS\n";
        return 2;
    }
    const platform::ParsedKeys parsed = platform::parseKeys(argv[1]);
    if (parsed.error) {
        std::cerr << "send_keys: " << parsed.error->message << "\n";
        return 2;
    }
    const char* display = std::getenv("DISPLAY");
    desktop::keys::XTestSender keys(std::make_shared<desktop::keys::XDisplay>(display ? display : ""));
    if (!keys.connected()) {
        std::cerr << "send_keys: " << keys.whyNot() << "\n";
        return 2;
    }
    std::string why;
    if (!keys.send(
            parsed.strokes, 0, [](int ms) { ::usleep(static_cast<useconds_t>(ms) * 1000); }, &why)) {
        std::cerr << "send_keys: " << why << "\n";
        return 1;
    }
    QTimer::singleShot(1500, &app, &QCoreApplication::quit);
    return app.exec();
}

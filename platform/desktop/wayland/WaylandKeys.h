// SPDX-License-Identifier: MIT
// Key strokes typed through the compositor's virtual-keyboard protocol, on a Wayland
// connection of its own: programs of the session, XWayland's among them, read them as
// keys of the seat's keyboard.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/keys/KeySender.h"

namespace desktop {

class WaylandKeys : public KeySender {
public:
    // The compositor of $WAYLAND_DISPLAY; `display` names another one.
    explicit WaylandKeys(const char* display = nullptr);
    ~WaylandKeys() override;
    WaylandKeys(const WaylandKeys&) = delete;
    WaylandKeys& operator=(const WaylandKeys&) = delete;

    bool connected() const override;
    const std::string& whyNot() const override;
    const char* name() const override { return "Wayland virtual keyboard"; }
    // Each stroke is typed with a keymap made for the text (see VirtualKeymap.h); the
    // modifiers it holds are released after it, and every key at the end.
    bool send(const std::vector<platform::KeyStroke>& strokes, int pauseMs, const Wait& wait,
              std::string* why) override;
    void stopBy(const char* who) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace desktop

// SPDX-License-Identifier: MIT
// Keys typed through the X Test extension on the keyboard layout in force. Characters
// the layout lacks are typed through key codes lent to them for the moment; a guardian
// undoes the keys held and the key codes lent if the host ends before it does. A key
// pressed on the keyboard or a click while it types stops the typing.
#pragma once

#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/keys/KeyGuard.h"
#include "platform/desktop/keys/KeySender.h"
#include "platform/desktop/keys/UserStop.h"
#include "platform/desktop/keys/XDisplay.h"
#include "platform/desktop/keys/XKeymap.h"

namespace desktop::keys {

class XTestSender : public KeySender {
public:
    explicit XTestSender(std::shared_ptr<XDisplay> x);
    ~XTestSender() override;

    bool connected() const override { return x_->connected(); }
    const std::string& whyNot() const override { return x_->whyNot(); }
    const char* name() const override { return "X Test"; }
    // Modifiers the user holds are released first and not pressed again; those the
    // strokes press are released at the end. False, with nothing sent, when the keyboard
    // cannot type the strokes (no spare key code, no Alt key).
    bool send(const std::vector<platform::KeyStroke>& strokes, int pauseMs, const Wait& wait,
              std::string* why) override;
    void stopBy(const char* who) override;
    // Why nothing would let go of the keys if the host ended while it types; empty while
    // its guardian watches.
    std::string unguarded() const;

private:
    void hold(unsigned want);
    void press(unsigned keycode);
    void flush();
    void releaseUserModifiers(const Wait& wait);
    // Whether the user pressed a key or clicked since the typing began.
    const char* userInterrupted();

    std::shared_ptr<XDisplay> x_;
    std::unique_ptr<KeyGuard> guard_;
    std::unique_ptr<XKeymap> keymap_;
    UserStop userStop_;
    QTimer giveBackTimer_;
    unsigned held_ = 0;
    bool sending_ = false, waiting_ = false, stopped_ = false, saidUnguarded_ = false;
    const char* stoppedBy_ = "the host";
};

}  // namespace desktop::keys

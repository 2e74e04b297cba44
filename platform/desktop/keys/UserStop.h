// SPDX-License-Identifier: MIT
// What the user does to stop a long typing run, as an X display sees it: a click of any
// pointer (XInput 2 raw button presses), or a key of the keyboard held down. Shared by
// the senders: on XWayland it sees clicks on X windows, and keys only while an X window
// has the keyboard focus (a Wayland client cannot read keys meant for another one).
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "platform/desktop/keys/XDisplay.h"

namespace desktop::keys {

class UserStop {
public:
    // Without a connected display it never sees anything.
    explicit UserStop(std::shared_ptr<XDisplay> x);

    bool watching() const { return x_ && x_->connected(); }

    // What is down now, and the clicks so far, are the user's before the typing.
    void start();

    // Whether check() would look at the display now.
    bool due() const;

    // Why the user wants the typing stopped ("a click", "a key on the keyboard"),
    // or null. Looks at the display only when due (a round trip each time, in which case
    // *looked is set); `own` are the key codes the sender holds.
    const char* check(const std::vector<unsigned>& own, bool* looked = nullptr);

private:
    std::shared_ptr<XDisplay> x_;
    int xiOpcode_ = -1;
    bool active_ = false, clicked_ = false;
    char baseline_[32] = {}, lastDown_[32] = {};
    std::chrono::steady_clock::time_point lastLook_;
};

}  // namespace desktop::keys

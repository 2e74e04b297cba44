// SPDX-License-Identifier: MIT
// Whether the program the keys go to has read every key sent so far, told by the program
// itself: a _NET_WM_PING sent to its window after the keys comes back once its toolkit
// takes the message from its queue, after the keys before it, whose symbols toolkits read
// as they take each key. Only a window whose own program takes the keys is asked (never
// one with another program embedded in it); an answer counts only with
// the id of the last question, so a window manager's own pings and answers stay its own.
#pragma once

#include <memory>

#include "platform/desktop/keys/XDisplay.h"

namespace desktop::keys {

class ReadReceipt {
public:
    explicit ReadReceipt(XDisplay& x);

    // Asks the program the keys go to now to answer once it has read them; false, with
    // nothing asked, when it would not answer.
    bool ask();
    // Whether the program answered the last question.
    bool answered() const { return state_->answered; }
    // It did not answer the last question in time: its window is not asked again.
    void unanswered();

private:
    using Window = unsigned long;
    Window receiver();
    Window parent(Window w) { return parentWindow(dpy_, w); }
    bool answersPings(Window w, bool* client);
    bool hasProperty(Window w, unsigned long property) { return hasWindowProperty(dpy_, w, property); }
    bool embedsAnother(Window w);

    struct State {
        Window window = 0;
        long id = 0;
        bool answered = false;
    };
    XDisplay& x_;
    Display* dpy_;
    Window root_ = 0, silent_ = 0;
    unsigned long wmProtocols_ = 0, netWmPing_ = 0, wmState_ = 0, xembedInfo_ = 0, ours_ = 0;
    unsigned long asked_ = 0;
    bool selected_ = false;
    // Shared with the display's listener, which outlives this.
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace desktop::keys

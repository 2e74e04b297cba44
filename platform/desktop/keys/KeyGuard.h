// SPDX-License-Identifier: MIT
// The host's side of the guardian: a small process started with the host that, when the
// host ends in any way (SIGKILL included), lets go of the keys it held and gives back the
// key codes it lent. The host tells it of each change before making it, by writing into
// a mapped record: no round trip per key.
#pragma once

#include <bitset>
#include <string>
#include <vector>

#include "platform/desktop/keys/GuardRecord.h"
#include "platform/desktop/keys/KeySymbols.h"

namespace desktop::keys {

class KeyGuard {
public:
    // First undoes what hosts that are gone left on this display, then starts the guardian.
    KeyGuard(Display* dpy, const std::string& display);
    // The same with the records in `folder`, as recordFolder() holds it.
    KeyGuard(Display* dpy, const std::string& display, platform::linux_host::HeldFolder folder);
    ~KeyGuard();
    KeyGuard(const KeyGuard&) = delete;
    KeyGuard& operator=(const KeyGuard&) = delete;

    // Whether the changes are recorded and a guardian watches; if not, why.
    bool guarding() const;
    const std::string& whyNot() const { return why_; }
    // Asked before each change: a guardian that has ended since is replaced by a new one,
    // which takes over the record as it stands. False, with why, when it cannot be:
    // nothing would undo the next change if the host ended.
    bool watching(std::string* why);

    void pressing(unsigned keycode);
    // Released in the requests; no longer held once they have gone out (flushed()).
    void released(unsigned keycode);
    void flushed();
    // Before a key code is given `syms`, and once the server has taken them.
    void lending(unsigned keycode, const std::vector<Keysym>& syms);
    void lent(unsigned keycode);
    void gaveBack(unsigned keycode);

    // The guardian program, beside the plug-ins in the program's own folder.
    static std::string guardianPath();
    // Undoes the records of hosts and guardians that are gone, for this display, in the
    // folder open as `folder`.
    static int undoLeftovers(Display* dpy, const std::string& display, int folder);

private:
    void start(Display* dpy, const std::string& display);
    bool startGuardian();
    bool guardianEnded() const;
    void endGuardian();

    GuardRecord* record_ = nullptr;
    platform::linux_host::HeldFolder folder_;
    // The record's name in the folder.
    std::string name_, why_;
    // The record's file, for each guardian started, and the host's end of its pipe.
    int file_ = -1, pipe_ = -1;
    pid_t guardian_ = 0;
    bool restarted_ = false;
    // Released since the last flushed() and not pressed again since.
    std::bitset<256> released_;
};

}  // namespace desktop::keys

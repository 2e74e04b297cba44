// SPDX-License-Identifier: MIT
// The host's key settings, from the environment.
#pragma once

namespace desktop {

// ZENTHOST_KEY_PAUSE: the pause in ms after every key (0 by default). ZENTHOST_KEY_WAIT:
// how long in ms the keys that follow a program start wait for that program's window;
// long enough for a cold start by default. ZENTHOST_PORTAL_WAIT: how long in ms the
// desktop's question whether the host may type (the RemoteDesktop portal's) waits for the
// user's answer before it is withdrawn.
struct KeySettings {
    static constexpr int defaultProgramWaitMs = 10000;
    static constexpr int defaultPortalWaitMs = 120000;
    int pauseMs = 0;
    int programWaitMs = defaultProgramWaitMs;
    int portalWaitMs = defaultPortalWaitMs;
    // A value that is not a whole number in range is reported on the log and not used.
    static KeySettings fromEnvironment();
};

}  // namespace desktop

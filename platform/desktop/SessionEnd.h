// SPDX-License-Identifier: MIT
// The ways the host is made to end other than its own close: SIGTERM, SIGHUP and
// SIGINT, the session manager's end of session, and the loss of the display. Each
// closes the bar as the normal close does, so that its changes are written.
#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace desktop {

class DesktopHost;

class SessionEnd : public QObject {
    Q_OBJECT
public:
    // From here on the signals close the bar through `host` (a self-pipe brings them
    // into the event loop), and the host quits with status 0, or 1 when a write failed.
    explicit SessionEnd(DesktopHost& host);
    ~SessionEnd() override;

    // Once the bar is open: when the display goes, the windowing library ends the
    // process itself (with exit(1)); a hook on the way out writes the changes. Set
    // after the bar's plug-in is loaded, so that the hook runs before the plug-in's
    // own clean-up.
    void watchDisplay();

private:
    void closeForced(const char* why);

    DesktopHost& host_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace desktop

// SPDX-License-Identifier: MIT
// Where the bar's keys go and how: the route for the window with the focus (X Test, the
// compositor's virtual keyboard, the desktop's portal), the wait for a program just
// started, the focus given back, and every reason keys did not all arrive, for the user.
#pragma once

#include <sys/types.h>

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/keys/KeySender.h"
#include "platform/desktop/keys/KeySettings.h"
#include "platform/desktop/keys/WindowTracker.h"
#include "platform/desktop/wayland/KeyRoute.h"
#include "platform/desktop/wayland/Toplevels.h"

namespace desktop {

namespace keys {
class XTestSender;
}

class KeyDelivery {
public:
    // Says a reason of the key path to the user ("" takes it away).
    using Report = std::function<void(const QString&)>;
    explicit KeyDelivery(Report report);
    ~KeyDelivery();

    // Makes the X sender (its keymap, its guardian): after the bar has shown.
    void start();

    // A program is being started, has started, or could not be: keys that follow wait for
    // its window. What to hand the program in its environment: the startup id
    // ($DESKTOP_STARTUP_ID) that its window, or the running instance it hands over to,
    // carries.
    std::vector<std::string> programStarting();
    void programStarted(const platform::linux_host::StartedProgram& program, const std::string& name);
    void programNotStarted();

    // Types `keys` (the bar's key notation) where they are meant to go.
    void send(const std::string& keys);
    // Stops whatever is being typed; what is held or lent is given back. `who` stopped
    // it, for what is said: "the host", "a click".
    void stop(const char* who = "the host");

private:
    KeySender& sender();
    bool waitForProgram();
    void sayRouteOnce();
    void tell(const QString& reason);
    void wait(int ms);

    struct StartedProgram {
        platform::linux_host::StartedProgram processes;
        std::string name;
        std::chrono::steady_clock::time_point at;
    };
    Report report_;
    const char* stoppedBy_ = nullptr;  // the user, while the keys waited or went: "a click"
    KeySettings settings_ = KeySettings::fromEnvironment();
    std::shared_ptr<keys::XDisplay> display_;
    std::unique_ptr<keys::WindowTracker> windows_;
    // A Wayland session's windows, where the compositor lists them: the started
    // program's window is looked for there rather than among the X windows only.
    std::unique_ptr<Toplevels> toplevels_;
    std::string toplevelsWhyNot_;  // in a Wayland session without them
    std::unique_ptr<keys::XTestSender> x_;
    // Said in place of nothing while it holds: the keyboard is not guarded.
    QString standing_;
    // On Wayland, keys go the session's Wayland way; X Test stays for X programs.
    WaylandRoute wayland_;
    std::optional<StartedProgram> started_;
    std::string startupId_;
    bool saidRoute_ = false;
};

}  // namespace desktop

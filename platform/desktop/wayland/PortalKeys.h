// SPDX-License-Identifier: MIT
// Key strokes typed through the desktop's RemoteDesktop portal
// (org.freedesktop.portal.RemoteDesktop on the session bus), for Wayland desktops whose
// compositor offers no virtual keyboard. A portal session is opened at the first keys
// (the desktop may ask the user) and kept while the portal keeps it; where the portal's
// version keeps a restore token, it is asked to remember the answer.
#pragma once

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/desktop/keys/KeySender.h"
#include "platform/desktop/wayland/PortalLayout.h"

namespace desktop {

class PortalKeys : public QObject, public KeySender {
    Q_OBJECT
public:
    // The session bus; the restore token in $XDG_STATE_HOME/zentrova/portal-restore-token.
    explicit PortalKeys(PortalLayout layout);
    struct Timings {
        // How long the user is given to answer the desktop's question.
        int answerMs = 120000;
        // How long a new session's keyboard is given to come up after a first key that
        // brings it up.
        int settleMs = 150;
    };
    // `layout` null: the keys go without one (withoutLayout).
    PortalKeys(const QDBusConnection& bus, QString tokenFile, PortalLayout layout, Timings timings);

    bool connected() const override { return why_.empty(); }
    const std::string& whyNot() const override { return why_; }
    const char* name() const override { return "RemoteDesktop portal"; }
    // Keys go as key symbols, each with its level's modifier keys pressed around it.
    // The portal hands calls that overlap to threads of its own, which reorders them: a
    // call waits for the answers to those before it, but for the first call after a key's
    // release where either order types the same (see press). Characters the layout lacks
    // are left out and named in `why`.
    bool send(const std::vector<platform::KeyStroke>& strokes, int pauseMs, const Wait& wait,
              std::string* why) override;
    void stopBy(const char* who) override;

private slots:
    void answered(uint response, const QVariantMap& results);
    void sessionClosed();

private:
    bool request(const QString& method, QList<QVariant> args, const Wait& wait, QVariantMap& results, std::string& why);
    bool openSession(const Wait& wait, std::string& why);
    void closeSession(const QString& session);
    QString forgetSession();
    bool notify(std::uint32_t keysym, bool down, std::string* why, bool overlap = false);
    bool awaitAnswers(std::string* why);
    bool press(const PortalKey& key, std::string* why);
    void releaseAll(std::string* why);

    QDBusConnection bus_;
    QString tokenFile_;
    PortalLayout layout_;
    Timings timings_;
    std::string why_;
    uint version_ = 0;
    QString session_;
    std::optional<uint> response_;
    QVariantMap results_;
    std::vector<std::uint32_t> down_;           // pressed and not yet released, in press order
    std::vector<QDBusPendingCall> unanswered_;  // sent, the portal's answer not yet read
    std::optional<PortalKey> before_;           // the key let go last, if nothing went since
    bool stopped_ = false;
    const char* stoppedBy_ = "the host";
};

}  // namespace desktop

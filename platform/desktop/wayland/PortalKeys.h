// SPDX-License-Identifier: MIT
// Key strokes typed through the desktop's RemoteDesktop portal
// (org.freedesktop.portal.RemoteDesktop on the session bus), for Wayland desktops whose
// compositor offers no virtual keyboard. The portal asks the user once whether this
// program may use the keyboard; where its version keeps a restore token, the answer is
// remembered for the next start.
#pragma once

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

#include "platform/desktop/keys/KeySender.h"

namespace desktop {

class PortalKeys : public QObject, public KeySender {
    Q_OBJECT
public:
    // The session bus; the restore token in $XDG_STATE_HOME/zentrova/portal-restore-token.
    PortalKeys();
    PortalKeys(const QDBusConnection& bus, QString tokenFile);

    bool connected() const override { return why_.empty(); }
    const std::string& whyNot() const override { return why_; }
    const char* name() const override { return "RemoteDesktop portal"; }
    // The first send opens the portal's session (the user is asked); keys go as key
    // symbols, which the desktop types on its own layout.
    bool send(const std::vector<platform::KeyStroke>& strokes, int pauseMs, const Wait& wait,
              std::string* why) override;
    void stop() override;

    // How long the user is given to answer the portal's question.
    static constexpr int answerWaitMs = 120000;

private slots:
    void answered(uint response, const QVariantMap& results);

private:
    bool request(const QString& method, QList<QVariant> args, const Wait& wait, QVariantMap& results, std::string& why);
    bool openSession(const Wait& wait, std::string& why);
    void notify(std::uint32_t keysym, bool down);
    void holdMods(std::uint32_t want);

    QDBusConnection bus_;
    QString tokenFile_;
    std::string why_;
    uint version_ = 0;
    QString session_;
    std::optional<uint> response_;
    QVariantMap results_;
    std::uint32_t mods_ = 0;
    std::uint32_t keyDown_ = 0;
    bool stopped_ = false;
    QList<QDBusPendingCall> pending_;
};

}  // namespace desktop

// SPDX-License-Identifier: MIT
#include "platform/desktop/wayland/PortalKeys.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <xkbcommon/xkbcommon.h>

#include <chrono>

#include "platform/desktop/keys/TypingPlan.h"
#include "platform/desktop/wayland/VirtualKeymap.h"

namespace desktop {

namespace {

// Types keys through the desktop's RemoteDesktop portal over D-Bus. The constructor only checks
// that the portal is there and offers a keyboard; the session, which may ask the user, is opened
// by the first send that needs it. Opening takes three requests in a row, each waiting for a
// signal with its answer. Strokes then go out as key symbols in calls whose replies are read at
// the end, while stop, run during a pause between keys, ends the typing through a shared flag.
const QString service = "org.freedesktop.portal.Desktop";
const QString path = "/org/freedesktop/portal/desktop";
const QString remoteDesktop = "org.freedesktop.portal.RemoteDesktop";
constexpr uint keyboardDevice = 1;
constexpr uint persistUntilRevoked = 2;
// Bounds each bus call only; the user's answer is waited for separately in request().
constexpr int callTimeoutMs = 5000;

QString defaultTokenFile()
{
    // Unset and empty are treated alike, and both fall back to .local/state in the home directory.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + "/.local/state";
    return base + "/zentrova/portal-restore-token";
}

}  // namespace

PortalKeys::PortalKeys() : PortalKeys(QDBusConnection::sessionBus(), defaultTokenFile()) {}

PortalKeys::PortalKeys(const QDBusConnection& bus, QString tokenFile) : bus_(bus), tokenFile_(std::move(tokenFile))
{
    if (!bus_.isConnected()) {
        why_ = "no session bus for the RemoteDesktop portal";
        return;
    }
    auto property = [&](const QString& name) {
        QDBusMessage get = QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Properties", "Get");
        get << remoteDesktop << name;
        return bus_.call(get, QDBus::Block, callTimeoutMs);
    };
    // This read also tells whether the portal exists: with no such service or interface the reply
    // is an error.
    const QDBusMessage types = property("AvailableDeviceTypes");
    if (types.type() != QDBusMessage::ReplyMessage) {
        why_ = "no RemoteDesktop portal on the session bus (" + types.errorMessage().toStdString() + ")";
        return;
    }
    // The types are a bit mask, so 3 passes (3 & 1 = 1) and 2 does not. A reply without a value
    // counts as 0 and is refused too.
    if (!(types.arguments().value(0).value<QDBusVariant>().variant().toUInt() & keyboardDevice)) {
        why_ = "the RemoteDesktop portal offers no keyboard";
        return;
    }
    // A failed read gives 0, which makes openSession() leave out the options that need version 2.
    version_ = property("version").arguments().value(0).value<QDBusVariant>().variant().toUInt();
}

// Runs from event handling inside request()'s wait loop; setting response_ is what ends that loop.
void PortalKeys::answered(uint response, const QVariantMap& results)
{
    response_ = response;
    results_ = results;
}

// A portal request: the call hands back a request object whose Response signal brings
// the answer, perhaps after the user was asked.
bool PortalKeys::request(const QString& method, QList<QVariant> args, const Wait& wait, QVariantMap& results,
                         std::string& why)
{
    static int tokens = 0;  // unique in the process: each names a request object
    const QString token = QString("zentrova%1").arg(++tokens);
    // The portal derives the request's path from the caller's bus name and the token: ":1.42"
    // becomes "1_42", giving ".../request/1_42/zentrova1" for the first request.
    QString sender = bus_.baseService().mid(1);
    sender.replace('.', '_');
    const QString requestPath = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
    // Listening before the call: the answer may come before the call's reply.
    bus_.connect(QString(), requestPath, "org.freedesktop.portal.Request", "Response", this,
                 SLOT(answered(uint, QVariantMap)));
    // An answer left from the previous request would otherwise end the wait below at once.
    response_.reset();
    // The last argument must be the options map, as it is taken out, given the token and put back.
    QVariantMap options = args.last().toMap();
    options["handle_token"] = token;
    args.last() = options;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, remoteDesktop, method);
    call.setArguments(args);
    const QDBusMessage reply = bus_.call(call, QDBus::Block, callTimeoutMs);
    bool ok = reply.type() == QDBusMessage::ReplyMessage;
    if (!ok)
        why = "the RemoteDesktop portal refused " + method.toStdString() + ": " + reply.errorMessage().toStdString();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answerWaitMs);
    // The answer comes as a signal, so events must be handled meanwhile; without a callback a
    // local event loop does it. A refused call skips the wait.
    while (ok && !response_ && std::chrono::steady_clock::now() < deadline) {
        if (wait)
            wait(20);
        else
            QEventLoop().processEvents(QEventLoop::AllEvents, 20);
    }
    bus_.disconnect(QString(), requestPath, "org.freedesktop.portal.Request", "Response", this,
                    SLOT(answered(uint, QVariantMap)));
    if (ok && !response_) {
        why = "the RemoteDesktop portal did not answer " + method.toStdString();
        ok = false;
    } else if (ok && *response_ != 0) {
        // Response 0 is success and 1 means the user cancelled; other values are reported as an
        // end without a cause.
        why = *response_ == 1 ? "the user did not allow this program to use the keyboard"
                              : "the RemoteDesktop portal ended " + method.toStdString();
        ok = false;
    }
    results = results_;
    return ok;
}

// session_ is set only after all three requests succeed, so after a failure the next send starts
// over.
bool PortalKeys::openSession(const Wait& wait, std::string& why)
{
    QVariantMap results;
    if (!request("CreateSession", {QVariantMap{{"session_handle_token", "zentrova"}}}, wait, results, why))
        return false;
    const QString session = results.value("session_handle").toString();
    if (session.isEmpty()) {
        why = "the RemoteDesktop portal gave no session";
        return false;
    }
    const QDBusObjectPath handle(session);
    QVariantMap select{{"types", keyboardDevice}};
    // With a saved token the portal can restore the earlier permission without asking again. A
    // missing or empty file just means no token is offered.
    if (version_ >= 2) {
        select["persist_mode"] = persistUntilRevoked;
        QFile saved(tokenFile_);
        if (saved.open(QIODevice::ReadOnly)) {
            const QString token = QString::fromUtf8(saved.readAll()).trimmed();
            if (!token.isEmpty())
                select["restore_token"] = token;
        }
    }
    if (!request("SelectDevices", {QVariant::fromValue(handle), select}, wait, results, why) ||
        !request("Start", {QVariant::fromValue(handle), QString(), QVariantMap{}}, wait, results, why))
        return false;
    // Checked again after Start, because what was granted can be less than what was selected.
    if (!(results.value("devices").toUInt() & keyboardDevice)) {
        why = "the RemoteDesktop portal gave no keyboard";
        return false;
    }
    // The token from this Start replaces the saved one. Failing to store it only warns, since the
    // session itself works.
    const QString token = results.value("restore_token").toString();
    if (!token.isEmpty()) {
        QDir().mkpath(QFileInfo(tokenFile_).path());
        QSaveFile out(tokenFile_);
        if (!out.open(QIODevice::WriteOnly) || out.write(token.toUtf8()) < 0 || !out.commit())
            qWarning().noquote() << "the portal's restore token cannot be kept in" << tokenFile_ << ":"
                                 << out.errorString();
    }
    session_ = session;
    return true;
}

void PortalKeys::notify(std::uint32_t keysym, bool down)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, remoteDesktop, "NotifyKeyboardKeysym");
    // The casts fix the D-Bus types of the arguments, a signed symbol and an unsigned state, which
    // the method's signature demands.
    call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariantMap{} << static_cast<int>(keysym)
         << static_cast<uint>(down ? 1 : 0);
    // Calls on one connection arrive in order; their replies are read at the end.
    pending_.push_back(bus_.asyncCall(call, callTimeoutMs));
    keyDown_ = down ? keysym : 0;
}

void PortalKeys::holdMods(std::uint32_t want)
{
    static constexpr std::pair<std::uint32_t, std::uint32_t> modKeys[] = {
        {modShift, XKB_KEY_Shift_L}, {modControl, XKB_KEY_Control_L}, {modAlt, XKB_KEY_Alt_L}};
    // XOR leaves the bits that differ, so only changes are sent: going from Shift to Shift+Control
    // presses Control alone, and going to 0 releases what is held.
    for (const auto& [bit, keysym] : modKeys)
        if ((want ^ mods_) & bit)
            notify(keysym, want & bit);
    mods_ = want;
}

bool PortalKeys::send(const std::vector<platform::KeyStroke>& strokes, int pauseMs, const Wait& wait, std::string* why)
{
    std::string reason;
    auto failed = [&](const std::string& r) {
        if (why)
            *why = r;
        return false;
    };
    if (!connected())
        return failed(why_);
    // Every stroke's symbol first, so that a fault anywhere sends nothing.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> keys;
    for (const auto& stroke : strokes) {
        // Shift with a letter goes as its capital: the desktop finds the capital's key
        // and level on the user's layout itself.
        const keys::PlannedKey key = keys::planKey(stroke);
        if (!key.keysym)
            return failed("no key symbol for \"" + platform::toNotation(stroke) + "\"; no key was sent");
        keys.emplace_back(key.keysym, modifierMask(key.mods));
    }
    // Opened only after every stroke has a symbol, so strokes that cannot be typed never bring up
    // a question to the user.
    if (session_.isEmpty() && !openSession(wait, reason))
        return failed(reason);
    stopped_ = false;
    // A run that was stopped returns with its calls still listed; their errors must not count
    // against this one.
    pending_.clear();
    std::size_t sent = 0;
    for (const auto& [keysym, mods] : keys) {
        // Modifiers stay down between strokes that share them and change only where the next
        // stroke differs.
        holdMods(mods);
        notify(keysym, true);
        notify(keysym, false);
        ++sent;
        if (wait && pauseMs > 0)
            wait(pauseMs);
        // stop() can run inside the wait and has then released the modifiers itself. The key
        // before the pause is counted: stopping after the third of ten reports 3 of 10.
        if (stopped_)
            return failed("stopped after " + std::to_string(sent) + " of " + std::to_string(keys.size()) + " keys");
    }
    holdMods(0);
    // Waits for every reply but keeps only the first error; by then the other keys have already
    // been sent.
    for (QDBusPendingCall& call : pending_) {
        call.waitForFinished();
        if (call.isError() && reason.empty())
            reason = "the RemoteDesktop portal refused a key: " + call.error().message().toStdString();
    }
    pending_.clear();
    return reason.empty() || failed(reason);
}

void PortalKeys::stop()
{
    stopped_ = true;
    // Without a session no key can be down, and there is no handle to send a release on.
    if (session_.isEmpty())
        return;
    if (keyDown_)
        notify(keyDown_, false);
    holdMods(0);
}

}  // namespace desktop

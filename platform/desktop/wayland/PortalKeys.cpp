// SPDX-License-Identifier: MIT
#include "platform/desktop/wayland/PortalKeys.h"

#include <unistd.h>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <chrono>

#include "platform/desktop/keys/KeySettings.h"
#include "platform/desktop/keys/TypingPlan.h"

namespace desktop {

namespace {

const QString service = "org.freedesktop.portal.Desktop";
const QString path = "/org/freedesktop/portal/desktop";
const QString remoteDesktop = "org.freedesktop.portal.RemoteDesktop";
const QString requestInterface = "org.freedesktop.portal.Request";
const QString sessionInterface = "org.freedesktop.portal.Session";
constexpr uint keyboardDevice = 1;
constexpr uint persistUntilRevoked = 2;
constexpr int callTimeoutMs = 5000;
// The event loop turns at least this often while keys go, so that a stop is heard.
constexpr auto turnEvery = std::chrono::milliseconds(30);

QString defaultTokenFile()
{
    // Unset and empty are treated alike, and both fall back to .local/state in the home directory.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + "/.local/state";
    return base + "/zentrova/portal-restore-token";
}

// A name for a request or session object, new for every one the process makes: a
// portal keeps a session's name after the session, and a request's while it is open.
QString freshToken()
{
    static unsigned made = 0;
    return QString("zentrova%1_%2").arg(::getpid()).arg(++made);
}

void turnOnce(const KeySender::Wait& wait, int ms)
{
    if (wait)
        wait(ms);
    else
        QEventLoop().processEvents(QEventLoop::AllEvents, ms);
}

// The characters of the left-out keys, for the user: "é", "ß", ...
std::string named(const std::vector<platform::KeyStroke>& strokes)
{
    std::string out;
    for (const auto& stroke : strokes) {
        const std::string one = "\"" + platform::toNotation(stroke) + "\"";
        if (out.find(one) == std::string::npos)
            out += (out.empty() ? "" : " ") + one;
    }
    return out;
}

}  // namespace

PortalKeys::PortalKeys(PortalLayout layout)
    : PortalKeys(QDBusConnection::sessionBus(), defaultTokenFile(), std::move(layout),
                 Timings{.answerMs = KeySettings::fromEnvironment().portalWaitMs})
{
}

PortalKeys::PortalKeys(const QDBusConnection& bus, QString tokenFile, PortalLayout layout, Timings timings)
    : bus_(bus), tokenFile_(std::move(tokenFile)), layout_(std::move(layout)), timings_(timings)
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
    const QDBusMessage types = property("AvailableDeviceTypes");
    if (types.type() != QDBusMessage::ReplyMessage) {
        why_ = "no RemoteDesktop portal on the session bus (" + types.errorMessage().toStdString() + ")";
        return;
    }
    if (!(types.arguments().value(0).value<QDBusVariant>().variant().toUInt() & keyboardDevice)) {
        why_ = "the RemoteDesktop portal offers no keyboard";
        return;
    }
    version_ = property("version").arguments().value(0).value<QDBusVariant>().variant().toUInt();
}

// Runs from event handling inside request()'s wait loop; setting response_ is what ends that loop.
void PortalKeys::answered(uint response, const QVariantMap& results)
{
    response_ = response;
    results_ = results;
}

// The portal ended the session (the user took the permission back, the desktop
// restarted its service): the next keys open a new one.
void PortalKeys::sessionClosed() { forgetSession(); }

// The session in use is no longer watched or used; the next keys open a new one.
QString PortalKeys::forgetSession()
{
    if (!session_.isEmpty())
        bus_.disconnect(QString(), session_, sessionInterface, "Closed", this, SLOT(sessionClosed()));
    return std::exchange(session_, QString());
}

// A portal request: the call hands back a request object whose Response signal brings
// the answer, perhaps after the user was asked. One that gets no answer in time is
// closed, which takes its dialog away.
bool PortalKeys::request(const QString& method, QList<QVariant> args, const Wait& wait, QVariantMap& results,
                         std::string& why)
{
    const QString token = freshToken();
    QString sender = bus_.baseService().mid(1);
    sender.replace('.', '_');
    const QString requestPath = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
    // Listening before the call: the answer may come before the call's reply.
    bus_.connect(QString(), requestPath, requestInterface, "Response", this, SLOT(answered(uint, QVariantMap)));
    response_.reset();
    results_.clear();
    QVariantMap options = args.last().toMap();
    options["handle_token"] = token;
    args.last() = options;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, remoteDesktop, method);
    call.setArguments(args);
    const QDBusMessage reply = bus_.call(call, QDBus::Block, callTimeoutMs);
    bool ok = reply.type() == QDBusMessage::ReplyMessage;
    if (!ok)
        why = "the RemoteDesktop portal refused " + method.toStdString() + ": " + reply.errorMessage().toStdString();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timings_.answerMs);
    while (ok && !response_ && !stopped_ && std::chrono::steady_clock::now() < deadline)
        turnOnce(wait, 20);
    bus_.disconnect(QString(), requestPath, requestInterface, "Response", this, SLOT(answered(uint, QVariantMap)));
    if (ok && !response_) {
        bus_.call(QDBusMessage::createMethodCall(service, requestPath, requestInterface, "Close"), QDBus::NoBlock);
        why = stopped_ ? "the question was withdrawn (stopped by " + std::string(stoppedBy_) + ")"
                       : "nobody answered the desktop's question within " +
                             QString::number(timings_.answerMs / 1000.0).toStdString() +
                             " s (ZENTHOST_PORTAL_WAIT); it was withdrawn, and the next keys ask again";
        ok = false;
    } else if (ok && *response_ != 0) {
        why = *response_ == 1 ? "the desktop's question was cancelled; the next keys ask again"
                              : "the RemoteDesktop portal ended " + method.toStdString() + "; the next keys try again";
        ok = false;
    }
    results = results_;
    return ok;
}

void PortalKeys::closeSession(const QString& session)
{
    if (!session.isEmpty())
        bus_.call(QDBusMessage::createMethodCall(service, session, sessionInterface, "Close"), QDBus::NoBlock);
}

bool PortalKeys::openSession(const Wait& wait, std::string& why)
{
    QVariantMap results;
    if (!request("CreateSession", {QVariantMap{{"session_handle_token", freshToken()}}}, wait, results, why))
        return false;
    const QString session = results.value("session_handle").toString();
    if (session.isEmpty()) {
        why = "the RemoteDesktop portal gave no session";
        return false;
    }
    // Whatever happens from here, a session that is not used is closed.
    auto fail = [&](const std::string& reason) {
        closeSession(session);
        if (!reason.empty())
            why = reason;
        return false;
    };
    const QDBusObjectPath handle(session);
    QVariantMap select{{"types", keyboardDevice}};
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
        return fail("");
    if (!(results.value("devices").toUInt() & keyboardDevice))
        return fail("the RemoteDesktop portal gave no keyboard");
    const QString token = results.value("restore_token").toString();
    if (!token.isEmpty()) {
        QDir().mkpath(QFileInfo(tokenFile_).path());
        QSaveFile out(tokenFile_);
        if (!out.open(QIODevice::WriteOnly) || out.write(token.toUtf8()) < 0 || !out.commit())
            qWarning().noquote() << "the portal's restore token cannot be kept in" << tokenFile_ << ":"
                                 << out.errorString();
    }
    session_ = session;
    bus_.connect(QString(), session_, sessionInterface, "Closed", this, SLOT(sessionClosed()));
    // GNOME adds the session's keyboard at its first key event and loses the keys that
    // come while it does: a lone Control tap brings it up before the text.
    notify(XKB_KEY_Control_L, true, nullptr);
    notify(XKB_KEY_Control_L, false, nullptr);
    awaitAnswers(nullptr);
    const auto ready = std::chrono::steady_clock::now() + std::chrono::milliseconds(timings_.settleMs);
    while (std::chrono::steady_clock::now() < ready)
        turnOnce(wait, 10);
    return true;
}

// One key event, sent once the portal has answered every call before it, as its threads
// may hand calls that overlap to the desktop in either order; but for a press that may
// overlap the release before it (see press).
bool PortalKeys::notify(std::uint32_t keysym, bool down, std::string* why, bool overlap)
{
    const bool ok = overlap || awaitAnswers(why);
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, remoteDesktop, "NotifyKeyboardKeysym");
    call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariantMap{} << static_cast<int>(keysym)
         << static_cast<uint>(down ? 1 : 0);
    unanswered_.push_back(bus_.asyncCall(call, callTimeoutMs));
    if (down)
        down_.push_back(keysym);
    else
        std::erase(down_, keysym);
    return ok;
}

// Waits for the portal's answers to the calls sent; false, with the first refusal in
// `why`, when it refused one.
bool PortalKeys::awaitAnswers(std::string* why)
{
    bool ok = true;
    for (QDBusPendingCall& reply : unanswered_) {
        reply.waitForFinished();
        if (!reply.isError())
            continue;
        if (why && why->empty())
            *why = "the RemoteDesktop portal refused a key: " + reply.error().message().toStdString();
        ok = false;
    }
    unanswered_.clear();
    return ok;
}

// The modifiers the key does not want up, those it wants down, then the key, let go
// before the next one. The first of these goes without waiting for the release of the
// key before when either order gives the same: two releases; the press of a modifier
// the desktop may not hold for that key (it may type a symbol on another key than
// ours, holding that key's level modifiers until its release); the press of a key on
// none of the keys the desktop may have typed that one on, typed with every modifier
// the desktop may hold for it.
bool PortalKeys::press(const PortalKey& key, std::string* why)
{
    auto has = [](const auto& keys, auto k) { return std::find(keys.begin(), keys.end(), k) != keys.end(); };
    const std::optional<PortalKey> before = std::exchange(before_, std::nullopt);
    bool first = before && before->anywhere;
    for (std::size_t i = down_.size(); i-- > 0;)
        if (!has(key.held, down_[i])) {
            if (!notify(down_[i], false, why, std::exchange(first, false)))
                return false;
        }
    for (std::uint32_t mod : key.held)
        if (!has(down_, mod)) {
            if (!notify(mod, true, why, std::exchange(first, false) && !has(before->anywhere->held, mod)))
                return false;
        }
    const bool overlap = first && key.anywhere &&
                         std::none_of(key.anywhere->keycodes.begin(), key.anywhere->keycodes.end(),
                                      [&](unsigned kc) { return has(before->anywhere->keycodes, kc); }) &&
                         std::all_of(before->anywhere->held.begin(), before->anywhere->held.end(),
                                     [&](std::uint32_t mod) { return has(key.held, mod); });
    if (!notify(key.keysym, true, why, overlap) || !notify(key.keysym, false, why))
        return false;
    before_ = key;
    return true;
}

// Whatever is down goes up, the last pressed first, whether or not the portal took it;
// then every answer is in.
void PortalKeys::releaseAll(std::string* why)
{
    before_.reset();
    while (!down_.empty())
        notify(down_.back(), false, why);
    awaitAnswers(why);
}

bool PortalKeys::send(const std::vector<platform::KeyStroke>& strokes, int pauseMs, const Wait& wait, std::string* why)
{
    auto failed = [&](const std::string& r) {
        if (why)
            *why = r;
        return false;
    };
    if (!connected())
        return failed(why_);
    // Every stroke's symbol first, so that a fault anywhere sends nothing.
    std::vector<keys::PlannedKey> planned;
    for (const auto& stroke : strokes) {
        planned.push_back(keys::planKey(stroke));
        if (!planned.back().keysym)
            return failed("no key symbol for \"" + platform::toNotation(stroke) + "\"; no key was sent");
    }
    stopped_ = false;
    std::string reason;
    if (session_.isEmpty() && !openSession(wait, reason))
        return failed(reason);
    const auto onLayout = layout_ ? layout_(planned) : withoutLayout(planned);
    std::vector<platform::KeyStroke> leftOut;
    std::size_t sent = 0;
    auto turned = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < planned.size() && !stopped_ && reason.empty(); ++i) {
        if (!onLayout[i]) {
            leftOut.push_back(strokes[i]);
            continue;
        }
        if (!press(*onLayout[i], &reason))
            break;
        ++sent;
        if (pauseMs > 0) {
            turnOnce(wait, pauseMs);
            turned = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - turned > turnEvery) {
            turnOnce(wait, 0);
            turned = std::chrono::steady_clock::now();
        }
    }
    releaseAll(&reason);
    if (!reason.empty()) {
        // A session the portal no longer takes keys for is opened anew at the next keys.
        closeSession(forgetSession());
        return failed(reason + " (after " + std::to_string(sent) + " of " + std::to_string(planned.size()) + " keys)");
    }
    if (stopped_)
        return failed("the typing was stopped by " + std::string(stoppedBy_) + " after " + std::to_string(sent) +
                      " of " + std::to_string(planned.size()) + " keys");
    if (!leftOut.empty())
        return failed(named(leftOut) + (leftOut.size() == 1 ? " is" : " are") +
                      " not on the keyboard layout, so the desktop cannot type " +
                      (leftOut.size() == 1 ? "it" : "them") + "; the rest was typed");
    return true;
}

// A send in progress lets go of everything at its next key; outside one nothing is down.
void PortalKeys::stopBy(const char* who)
{
    stopped_ = true;
    stoppedBy_ = who;
}

}  // namespace desktop

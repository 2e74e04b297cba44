// SPDX-License-Identifier: MIT
#include "platform/desktop/keys/XTestSender.h"

#include <QDebug>

#include <algorithm>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "platform/desktop/keys/TypingPlan.h"

namespace desktop::keys {

namespace {

// Lent key codes go back to empty once no keys have been sent for this long.
constexpr int giveBackDelayMs = 1000;
// How long a person is given to let go of modifiers a real keyboard holds.
constexpr int heldModifierWaitMs = 1000;

const char* modifierName(unsigned mask) { return mask == ShiftMask ? "Shift" : mask == ControlMask ? "Ctrl" : "Alt"; }

}  // namespace

XTestSender::XTestSender(std::shared_ptr<XDisplay> x) : x_(x), userStop_(std::move(x))
{
    giveBackTimer_.setSingleShot(true);
    QObject::connect(&giveBackTimer_, &QTimer::timeout, [this] {
        if (sending_)
            giveBackTimer_.start(giveBackDelayMs);
        else
            keymap_->giveBack();
    });
    if (!x_->connected())
        return;
    Display* dpy = x_->get();
    guard_ = std::make_unique<KeyGuard>(dpy, DisplayString(dpy));
    keymap_ = std::make_unique<XKeymap>(*x_, guard_.get());
}

std::string XTestSender::unguarded() const
{
    if (!guard_ || guard_->guarding())
        return {};
    return guard_->whyNot().empty() ? "the guardian did not start" : guard_->whyNot();
}

XTestSender::~XTestSender()
{
    if (!x_->connected())
        return;
    hold(0);
    flush();
    keymap_->giveBack();
}

void XTestSender::flush()
{
    XSync(x_->get(), False);
    guard_->flushed();
}

void XTestSender::press(unsigned kc)
{
    guard_->pressing(kc);
    XTestFakeKeyEvent(x_->get(), kc, True, CurrentTime);
    XTestFakeKeyEvent(x_->get(), kc, False, CurrentTime);
    guard_->released(kc);
}

void XTestSender::hold(unsigned want)
{
    for (int bit = 0; bit < 8; ++bit)
        if ((held_ & ~want) & (1u << bit)) {
            XTestFakeKeyEvent(x_->get(), keymap_->modifierKey(bit), False, CurrentTime);
            guard_->released(keymap_->modifierKey(bit));
        }
    for (int bit = 0; bit < 8; ++bit)
        if ((want & ~held_) & (1u << bit)) {
            guard_->pressing(keymap_->modifierKey(bit));
            XTestFakeKeyEvent(x_->get(), keymap_->modifierKey(bit), True, CurrentTime);
        }
    held_ = want;
}

// Modifier keys still down from the click are let up for the keys and not pressed
// again. X Test cannot let up a key a real keyboard holds: then the person is given a
// moment to let go.
void XTestSender::releaseUserModifiers(const Wait& wait)
{
    char keys[32] = {};
    XQueryKeymap(x_->get(), keys);
    unsigned released = 0;
    for (unsigned kc = 8; kc < 256; ++kc) {
        if (!(keys[kc / 8] & (1 << (kc % 8))) || !keymap_->isHeldModifier(kc))
            continue;
        XTestFakeKeyEvent(x_->get(), kc, False, CurrentTime);
        released |= keymap_->modifierOf(kc);
    }
    x_->synced();
    keymap_->loadState();
    for (int waited = 0; (keymap_->modifiersDown() & released) && waited < heldModifierWaitMs && wait; waited += 20) {
        wait(20);
        keymap_->loadState();
    }
}

const char* XTestSender::userInterrupted()
{
    if (!userStop_.due())
        return nullptr;
    std::vector<unsigned> own;
    for (int bit = 0; bit < 8; ++bit)
        if (held_ & (1u << bit))
            own.push_back(keymap_->modifierKey(bit));
    bool looked = false;
    const char* why = userStop_.check(own, &looked);
    // The look was a round trip: every key sent before it has reached the server.
    if (looked)
        guard_->flushed();
    return why;
}

bool XTestSender::send(const std::vector<platform::KeyStroke>& strokes, int pauseMs, const Wait& wait,
                       std::string* whyNot)
{
    auto fail = [&](std::string text) {
        if (whyNot)
            *whyNot = std::move(text);
        return false;
    };
    if (!x_->connected())
        return fail(x_->whyNot());
    if (sending_)
        return fail("keys are being sent already");
    if (!keymap_->load())
        return fail("the keyboard map cannot be read");
    keymap_->loadState();
    if (!saidUnguarded_ && !guard_->guarding()) {
        saidUnguarded_ = true;
        qWarning().noquote() << "the keyboard is not guarded against the host ending while it types:"
                             << QString::fromStdString(unguarded());
    }

    // Everything the keyboard must offer is checked before the first key, and what its
    // layout lacks is noted, key by key.
    const std::vector<PlannedKey> plan = planKeys(strokes);
    // Caps Lock turns a letter on a key code shared with another symbol to its capital;
    // a lock typed by the strokes may turn it on between keys lent before it.
    keymap_->pairAnySymbols(
        !keymap_->capsLocked() &&
            std::none_of(plan.begin(), plan.end(), [](const PlannedKey& p) { return isLockKeysym(p.keysym); }),
        wait);
    std::vector<Keysym> lacking(plan.size(), 0);
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const unsigned mask = keymap_->modifierMask(plan[i].mods);
        for (int bit = 0; bit < 8; ++bit)
            if ((mask & (1u << bit)) && !keymap_->modifierKey(bit))
                return fail(std::string("the keyboard has no key for ") + modifierName(1u << bit));
        if (!keymap_->find(plan[i]))
            lacking[i] = plan[i].keysym;
    }
    const std::size_t capacity = keymap_->capacity();
    if (capacity == 0 && std::any_of(lacking.begin(), lacking.end(), [](Keysym ks) { return ks != 0; }))
        return fail("the keyboard has no spare key code for the characters its layout lacks");

    sending_ = true;
    stopped_ = false;
    giveBackTimer_.stop();
    auto waitHere = [&](int ms) {
        waiting_ = true;
        wait(ms);
        waiting_ = false;
    };
    const Wait pause = wait ? Wait(waitHere) : Wait();
    releaseUserModifiers(pause);
    userStop_.start();
    bool ok = true;
    // Checked before each change the guardian would have to undo.
    auto unguarded = [&](std::size_t keysSent) {
        std::string why;
        if (guard_->watching(&why))
            return false;
        stopped_ = true;
        ok = fail("the typing was stopped after " + std::to_string(keysSent) + " of " + std::to_string(plan.size()) +
                  " keys: " + why);
        return true;
    };
    // Stretches of keys whose lacking characters fit into the key codes there are to lend.
    for (std::size_t i = 0; ok && i < plan.size();) {
        std::vector<Keysym> needed;
        std::size_t end = i;
        for (; end < plan.size(); ++end) {
            const Keysym ks = lacking[end];
            if (ks == 0 || std::find(needed.begin(), needed.end(), ks) != needed.end())
                continue;
            needed.push_back(ks);
            if (keymap_->codesFor(needed) > capacity) {
                needed.pop_back();
                break;
            }
        }
        if (unguarded(i))
            break;
        if (!keymap_->lend(needed, pause)) {
            ok = fail("no key code could be lent to the characters from key " + std::to_string(i + 1));
            break;
        }
        for (; i < end; ++i) {
            const char* user = stopped_ ? stoppedBy_ : userInterrupted();
            if (user) {
                stopped_ = true;
                ok = fail("the typing was stopped by " + std::string(user) + " after " + std::to_string(i) + " of " +
                          std::to_string(plan.size()) + " keys");
                break;
            }
            if (unguarded(i))
                break;
            const PlannedKey& p = plan[i];
            std::optional<XKeymap::Press> found = keymap_->find(p);
            // A lock key typed by the strokes may have changed what the layout gives.
            if (!found && p.keysym && keymap_->lend({p.keysym}, pause))
                found = keymap_->find(p);
            if (!found) {
                ok = fail("key " + std::to_string(i + 1) + " cannot be typed on this keyboard" +
                          (keymap_->capacity() ? "" : ": its map has no key for it and no spare key code to lend"));
                break;
            }
            hold(found->mods | keymap_->modifierMask(p.mods));
            press(found->keycode);
            keymap_->used(found->keycode);
            if (!p.ch && isLockKeysym(p.keysym)) {
                flush();
                keymap_->loadState();
            }
            if (pauseMs > 0 && i + 1 < plan.size() && wait) {
                XFlush(x_->get());
                pause(pauseMs);
            }
        }
    }
    hold(0);
    flush();
    sending_ = false;
    keymap_->settleFromNow();
    if (stopped_)
        keymap_->giveBack();
    else if (keymap_->anyLent())
        giveBackTimer_.start(giveBackDelayMs);
    x_->drain();
    return ok;
}

void XTestSender::stopBy(const char* who)
{
    if (!x_->connected())
        return;
    if (sending_) {
        stopped_ = true;
        stoppedBy_ = who;
        // Inside a wait the typing is between keys: what it holds can go at once.
        if (waiting_) {
            hold(0);
            flush();
        }
        return;
    }
    giveBackTimer_.stop();
    keymap_->giveBack();
}

}  // namespace desktop::keys

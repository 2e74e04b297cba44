// SPDX-License-Identifier: MIT
#include "platform/desktop/BarShortcut.h"

#include <QGuiApplication>
#include <QStringList>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <memory>

// After Qt's headers: Xlib's macros (Bool, Status) would break them.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstring>
#include <string>

namespace desktop {

namespace {

// Caps Lock and Num Lock (Mod2 on every common layout) must not keep the key from working.
constexpr unsigned lockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

QNativeInterface::QX11Application* x11()
{
    if (QGuiApplication::platformName() != "xcb")
        return nullptr;
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
}

// The root of the first screen; grab and ungrab must name the same window.
xcb_window_t rootOf(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

// "Super+Z" into modifier mask and key symbol; false with why for anything else.
bool parseKeys(const QString& text, unsigned& mods, KeySym& sym, QString& why)
{
    const QStringList parts = text.split('+', Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        why = "no key named";
        return false;
    }
    mods = 0;
    // Every part but the last must be a modifier, so "Super+Z" gives Mod4 and leaves "Z" as the
    // key.
    for (int i = 0; i + 1 < parts.size(); ++i) {
        const QString m = parts[i].trimmed().toLower();
        if (m == "super" || m == "meta" || m == "win" || m == "mod4")
            mods |= XCB_MOD_MASK_4;
        else if (m == "ctrl" || m == "control")
            mods |= XCB_MOD_MASK_CONTROL;
        else if (m == "alt" || m == "mod1")
            mods |= XCB_MOD_MASK_1;
        else if (m == "shift")
            mods |= XCB_MOD_MASK_SHIFT;
        else {
            why = "\"" + parts[i] + "\" is not a modifier (Super, Ctrl, Alt, Shift)";
            return false;
        }
    }
    const QString key = parts.last().trimmed();
    // X key names are case-sensitive: the name is tried as typed ("F5", "Return"), then in lower
    // case, so that "SPACE" finds "space".
    sym = XStringToKeysym(key.toLatin1().constData());
    if (sym == NoSymbol)
        sym = XStringToKeysym(key.toLower().toLatin1().constData());
    if (sym == NoSymbol) {
        why = "\"" + key + "\" is not a key name";
        return false;
    }
    return true;
}

// The key at a Latin letter's or digit's place on a US keyboard, by the key's XKB name
// (AB01 for "z"): the shortcut stays where the user's hands know it on layouts that have
// no Latin letters (Russian, Greek, Hebrew, ...). 0 when there is no such key.
KeyCode keyAtLatinPlace(Display* display, KeySym sym)
{
    static const char* const rows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const char* const rowNames[] = {"AE", "AD", "AC", "AB"};
    const KeySym lower = sym >= 'A' && sym <= 'Z' ? sym + ('a' - 'A') : sym;
    std::string name;
    for (int r = 0; r < 4 && name.empty(); ++r)
        for (int i = 0; rows[r][i]; ++i)
            if (static_cast<KeySym>(rows[r][i]) == lower)
                name = std::string(rowNames[r]) + char('0' + (i + 1) / 10) + char('0' + (i + 1) % 10);
    if (name.empty())
        return 0;
    XkbDescPtr xkb = XkbGetMap(display, 0, XkbUseCoreKbd);
    if (!xkb)
        return 0;
    KeyCode found = 0;
    if (XkbGetNames(display, XkbKeyNamesMask, xkb) == Success && xkb->names && xkb->names->keys)
        for (int kc = xkb->min_key_code; kc <= xkb->max_key_code && !found; ++kc)
            if (std::strncmp(xkb->names->keys[kc].name, name.c_str(), XkbKeyNameLength) == 0)
                found = static_cast<KeyCode>(kc);
    XkbFreeKeyboard(xkb, 0, True);
    return found;
}

bool grabFails(xcb_connection_t* c, xcb_keycode_t code, uint16_t mods)
{
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(c,
                          xcb_grab_key_checked(c, 1, rootOf(c), mods, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
        &std::free);
    return error != nullptr;
}

// The modifier of `mods` whose key another program grabs on its own (icewm takes Super for
// its menu): pressing it starts that program's grab, so a shortcut with it never arrives
// here, though its own grab succeeded. Told by a grab of the key that the other one's
// refuses; empty when none.
QString modifierTakenElsewhere(Display* display, xcb_connection_t* c, unsigned mods)
{
    static const struct {
        unsigned mask;
        int index;
        const char* name;
    } modifiers[] = {{XCB_MOD_MASK_4, Mod4MapIndex, "Super"},
                     {XCB_MOD_MASK_CONTROL, ControlMapIndex, "Ctrl"},
                     {XCB_MOD_MASK_1, Mod1MapIndex, "Alt"},
                     {XCB_MOD_MASK_SHIFT, ShiftMapIndex, "Shift"}};
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map)
        return {};
    QString taken;
    for (const auto& m : modifiers) {
        if (!(mods & m.mask))
            continue;
        for (int k = 0; k < map->max_keypermod && taken.isEmpty(); ++k) {
            const KeyCode code = map->modifiermap[m.index * map->max_keypermod + k];
            if (!code)
                continue;
            if (grabFails(c, code, XCB_MOD_MASK_ANY))
                taken = m.name;
            else
                xcb_ungrab_key(c, code, rootOf(c), XCB_MOD_MASK_ANY);
        }
    }
    XFreeModifiermap(map);
    xcb_flush(c);
    return taken;
}

}  // namespace

BarShortcut::BarShortcut(std::function<void()> pressed) : pressed_(std::move(pressed))
{
    keys_ = qEnvironmentVariableIsSet("ZENTHOST_SHORTCUT") ? qEnvironmentVariable("ZENTHOST_SHORTCUT") : "Super+Z";
    if (keys_.compare("none", Qt::CaseInsensitive) == 0) {
        why_ = "no shortcut asked for";
        return;
    }
    auto* x = x11();
    if (!x || !x->display()) {
        why_ = "not on X11: bind `zenthost --focus-bar` to a key in the compositor";
        return;
    }
    KeySym sym = NoSymbol;
    unsigned mods = 0;
    if (!parseKeys(keys_, mods, sym, why_)) {
        why_ = "ZENTHOST_SHORTCUT=" + keys_ + ": " + why_;
        return;
    }
    KeyCode code = XKeysymToKeycode(x->display(), sym);
    if (!code)
        code = keyAtLatinPlace(x->display(), sym);
    if (!code) {
        why_ = keys_ + ": the keyboard has no such key";
        return;
    }
    xcb_connection_t* c = x->connection();
    const QString instead =
        "; set ZENTHOST_SHORTCUT to another key (such as Ctrl+Alt+Z), or bind `zenthost "
        "--focus-bar` to a key in the window manager";
    const QString taken = modifierTakenElsewhere(x->display(), c, mods);
    if (!taken.isEmpty()) {
        why_ =
            keys_ + " never arrives: another program (the window manager) takes the " + taken + " key itself" + instead;
        return;
    }
    for (unsigned lock : lockMasks) {
        if (grabFails(c, code, static_cast<uint16_t>(mods | lock))) {
            for (unsigned undo : lockMasks)
                xcb_ungrab_key(c, code, rootOf(c), static_cast<uint16_t>(mods | undo));
            xcb_flush(c);
            why_ = keys_ + " is taken by another program" + instead;
            return;
        }
    }
    keycode_ = code;
    modifiers_ = mods;
    qGuiApp->installNativeEventFilter(this);
}

BarShortcut::~BarShortcut()
{
    // Without a key there is neither a filter nor a grab to undo.
    if (!keycode_)
        return;
    qGuiApp->removeNativeEventFilter(this);
    if (auto* x = x11()) {
        xcb_connection_t* c = x->connection();
        for (unsigned lock : lockMasks)
            xcb_ungrab_key(c, static_cast<xcb_keycode_t>(keycode_), rootOf(c),
                           static_cast<uint16_t>(modifiers_ | lock));
        // The ungrabs are only queued until the flush sends them.
        xcb_flush(c);
    }
}

// Returns true, which ends the event's handling in Qt, only for the grabbed key with exactly its
// modifiers.
bool BarShortcut::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
    if (type != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks an event sent by another client; the rest is the event's type.
    const auto kind = event->response_type & 0x7f;
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE)
        return false;
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    // Drops the lock bits, and with 0xff the mouse button bits above the eight modifiers: with Num
    // Lock on, Super+Z arrives as 0x50 and compares as 0x40.
    const unsigned mods = key->state & ~(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2) & 0xff;
    if (key->detail != keycode_ || mods != modifiers_)
        return false;
    if (kind == XCB_KEY_PRESS)
        // Once this event is done with: the focus moves and windows are raised.
        QTimer::singleShot(0, qGuiApp, [this] { pressed_(); });
    // The release is swallowed too, without calling `pressed_`, so Qt does not see half a
    // keystroke.
    return true;
}

}  // namespace desktop

/*
 * Types key strokes into other programs' windows through the X Test extension, on an X connection
 * separate from Qt's. A send reads the keyboard map and lock state, checks what the strokes need,
 * lets up held modifiers, moves the focus off the host, and then presses keys stretch by stretch.
 * Characters the layout lacks get unused key codes for a while, which a timer empties again later.
 * Focus events keep track of the last foreign window, which is where keys go after a click on the
 * bar. For a program just started, the calls run in order: programStarting(), programStarted(),
 * then programFocused() until it returns true.
 */
#include "platform/desktop/XKeys.h"

// Qt first: the X headers define macros (None, Bool, KeyPress, ...) that clash with Qt.
#include <QDebug>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <unordered_map>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace desktop {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A spare key code is given a new character only this long after its last key, so that
// every program has read the key with the mapping it was typed with.
constexpr milliseconds spareSettle{250};
// Spare key codes go back to empty once no keys have been sent for this long.
constexpr int restoreDelayMs = 1000;
// How long a person is given to let go of modifiers a real keyboard holds.
constexpr int heldModifierWaitMs = 1000;
// How long a window manager is given to focus a started program's window itself.
constexpr milliseconds windowManagerGrace{300};

struct KeysymUnicode {
    unsigned keysym;
    char32_t ucs;
};

// The keysyms older than Unicode keysyms, with their characters (from the X headers).
constexpr KeysymUnicode legacyKeysyms[] = {
#include "KeysymUnicode.inc"
    {0, 0},
};

// Built at first use. The {0, 0} entry that ends the table is skipped, and where a keysym is
// listed twice the first entry stays, since emplace() does not overwrite.
const std::unordered_map<unsigned, char32_t>& legacyToUcs()
{
    static const auto map = [] {
        std::unordered_map<unsigned, char32_t> m;
        for (const auto& e : legacyKeysyms)
            if (e.keysym)
                m.emplace(e.keysym, e.ucs);
        return m;
    }();
    return map;
}

const std::unordered_map<char32_t, unsigned>& ucsToLegacy()
{
    static const auto map = [] {
        std::unordered_map<char32_t, unsigned> m;
        for (const auto& e : legacyKeysyms)
            if (e.keysym)
                m.emplace(e.ucs, e.keysym);  // the first keysym of a character is its usual one
        return m;
    }();
    return map;
}

// In these two ranges a keysym has the same number as its character; the control characters
// between them, 0x7F to 0x9F, are left out.
bool latin1(unsigned long v) { return (v >= 0x20 && v <= 0x7E) || (v >= 0xA0 && v <= 0xFF); }

// Gives 0 when the keysym stands for no character known here, so callers can use 0 as "none".
char32_t keysymToUcs(KeySym ks)
{
    if (latin1(ks))
        return static_cast<char32_t>(ks);
    // Unicode keysyms are the code point plus 0x1000000: 0x10020AC gives 0x20AC, the euro sign.
    if (ks >= 0x1000000 && ks <= 0x110FFFF)
        return static_cast<char32_t>(ks - 0x1000000);
    auto it = legacyToUcs().find(static_cast<unsigned>(ks));
    return it == legacyToUcs().end() ? 0 : it->second;
}

// The reverse of keysymToUcs(). An older keysym is preferred where the table has one; otherwise
// the Unicode form is built, so U+1F600 without an entry becomes 0x101F600.
KeySym ucsToKeysym(char32_t c)
{
    if (latin1(c))
        return c;
    auto it = ucsToLegacy().find(c);
    return it != ucsToLegacy().end() ? it->second : 0x1000000 | c;
}

KeySym namedKeysym(platform::NamedKey key)
{
    using platform::NamedKey;
    // Counts on F1 to F16 being consecutive in NamedKey, as they are among the keysyms: F5 is
    // XK_F1 + 4, which is XK_F5.
    if (key >= NamedKey::F1 && key <= NamedKey::F16)
        return XK_F1 + (static_cast<int>(key) - static_cast<int>(NamedKey::F1));
    switch (key) {
    case NamedKey::Backspace: return XK_BackSpace;
    case NamedKey::Break: return XK_Break;
    case NamedKey::CapsLock: return XK_Caps_Lock;
    case NamedKey::Clear: return XK_Clear;
    case NamedKey::Delete: return XK_Delete;
    case NamedKey::Down: return XK_Down;
    case NamedKey::End: return XK_End;
    case NamedKey::Enter: return XK_Return;
    case NamedKey::Escape: return XK_Escape;
    case NamedKey::Help: return XK_Help;
    case NamedKey::Home: return XK_Home;
    case NamedKey::Insert: return XK_Insert;
    case NamedKey::Left: return XK_Left;
    case NamedKey::NumLock: return XK_Num_Lock;
    case NamedKey::PageDown: return XK_Next;
    case NamedKey::PageUp: return XK_Prior;
    case NamedKey::PrintScreen: return XK_Print;
    case NamedKey::Right: return XK_Right;
    case NamedKey::ScrollLock: return XK_Scroll_Lock;
    case NamedKey::Tab: return XK_Tab;
    case NamedKey::Up: return XK_Up;
    case NamedKey::Add: return XK_KP_Add;
    case NamedKey::Subtract: return XK_KP_Subtract;
    case NamedKey::Multiply: return XK_KP_Multiply;
    case NamedKey::Divide: return XK_KP_Divide;
    default: return NoSymbol;
    }
}

// Lock keys change state when pressed and keep it after release. So releaseUserModifiers() leaves
// them alone, and send() reads the keyboard state again after typing one.
bool isLockKeysym(KeySym ks)
{
    switch (ks) {
    case XK_Caps_Lock:
    case XK_Shift_Lock:
    case XK_Num_Lock:
    case XK_Scroll_Lock:
    case XK_ISO_Lock:
    case XK_ISO_Level3_Lock:
    case XK_ISO_Level5_Lock:
    case XK_ISO_Group_Lock:
        return true;
    default:
        return false;
    }
}

// X errors on our connections are counted, not fatal (a window may go away at any
// time); errors on any other connection go to the handler that was there before.
std::vector<Display*> ourDisplays;
XErrorHandler previousHandler = nullptr;
// Only ever grows; synced() compares it before and after a round trip to learn whether requests
// failed.
int errorCount = 0;

int onXError(Display* d, XErrorEvent* e)
{
    if (std::find(ourDisplays.begin(), ourDisplays.end(), d) != ourDisplays.end()) {
        ++errorCount;
        return 0;
    }
    return previousHandler ? previousHandler(d, e) : 0;
}

// The handler is set once however many connections are opened. Setting it again would store
// onXError as its own predecessor, and an error on a foreign connection would then recurse without
// end.
void installErrorHandler(Display* d)
{
    static bool installed = false;
    if (!installed) {
        previousHandler = XSetErrorHandler(onXError);
        installed = true;
    }
    ourDisplays.push_back(d);
}

// Picks the display the host itself is on, preferring the name of Qt's own connection to DISPLAY.
// On Wayland, DISPLAY leads to the X server for X programs. On other Qt platforms DISPLAY is
// ignored even when set, and `why` is filled whenever no name is returned.
std::optional<std::string> hostDisplayName(std::string& why)
{
    if (!qGuiApp) {
        why = "no application";
        return std::nullopt;
    }
    const QString platform = QGuiApplication::platformName();
    const char* env = std::getenv("DISPLAY");
    if (platform == "xcb") {
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            if (Display* d = x11->display())
                return std::string(DisplayString(d));
        if (env && *env)
            return std::string(env);
        why = "no X display";
        return std::nullopt;
    }
    if (platform.startsWith("wayland")) {
        if (env && *env)
            return std::string(env);
        why = "a Wayland session without X";
        return std::nullopt;
    }
    why = "the host is not on an X display (Qt platform \"" + platform.toStdString() + "\")";
    return std::nullopt;
}

}  // namespace

KeySettings KeySettings::fromEnvironment()
{
    KeySettings s;
    // Leaves `into` at its default when the variable is unset, empty or unusable; only the last
    // case is worth a warning.
    auto read = [](const char* name, int& into, long max) {
        const char* v = std::getenv(name);
        if (!v || !*v)
            return;
        char* end = nullptr;
        // strtol() reports overflow through errno but does not clear it on success, so an older
        // error would otherwise reject a good value.
        errno = 0;
        const long n = std::strtol(v, &end, 10);
        // The number must fill the whole text: "250" is taken, while "250ms" stops at "m" and is
        // refused.
        if (*end || errno || n < 0 || n > max) {
            qWarning().noquote() << QString("%1=%2 is not a number of milliseconds from 0 to %3; %4 is used")
                                        .arg(name, v)
                                        .arg(max)
                                        .arg(into);
            return;
        }
        into = static_cast<int>(n);
    };
    read("ZENTHOST_KEY_PAUSE", s.pauseMs, 10000);
    read("ZENTHOST_KEY_WAIT", s.programWaitMs, 60000);
    return s;
}

// The connection and all that is known about the keyboard and windows on it. A null `dpy` means
// not connected, with the reason in `why`; methods that talk to the server need it to be set.
struct XKeys::Impl {
    Display* dpy = nullptr;
    std::string why;
    Window root = 0;
    Atom netWmPid = 0, wmState = 0, wmSelection = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    QTimer restoreTimer;
    Window lastForeign = 0;  // the other program's window that had the focus last
    // True while send() runs. Its wait callback may let other calls in, so a second send() is
    // refused, restoreSpares() puts itself off, and stop() only leaves a request.
    bool sending = false;
    bool stopped = false;  // asked to stop the send in progress

    XkbDescPtr xkb = nullptr;
    // Modifier bits as loadState() last read them: `locked` stay in force without a key being
    // held, `baseMods` come from keys that are down.
    unsigned locked = 0, baseMods = 0;
    int group = 0;
    KeyCode modKey[8] = {};  // the key pressed for each real modifier
    // `altMask` is the modifier bit that carries Alt or Meta, 0 if none does; `pressable` has the
    // bits with a key in modKey; `held` has the bits hold() has pressed and not yet let up.
    unsigned altMask = 0, pressable = 0, held = 0;

    // A key code on loan. `syms` is what it was given, lowest level first, and is empty when the
    // loan failed; `used` is when it was last typed.
    struct Spare {
        KeyCode kc;
        std::vector<KeySym> syms;
        Clock::time_point used;
    };
    std::vector<Spare> spares;

    pid_t programPid = 0;
    // `before` holds the windows shown ahead of the program's start, `appeared` those first seen
    // since, in the order they were noticed.
    std::vector<Window> before, appeared;
    Window programWindow = 0;
    Clock::time_point programSeen;

    struct Press {
        KeyCode kc;
        unsigned mods;  // for the level; the stroke's own modifiers come on top
    };
    // What a stroke asks for, independent of the layout. A named key is looked up by `keysym`, a
    // character by `ch`; `mods` are the stroke's own modifiers.
    struct Plan {
        bool named;
        KeySym keysym;
        char32_t ch;
        unsigned mods;
    };

    // Either ends with a usable connection or leaves `dpy` null and `why` set; a display without
    // the needed extensions is closed again.
    void connect(const std::string& name)
    {
        dpy = XOpenDisplay(name.c_str());
        if (!dpy) {
            why = "cannot open the X display \"" + name + "\"";
            return;
        }
        int event = 0, error = 0, major = 0, minor = 0;
        int op = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
        if (!XTestQueryExtension(dpy, &event, &error, &major, &minor)) {
            why = "the X display \"" + name + "\" has no X Test extension";
        } else if (!XkbQueryExtension(dpy, &op, &event, &error, &xkbMajor, &xkbMinor)) {
            why = "the X display \"" + name + "\" has no keyboard extension";
        }
        if (!why.empty()) {
            XCloseDisplay(dpy);
            dpy = nullptr;
            return;
        }
        // Must precede the requests about other programs' windows below: such a window can vanish
        // at any moment, and Xlib's default handler would end the process.
        installErrorHandler(dpy);
        root = DefaultRootWindow(dpy);
        netWmPid = XInternAtom(dpy, "_NET_WM_PID", False);
        wmState = XInternAtom(dpy, "WM_STATE", False);
        // By convention a window manager owns the selection named after its screen, WM_S0 for
        // screen 0; wmRunning() asks for its owner.
        wmSelection = XInternAtom(dpy, ("WM_S" + std::to_string(DefaultScreen(dpy))).c_str(), False);
        notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(dpy), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { drain(); });
        restoreTimer.setSingleShot(true);
        QObject::connect(&restoreTimer, &QTimer::timeout, [this] { restoreSpares(); });
        // Focus events on the root start the tracking; noteFocus() adds the top-level window that
        // has the focus now. The drain() after it handles events already read while waiting for
        // its replies, for which the notifier would not fire.
        XSelectInput(dpy, root, FocusChangeMask);
        noteFocus();
        drain();
    }

    ~Impl()
    {
        if (!dpy)
            return;
        // Key codes are given back while the connection still works, and the notifier goes before
        // its socket is closed. The display leaves ourDisplays last, because XCloseDisplay() can
        // still deliver errors that onXError() must recognise as ours.
        restoreSpares();
        notifier.reset();
        if (xkb)
            XkbFreeKeyboard(xkb, 0, True);
        XCloseDisplay(dpy);
        std::erase(ourDisplays, dpy);
    }

    // Whether every request so far went through.
    bool synced()
    {
        // X errors arrive some time after the request that caused them. XSync() waits until the
        // server has handled everything sent, so a changed count means a request failed since the
        // last round trip. It also sends what is buffered, which some callers want it for.
        const int before = errorCount;
        XSync(dpy, False);
        return errorCount == before;
    }

    // Events read into Xlib's queue, including those read while waiting for a reply.
    void drain()
    {
        // noteFocus() waits for replies, and events read meanwhile land in Xlib's queue without
        // making the socket readable again. So the queue is looked at until a pass finds no focus
        // event.
        for (;;) {
            bool focusMoved = false;
            while (XPending(dpy)) {
                XEvent e;
                XNextEvent(dpy, &e);
                if (e.type == FocusIn || e.type == FocusOut)
                    focusMoved = true;
            }
            if (!focusMoved)
                break;
            noteFocus();
        }
    }

    // May return None or PointerRoot, which are not windows; callers test for both before walking
    // up the tree.
    Window focus()
    {
        Window f = None;
        int revert = 0;
        XGetInputFocus(dpy, &f, &revert);
        return f;
    }

    // Gives 0 when the window no longer exists, which ends the walks up the tree in the callers.
    Window parent(Window w)
    {
        Window r = 0, p = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(dpy, w, &r, &p, &children, &n))
            return 0;
        if (children)
            XFree(children);
        return p;
    }

    // The child of the root that holds `w`.
    Window topOf(Window w)
    {
        // A client inside a window manager's frame yields the frame. The root itself, or a window
        // that goes away during the walk, yields 0.
        for (Window cur = w; cur && cur != root;) {
            Window p = parent(cur);
            if (p == root)
                return cur;
            cur = p;
        }
        return 0;
    }

    // The process id a window declares about itself, or 0 when it declares none or is gone.
    pid_t pidOf(Window w)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        pid_t pid = 0;
        if (XGetWindowProperty(dpy, w, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
                Success &&
            data) {
            // Xlib hands out 32-bit property values as an array of long, also where long has 64
            // bits, hence the type read here.
            if (type == XA_CARDINAL && format == 32 && count == 1)
                pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
            XFree(data);
        }
        return pid;
    }

    bool hasProperty(Window w, Atom property)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Asks for zero bytes of the value: the returned type alone tells whether the property
        // exists.
        const bool found = XGetWindowProperty(dpy, w, property, 0, 0, False, AnyPropertyType, &type, &format, &count,
                                              &after, &data) == Success &&
                           type != None;
        if (data)
            XFree(data);
        return found;
    }

    // A window of the host itself, or inside one.
    bool isOwn(Window w)
    {
        // The focus may be on an inner window that carries no process id, so its ancestors are
        // asked too, up to the root.
        for (Window cur = w; cur && cur != root; cur = parent(cur))
            if (pidOf(cur) == ::getpid())
                return true;
        return false;
    }

    bool viewable(Window w)
    {
        XWindowAttributes a{};
        return XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
    }

    // Goes down from the root one child at a time to the innermost window under the pointer; 0
    // when the pointer is over the bare root.
    Window underPointer()
    {
        Window r = 0, child = 0, deepest = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        for (Window cur = root; XQueryPointer(dpy, cur, &r, &child, &rx, &ry, &wx, &wy, &mask) && child; cur = child)
            deepest = child;
        return deepest;
    }

    bool wmRunning() { return XGetSelectionOwner(dpy, wmSelection) != None; }

    // Watches the top-level window with the focus, so that its losing the focus is
    // seen, and remembers the last window of another program that had it.
    void noteFocus()
    {
        const Window f = focus();
        if (f == None || f == PointerRoot)
            return;
        // An event mask belongs to one connection, so this does not disturb what the window's
        // owner, or Qt for the host's windows, has selected.
        if (Window top = topOf(f))
            XSelectInput(dpy, top, FocusChangeMask);
        // The host's own windows are passed over, so after a click on the bar this still names the
        // program the user came from.
        if (!isOwn(f))
            lastForeign = f;
    }

    // Top-level windows that are shown: client windows under a window manager's
    // frames (those with WM_STATE), or the root's children when there is none.
    std::vector<Window> topLevels()
    {
        std::vector<Window> out;
        Window r = 0, p = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(dpy, root, &r, &p, &children, &n))
            return out;
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a{};
            // Override-redirect windows are those a window manager leaves alone, such as menus and
            // tooltips; input-only ones show nothing.
            if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable || a.override_redirect ||
                a.c_class == InputOnly)
                continue;
            // Looks at the root's child and two levels below it, enough for a client inside nested
            // frames. If WM_STATE is nowhere there, the child itself counts as the top-level
            // window.
            out.push_back(clientOf(children[i], 2).value_or(children[i]));
        }
        if (children)
            XFree(children);
        return out;
    }

    // Searches depth first and stops at the first window with WM_STATE; `depth` is how many levels
    // below `w` may still be searched.
    std::optional<Window> clientOf(Window w, int depth)
    {
        if (hasProperty(w, wmState))
            return w;
        if (depth == 0)
            return std::nullopt;
        Window r = 0, p = 0, *children = nullptr;
        unsigned n = 0;
        std::optional<Window> found;
        if (XQueryTree(dpy, w, &r, &p, &children, &n)) {
            for (unsigned i = 0; i < n && !found; ++i)
                found = clientOf(children[i], depth - 1);
            if (children)
                XFree(children);
        }
        return found;
    }

    bool hasFocus(Window target)
    {
        const Window f = focus();
        if (f == None || f == PointerRoot)
            return false;
        // Walks up from the focused window, since a program often focuses an inner window and not
        // its top-level one.
        for (Window cur = f; cur && cur != root; cur = parent(cur))
            if (cur == target)
                return true;
        for (Window cur = parent(target); cur && cur != root; cur = parent(cur))
            if (cur == f)
                return true;  // the window manager's frame around it
        return false;
    }

    // Replaces the local copy of the keyboard map and works out modKey, altMask and pressable from
    // it. On failure `xkb` is null, so the lookups must not be used after a false result.
    bool loadKeyboard()
    {
        if (xkb)
            XkbFreeKeyboard(xkb, 0, True);
        xkb = XkbGetMap(dpy, XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask, XkbUseCoreKbd);
        if (!xkb)
            return false;
        std::fill(std::begin(modKey), std::end(modKey), 0);
        altMask = 0;
        for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc) {
            const unsigned mods = xkb->map->modmap[kc];
            if (!mods || XkbKeyNumGroups(xkb, kc) == 0)
                continue;
            // The modifier map holds one bit per real modifier: 0x08 gives bit 3, which is Mod1.
            // The lowest bit counts if a key has several.
            const int bit = std::countr_zero(mods);
            switch (XkbKeySymEntry(xkb, kc, 0, 0)) {
            case XK_Alt_L:
            case XK_Alt_R:
            case XK_Meta_L:
            case XK_Meta_R:
                // The first Alt or Meta key decides the bit, then falls through to be recorded as
                // the key to press for it. Caps Lock and Num Lock end in the default case:
                // pressing them would toggle a lock instead of holding a modifier.
                if (!altMask)
                    altMask = 1u << bit;
                [[fallthrough]];
            case XK_Shift_L:
            case XK_Shift_R:
            case XK_Control_L:
            case XK_Control_R:
            case XK_ISO_Level3_Shift:
            case XK_ISO_Level5_Shift:
                if (!modKey[bit])
                    modKey[bit] = static_cast<KeyCode>(kc);
                break;
            default:
                break;
            }
        }
        pressable = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (modKey[bit])
                pressable |= 1u << bit;
        return true;
    }

    void loadState()
    {
        XkbStateRec st{};
        XkbGetState(dpy, XkbUseCoreKbd, &st);
        locked = st.locked_mods;
        baseMods = st.base_mods;
        group = st.group;
    }

    // The layout group a key really uses, as keys may have fewer groups than the keyboard's
    // current one; -1 for a key with no symbols. With current group 2 on a key with groups 0 and
    // 1, clamping gives 1 and wrapping gives 0.
    int effectiveGroup(int kc)
    {
        const int n = XkbKeyNumGroups(xkb, kc);
        if (n == 0)
            return -1;
        if (group < n)
            return group;
        const unsigned char info = XkbKeyGroupInfo(xkb, kc);
        switch (XkbOutOfRangeGroupAction(info)) {
        case XkbClampIntoRange: return n - 1;
        case XkbRedirectIntoRange: {
            const int g = XkbOutOfRangeGroupNumber(info);
            return g < n ? g : 0;
        }
        default: return group % n;
        }
    }

    // Modifiers the key type does not know are dropped first, then an exact match is needed. On a
    // type that knows only Shift, Shift with Ctrl counts as Shift and gives level 1; without a
    // match it is level 0.
    static int levelFor(XkbKeyTypePtr type, unsigned mods)
    {
        mods &= type->mods.mask;
        for (int i = 0; i < type->map_count; ++i)
            if (type->map[i].active && type->map[i].mods.mask == mods)
                return type->map[i].level;
        return 0;
    }

    // The key and level modifiers that give the wanted keysym with the locks now in
    // force (Caps Lock included); the fewest modifiers win, Ctrl and Alt last.
    template <class Match>
    std::optional<Press> find(const Match& match, int only = 0)
    {
        std::optional<Press> best;
        int bestCost = 1 << 20;
        const int lo = only ? only : xkb->min_key_code, hi = only ? only : xkb->max_key_code;
        for (int kc = lo; kc <= hi; ++kc) {
            const int g = effectiveGroup(kc);
            if (g < 0)
                continue;
            XkbKeyTypePtr type = XkbKeyKeyType(xkb, kc, g);
            const int width = XkbKeyGroupWidth(xkb, kc, g);
            const unsigned usable = type->mods.mask & pressable;
            // Steps through every subset of `usable`, largest first: for binary 101 these are 101,
            // 100, 001 and 000. The zero case must be tried before leaving, hence the break at the
            // end.
            for (unsigned m = usable;; m = (m - 1) & usable) {
                // Locks act whether wanted or not, so they take part in choosing the level, but
                // only `m` is stored as what must be pressed.
                const int level = levelFor(type, m | locked);
                if (level < width && match(XkbKeySymEntry(xkb, kc, level, g))) {
                    // Shift alone costs 1, Ctrl with Alt 10. A set with Ctrl or Alt costs at least
                    // 9, more than all the other modifiers together, because programs may take it
                    // for a shortcut. On equal cost the first one found, on the lowest key code,
                    // stays.
                    const int cost = std::popcount(m) + ((m & (ControlMask | altMask)) ? 8 : 0);
                    if (cost < bestCost) {
                        best = Press{static_cast<KeyCode>(kc), m};
                        bestCost = cost;
                    }
                }
                if (m == 0)
                    break;
            }
        }
        return best;
    }

    Plan plan(const platform::KeyStroke& s)
    {
        unsigned mods = 0;
        if (s.mods & platform::keyCtrl)
            mods |= ControlMask;
        // Without an Alt key the usual bit is assumed; send() then checks that some key can press
        // it.
        if (s.mods & platform::keyAlt)
            mods |= altMask ? altMask : Mod1Mask;
        bool shift = s.mods & platform::keyShift;
        if (s.key != platform::NamedKey::Character)
            return {true, namedKeysym(s.key), 0, mods | (shift ? ShiftMask : 0u)};
        char32_t ch = s.ch;
        if (shift) {
            // Shift on a letter is its capital, whatever Caps Lock says.
            KeySym lower = 0, upper = 0;
            XConvertCase(ucsToKeysym(ch), &lower, &upper);
            // Shift with "a" becomes a request for "A" with no Shift of its own, and find() adds
            // Shift only if the locks call for it. "1" has no capital, so Shift stays and is
            // pressed on top of the key for "1".
            if (lower != upper && keysymToUcs(upper)) {
                ch = keysymToUcs(upper);
                shift = false;
            }
        }
        return {false, ucsToKeysym(ch), ch, mods | (shift ? ShiftMask : 0u)};
    }

    std::optional<Press> find(const Plan& p, int only = 0)
    {
        if (p.named)
            return find([&](KeySym k) { return k == p.keysym; }, only);
        // Compares characters, not keysyms, because a layout may use either the older or the
        // Unicode keysym for the same character.
        return find([&](KeySym k) { return k != NoSymbol && keysymToUcs(k) == p.ch; }, only);
    }

    std::vector<KeyCode> freeKeycodes()
    {
        std::vector<KeyCode> out;
        // A key code is free when it has no symbols and no modifier. Those in `spares` are left
        // out even if their loan failed, so that adding both counts in send() counts none twice.
        for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc)
            if (XkbKeyNumGroups(xkb, kc) == 0 && !xkb->map->modmap[kc] &&
                std::none_of(spares.begin(), spares.end(), [&](const Spare& s) { return s.kc == kc; }))
                out.push_back(static_cast<KeyCode>(kc));
        return out;
    }

    bool holdsOurs(const Spare& s)
    {
        // Compares the current map with what was lent, so a key code that somebody else has
        // remapped since is recognised.
        if (XkbKeyNumGroups(xkb, s.kc) == 0 || XkbKeyGroupWidth(xkb, s.kc, 0) < static_cast<int>(s.syms.size()))
            return false;
        for (std::size_t l = 0; l < s.syms.size(); ++l)
            if (XkbKeySymEntry(xkb, s.kc, static_cast<int>(l), 0) != s.syms[l])
                return false;
        return true;
    }

    static bool spareHolds(const Spare& s, KeySym ks) { return std::find(s.syms.begin(), s.syms.end(), ks) != s.syms.end(); }

    // A letter gets both cases, so that Caps Lock and Shift act on it as on any letter.
    static std::vector<KeySym> symsFor(KeySym ks)
    {
        KeySym lower = 0, upper = 0;
        XConvertCase(ks, &lower, &upper);
        return lower != upper ? std::vector<KeySym>{lower, upper} : std::vector<KeySym>{ks};
    }

    // Lends a key code to every keysym in `needed` at once, before the first key that
    // uses one: Xlib drops the notice of a keymap change that comes in while it fetches
    // an earlier one, so changes must not come between keys. Free key codes go first;
    // a key code lent before is taken back only once its last key has settled.
    bool lend(const std::vector<KeySym>& needed, const Wait& wait)
    {
        // Characters a spare already holds need no change. The caller passes no keysym twice, or
        // it would take up two key codes.
        std::vector<KeySym> toMap;
        for (KeySym ks : needed)
            if (std::none_of(spares.begin(), spares.end(), [&](const Spare& s) { return spareHolds(s, ks); }))
                toMap.push_back(ks);
        if (toMap.empty())
            return true;
        std::vector<std::size_t> reusable;
        for (std::size_t i = 0; i < spares.size(); ++i)
            if (std::none_of(needed.begin(), needed.end(), [&](KeySym ks) { return spareHolds(spares[i], ks); }))
                reusable.push_back(i);
        // Longest unused first, so that the wait for a key code to settle is as short as possible.
        std::sort(reusable.begin(), reusable.end(),
                  [&](std::size_t a, std::size_t b) { return spares[a].used < spares[b].used; });
        const std::vector<KeyCode> free = freeKeycodes();
        // Refused before anything is changed when the key codes cannot cover the whole request.
        if (free.size() + reusable.size() < toMap.size())
            return false;
        // Indexes are kept instead of pointers because adding to `spares` can move its elements.
        std::vector<std::pair<std::size_t, KeySym>> lent;
        Clock::time_point settled{};
        std::size_t nextFree = 0, nextReused = 0;
        for (KeySym ks : toMap) {
            if (nextFree < free.size()) {
                spares.push_back({free[nextFree++], {}, {}});
                lent.emplace_back(spares.size() - 1, ks);
            } else {
                const std::size_t i = reusable[nextReused++];
                // One wait serves all reused key codes, so it lasts until the latest of them has
                // settled: one used 100 ms ago leaves 150 ms of the 250.
                settled = std::max(settled, spares[i].used + spareSettle);
                lent.emplace_back(i, ks);
            }
        }
        if (const auto now = Clock::now(); now < settled && wait) {
            // Keys still in Xlib's buffer must reach the server before the wait, or the time would
            // not count for them.
            XFlush(dpy);
            wait(static_cast<int>(std::chrono::ceil<milliseconds>(settled - now).count()));
        }
        for (const auto& [i, ks] : lent) {
            spares[i].syms = symsFor(ks);
            XChangeKeyboardMapping(dpy, spares[i].kc, static_cast<int>(spares[i].syms.size()), spares[i].syms.data(), 1);
        }
        // The map is read again so that find() sees the new symbols and the loans can be checked.
        const bool ok = synced() && loadKeyboard();
        // A loan that did not take effect is emptied, so a later call does not believe the
        // character is available and tries again.
        for (const auto& entry : lent)
            if (!ok || !holdsOurs(spares[entry.first]))
                spares[entry.first].syms.clear();
        return ok;
    }

    void restoreSpares()
    {
        // Emptying key codes in the middle of a send would break keys still to come, so another
        // attempt is set for later.
        if (sending) {
            restoreTimer.start(restoreDelayMs);
            return;
        }
        // The map is fetched anew, since the comparison below must be with what the server has
        // now.
        if (spares.empty() || !loadKeyboard())
            return;
        for (const Spare& s : spares) {
            // The layout may have been replaced meanwhile; then the key code is not ours.
            if (!holdsOurs(s))
                continue;
            KeySym none = NoSymbol;
            XChangeKeyboardMapping(dpy, s.kc, 1, &none, 1);
        }
        spares.clear();
        synced();
    }

    // Brings the pressed modifiers to `want` by sending only the difference: from Shift to Shift
    // with Ctrl, only Ctrl is pressed. Each bit of `want` needs a key in modKey, which the check
    // in send() and `pressable` ensure.
    void hold(unsigned want)
    {
        for (int bit = 0; bit < 8; ++bit)
            if ((held & ~want) & (1u << bit))
                XTestFakeKeyEvent(dpy, modKey[bit], False, CurrentTime);
        for (int bit = 0; bit < 8; ++bit)
            if ((want & ~held) & (1u << bit))
                XTestFakeKeyEvent(dpy, modKey[bit], True, CurrentTime);
        held = want;
    }

    // Modifier keys still down from the click are let up for the keys and not pressed
    // again. X Test cannot let up a key a real keyboard holds: then the person is given
    // a moment to let go.
    void releaseUserModifiers(const Wait& wait)
    {
        char keys[32] = {};
        XQueryKeymap(dpy, keys);
        unsigned released = 0;
        for (int kc = xkb->min_key_code; kc <= xkb->max_key_code && kc < 256; ++kc) {
            // The key map has one bit per key code, eight to a byte: key code 50 is bit 2 of byte
            // 6.
            if (!(keys[kc / 8] & (1 << (kc % 8))) || !xkb->map->modmap[kc] || XkbKeyNumGroups(xkb, kc) == 0 ||
                isLockKeysym(XkbKeySymEntry(xkb, kc, 0, 0)))
                continue;
            XTestFakeKeyEvent(dpy, static_cast<unsigned>(kc), False, CurrentTime);
            released |= xkb->map->modmap[kc];
        }
        synced();
        loadState();
        // At most 50 turns of 20 ms, and only for modifiers let up above; after that typing goes
        // on even if one is still held.
        for (int waited = 0; (baseMods & released) && waited < heldModifierWaitMs && wait; waited += 20) {
            wait(20);
            loadState();
        }
    }

    // When the focus is on the host itself (the click on the bar took it), the keys
    // go to the other program that had it last.
    void aimFocus()
    {
        const Window f = focus();
        // No focus at all counts as the host's. With PointerRoot the keys follow the pointer, so
        // the window under it decides.
        const bool own = f == None || (f == PointerRoot ? isOwn(underPointer()) : isOwn(f));
        if (!own || !lastForeign)
            return;
        // The server refuses the focus to a window that is not viewable, so a hidden or closed one
        // is forgotten and the focus stays where it is.
        if (!viewable(lastForeign)) {
            lastForeign = 0;
            return;
        }
        XSetInputFocus(dpy, lastForeign, RevertToParent, CurrentTime);
        synced();
    }

    bool send(const std::vector<platform::KeyStroke>& strokes, int pauseMs, const Wait& wait, std::string* whyNot)
    {
        // Stores the reason if one is wanted and returns false, so it serves both for leaving
        // early and for setting `ok`.
        auto fail = [&](std::string text) {
            if (whyNot)
                *whyNot = std::move(text);
            return false;
        };
        if (!dpy)
            return fail(why);
        if (sending)
            return fail("keys are being sent already");
        if (!loadKeyboard())
            return fail("the keyboard map cannot be read");
        loadState();

        // Everything the keyboard must offer is checked before the first key, and
        // what its layout lacks is noted, stroke by stroke.
        std::vector<KeySym> lacking(strokes.size(), NoSymbol);
        for (std::size_t i = 0; i < strokes.size(); ++i) {
            const Plan p = plan(strokes[i]);
            // Covers only the stroke's own modifiers; those for the level come from `pressable`
            // and so have a key.
            for (int bit = 0; bit < 8; ++bit)
                if ((p.mods & (1u << bit)) && !modKey[bit])
                    return fail(std::string("the keyboard has no key for ") +
                                ((1u << bit) == ShiftMask ? "Shift" : (1u << bit) == ControlMask ? "Ctrl" : "Alt"));
            if (!find(p))
                lacking[i] = p.keysym;
        }
        // Stays the same during the send, as lending only moves a key code from the free ones to
        // the spares.
        const std::size_t capacity = freeKeycodes().size() + spares.size();
        if (capacity == 0 && std::any_of(lacking.begin(), lacking.end(), [](KeySym ks) { return ks != NoSymbol; }))
            return fail("the keyboard has no spare key code for the characters its layout lacks");

        // From here on there is no early return: failures set `ok` and fall through to the
        // clean-up, which lets go of modifiers and clears this flag.
        sending = true;
        stopped = false;
        restoreTimer.stop();
        releaseUserModifiers(wait);
        aimFocus();
        bool ok = true;
        // Stretches of strokes whose lacking characters fit into the spare key codes.
        for (std::size_t i = 0; ok && i < strokes.size();) {
            // With room for two, lacking characters X, Y, X, Z give one stretch of the first three
            // strokes, as the second X needs no new key code, and another from Z on.
            std::vector<KeySym> needed;
            std::size_t end = i;
            for (; end < strokes.size(); ++end) {
                const KeySym ks = lacking[end];
                if (ks == NoSymbol || std::find(needed.begin(), needed.end(), ks) != needed.end())
                    continue;
                if (needed.size() == capacity)
                    break;
                needed.push_back(ks);
            }
            if (!lend(needed, wait)) {
                ok = fail("no key code could be lent to the characters from key " + std::to_string(i + 1));
                break;
            }
            for (; i < end; ++i) {
                if (stopped) {
                    ok = fail("the typing was stopped after key " + std::to_string(i));
                    break;
                }
                // Looked up again and not kept from the check above, because lending has changed
                // the map and typed locks may have changed the state.
                const Plan p = plan(strokes[i]);
                std::optional<Press> press = find(p);
                // A lock key typed by the strokes may have changed what the layout gives.
                if (!press && lend({p.keysym}, wait))
                    press = find(p);
                if (!press) {
                    ok = fail("key " + std::to_string(i + 1) + " cannot be typed on this keyboard");
                    break;
                }
                hold(press->mods | p.mods);
                XTestFakeKeyEvent(dpy, press->kc, True, CurrentTime);
                XTestFakeKeyEvent(dpy, press->kc, False, CurrentTime);
                for (Spare& s : spares)
                    if (s.kc == press->kc)
                        s.used = Clock::now();
                // The lock takes effect on the server first, then `locked` is read again so that
                // the following strokes choose the right levels.
                if (p.named && isLockKeysym(p.keysym)) {
                    XSync(dpy, False);
                    loadState();
                }
                if (pauseMs > 0 && i + 1 < strokes.size() && wait) {
                    // Without the flush the key would sit in Xlib's buffer during the pause and
                    // reach the program together with the next one.
                    XFlush(dpy);
                    wait(pauseMs);
                }
            }
        }
        hold(0);
        XSync(dpy, False);
        sending = false;
        // The sync above has just made sure that the last keys reached the server, so settling is
        // counted from now.
        for (Spare& s : spares)
            s.used = std::max(s.used, Clock::now());
        // After a stop the key codes are given back as soon as the event loop runs again.
        if (!spares.empty())
            restoreTimer.start(stopped ? 0 : restoreDelayMs);
        drain();
        return ok;
    }

    // Call before the program is launched: a window already shown by then would end up in `before`
    // and only be recognised by its process id. It also clears the old process id, so
    // programFocused() is false until programStarted().
    void programStarting()
    {
        programPid = 0;
        programWindow = 0;
        appeared.clear();
        before = dpy ? topLevels() : std::vector<Window>{};
        if (dpy)
            drain();
    }

    // Meant to be called repeatedly. A call that moves the focus itself still returns false, and a
    // later one sees the result.
    bool programFocused()
    {
        if (!dpy || !programPid)
            return false;
        const std::vector<Window> shown = topLevels();
        Window byPid = 0;
        for (Window w : shown) {
            // A window with the program's own process id is the best match. Others that are new
            // and not the host's are collected too, since the window may belong to another
            // process, as when a launcher hands over to a running program.
            if (pidOf(w) == programPid)
                byPid = w;
            else if (std::find(before.begin(), before.end(), w) == before.end() &&
                     std::find(appeared.begin(), appeared.end(), w) == appeared.end() && !isOwn(w))
                appeared.push_back(w);
        }
        Window target = byPid;
        // Without a match by process id, the newest window that is still shown is taken; a splash
        // screen that has closed is skipped this way.
        for (auto it = appeared.rbegin(); !target && it != appeared.rend(); ++it)
            if (std::find(shown.begin(), shown.end(), *it) != shown.end())
                target = *it;
        bool focused = false;
        if (target) {
            // A change of target, such as from a splash screen to the main window, starts the
            // window manager's grace period again.
            if (target != programWindow) {
                programWindow = target;
                programSeen = Clock::now();
            }
            focused = hasFocus(target);
            // Noted at once, so that a send() after a click on the bar aims at the new program.
            // Without a window manager the focus is set straight away, otherwise only after the
            // grace period has passed.
            if (focused)
                lastForeign = focus();
            else if (!wmRunning() || Clock::now() - programSeen > windowManagerGrace)
                XSetInputFocus(dpy, target, RevertToParent, CurrentTime);
            synced();
        }
        drain();
        return focused;
    }
};

// Without a usable display the object still exists: connected() is false, whyNot() gives the
// reason, and send() fails with it.
XKeys::XKeys() : d_(std::make_unique<Impl>())
{
    if (auto name = hostDisplayName(d_->why))
        d_->connect(*name);
}

XKeys::XKeys(const std::string& display) : d_(std::make_unique<Impl>()) { d_->connect(display); }

XKeys::~XKeys() = default;

bool XKeys::connected() const { return d_->dpy != nullptr; }

const std::string& XKeys::whyNot() const { return d_->why; }

bool XKeys::send(const std::vector<platform::KeyStroke>& strokes, int pauseMs, const Wait& wait, std::string* why)
{
    return d_->send(strokes, pauseMs, wait, why);
}

void XKeys::stop()
{
    if (!d_->dpy)
        return;
    // Reached from within the send's wait. Modifiers are let go now, not when the wait ends, and
    // send() leaves its loop before the next stroke; its own hold(0) then has nothing left to do.
    if (d_->sending) {
        d_->stopped = true;
        d_->hold(0);
        XSync(d_->dpy, False);
        return;
    }
    // With no send going on, lent key codes are given back at once without waiting for the timer.
    d_->restoreTimer.stop();
    d_->restoreSpares();
}

void XKeys::programStarting() { d_->programStarting(); }

// Must follow programStarting(), which would clear the process id again.
void XKeys::programStarted(pid_t pid) { d_->programPid = pid; }

bool XKeys::programFocused() { return d_->programFocused(); }

}  // namespace desktop

// SPDX-License-Identifier: MIT
#include "platform/desktop/keys/XKeymap.h"

#include <algorithm>
#include <bit>
#include <string_view>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include "platform/desktop/keys/KeyGuard.h"
#include "platform/desktop/keys/XDisplay.h"

namespace desktop::keys {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A lent key code is given a new character only once the program the keys went to has
// read its last key with the mapping it was typed with: when the program says so, or,
// where it does not, this long after the key.
constexpr milliseconds spareSettle{250};
// How long a program that answers is waited for: one that reads its keys late may be
// this far behind.
constexpr milliseconds answerSettle{2000};

// Modifiers the key type ignores are dropped first: for a type that looks only at Shift,
// Shift+Mod2 becomes Shift and finds that entry. A combination without an active entry means level
// 0.
int levelFor(XkbKeyTypePtr type, unsigned mods)
{
    mods &= type->mods.mask;
    for (int i = 0; i < type->map_count; ++i)
        if (type->map[i].active && type->map[i].mods.mask == mods)
            return type->map[i].level;
    return 0;
}

bool holds(const std::vector<Keysym>& syms, Keysym ks) { return std::find(syms.begin(), syms.end(), ks) != syms.end(); }

// The X Test device of the core keyboard, whose map X Test keys are read in: the core
// keyboard takes the map of the device that sent the last key, and XWayland gives the
// seat's device the compositor's map but the X Test device a map of its own. The core
// keyboard where there is no such device.
int xtestKeyboard(Display* dpy)
{
    int opcode = 0, event = 0, error = 0, major = 2, minor = 0;
    if (!XQueryExtension(dpy, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(dpy, &major, &minor) != Success)
        return XkbUseCoreKbd;
    int pointer = 0, count = 0;
    if (!XIGetClientPointer(dpy, None, &pointer))
        return XkbUseCoreKbd;
    XIDeviceInfo* devices = XIQueryDevice(dpy, XIAllDevices, &count);
    int master = -1, found = XkbUseCoreKbd;
    for (int i = 0; i < count; ++i)
        if (devices[i].deviceid == pointer)
            master = devices[i].attachment;
    const std::string_view suffix = " XTEST keyboard";
    for (int i = 0; i < count; ++i) {
        const std::string_view name = devices[i].name ? devices[i].name : "";
        if (devices[i].use == XISlaveKeyboard && devices[i].attachment == master && name.ends_with(suffix))
            found = devices[i].deviceid;
    }
    XIFreeDeviceInfo(devices);
    return found;
}

}  // namespace

XKeymap::XKeymap(XDisplay& x, KeyGuard* guard) : x_(x), dpy_(x.get()), guard_(guard), receipt_(x) {}

XKeymap::~XKeymap()
{
    if (xkb_)
        XkbFreeKeyboard(xkb_, 0, True);
}

bool XKeymap::load()
{
    if (xkb_)
        XkbFreeKeyboard(xkb_, 0, True);
    if (!device_)
        device_ = xtestKeyboard(dpy_);
    xkb_ = XkbGetMap(dpy_, XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask, *device_);
    if (!xkb_ && *device_ != XkbUseCoreKbd)
        xkb_ = XkbGetMap(dpy_, XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask, XkbUseCoreKbd);
    if (!xkb_)
        return false;
    std::fill(std::begin(modKey_), std::end(modKey_), 0);
    altMask_ = 0;
    for (int kc = xkb_->min_key_code; kc <= xkb_->max_key_code; ++kc) {
        const unsigned mods = modifierOf(static_cast<unsigned>(kc));
        if (!mods || XkbKeyNumGroups(xkb_, kc) == 0)
            continue;
        const int bit = std::countr_zero(mods);
        switch (XkbKeySymEntry(xkb_, kc, 0, 0)) {
        case XK_Alt_L:
        case XK_Alt_R:
        case XK_Meta_L:
        case XK_Meta_R:
            if (!altMask_)
                altMask_ = 1u << bit;
            [[fallthrough]];
        case XK_Shift_L:
        case XK_Shift_R:
        case XK_Control_L:
        case XK_Control_R:
        case XK_ISO_Level3_Shift:
        case XK_ISO_Level5_Shift:
            if (!modKey_[bit])
                modKey_[bit] = static_cast<unsigned>(kc);
            break;
        default: break;
        }
    }
    pressable_ = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (modKey_[bit])
            pressable_ |= 1u << bit;
    return true;
}

void XKeymap::loadState()
{
    // Zeroed first, so a failed query reads as no locks, nothing held and group 0.
    XkbStateRec st{};
    XkbGetState(dpy_, XkbUseCoreKbd, &st);
    locked_ = st.locked_mods;
    baseMods_ = st.base_mods;
    group_ = st.group;
}

bool XKeymap::capsLocked() const { return (locked_ & LockMask) != 0; }

unsigned XKeymap::modifierMask(std::uint8_t mods) const
{
    unsigned mask = 0;
    if (mods & platform::keyCtrl)
        mask |= ControlMask;
    if (mods & platform::keyAlt)
        mask |= altMask_ ? altMask_ : Mod1Mask;
    if (mods & platform::keyShift)
        mask |= ShiftMask;
    return mask;
}

bool XKeymap::isHeldModifier(unsigned kc) const
{
    return kc >= static_cast<unsigned>(xkb_->min_key_code) && kc <= xkb_->max_key_code && modifierOf(kc) &&
           XkbKeyNumGroups(xkb_, kc) != 0 && !isLockKeysym(static_cast<Keysym>(XkbKeySymEntry(xkb_, kc, 0, 0)));
}

Keysym XKeymap::keysymOf(unsigned kc) const
{
    return kc >= static_cast<unsigned>(xkb_->min_key_code) && kc <= xkb_->max_key_code && XkbKeyNumGroups(xkb_, kc)
               ? static_cast<Keysym>(XkbKeySymEntry(xkb_, kc, 0, 0))
               : 0;
}

// A map with no modifier key at all (a typing tool's, handed on to XWayland) comes
// without a modifier table.
unsigned XKeymap::modifierOf(unsigned kc) const
{
    return xkb_->map && xkb_->map->modmap && kc <= xkb_->max_key_code ? xkb_->map->modmap[kc] : 0;
}

// Gives the group a key really uses, or -1 if it has no symbols. With group_ 2 and a key of two
// groups, clamping gives 1, wrapping gives 0, and redirecting gives the key's own number, or 0 if
// that is out of range too.
int XKeymap::effectiveGroup(int kc) const
{
    const int n = XkbKeyNumGroups(xkb_, kc);
    if (n == 0)
        return -1;
    if (group_ < n)
        return group_;
    const unsigned char info = XkbKeyGroupInfo(xkb_, kc);
    switch (XkbOutOfRangeGroupAction(info)) {
    case XkbClampIntoRange: return n - 1;
    case XkbRedirectIntoRange: {
        const int g = XkbOutOfRangeGroupNumber(info);
        return g < n ? g : 0;
    }
    default: return group_ % n;
    }
}

// Every press the layout offers as it stands: each key code in its current group, with
// each set of the modifiers that can be pressed, and the symbol that press types.
template <class Visit>
void XKeymap::eachPress(const Visit& visit) const
{
    for (int kc = xkb_->min_key_code; kc <= xkb_->max_key_code; ++kc) {
        const int g = effectiveGroup(kc);
        if (g < 0)
            continue;
        XkbKeyTypePtr type = XkbKeyKeyType(xkb_, kc, g);
        const int width = XkbKeyGroupWidth(xkb_, kc, g);
        const unsigned usable = type->mods.mask & pressable_;
        for (unsigned m = usable;; m = (m - 1) & usable) {
            const int level = levelFor(type, m | locked_);
            if (level < width)
                visit(static_cast<unsigned>(kc), m, static_cast<Keysym>(XkbKeySymEntry(xkb_, kc, level, g)));
            if (m == 0)
                break;
        }
    }
}

// A character only from a key with its plain symbol: a layout's key with another symbol
// for it (rightcaret for ">", a Unicode symbol where Latin-1 has one) reads as nothing or
// as a raw byte in many programs, so the character is lent a key code instead.
std::optional<XKeymap::Press> XKeymap::find(const PlannedKey& key) const
{
    std::optional<Press> best;
    int bestCost = 1 << 20;
    eachPress([&](unsigned kc, unsigned m, Keysym k) {
        if (k != key.keysym)
            return;
        const int cost = std::popcount(m) + ((m & (ControlMask | altMask_)) ? 8 : 0);
        if (cost < bestCost) {
            best = Press{kc, m};
            bestCost = cost;
        }
    });
    return best;
}

XKeymap::Carriers XKeymap::carriersOf(Keysym sym) const
{
    // Key codes come in order, each with all its presses before the next.
    Carriers all;
    std::optional<unsigned> fewest;
    unsigned at = 0;
    auto close = [&] {
        if (fewest) {
            all.keycodes.push_back(at);
            all.mods |= *fewest;
        }
        fewest.reset();
    };
    eachPress([&](unsigned kc, unsigned m, Keysym k) {
        if (kc != at)
            close();
        at = kc;
        if (k == sym && (!fewest || std::popcount(m) < std::popcount(*fewest)))
            fewest = m;
    });
    close();
    return all;
}

std::vector<unsigned> XKeymap::freeKeycodes() const
{
    std::vector<unsigned> out;
    for (int kc = xkb_->min_key_code; kc <= xkb_->max_key_code; ++kc)
        if (XkbKeyNumGroups(xkb_, kc) == 0 && !modifierOf(static_cast<unsigned>(kc)) &&
            std::none_of(spares_.begin(), spares_.end(), [&](const Spare& s) { return s.kc == unsigned(kc); }))
            out.push_back(static_cast<unsigned>(kc));
    return out;
}

std::size_t XKeymap::capacity() const { return freeKeycodes().size() + spares_.size(); }

std::size_t XKeymap::codesFor(const std::vector<Keysym>& syms) const
{
    return lendingGroups(syms, modKey_[ShiftMapIndex] != 0, anyPairs_).size();
}

bool XKeymap::holdsOurs(unsigned kc, const std::vector<Keysym>& syms) const
{
    if (XkbKeyNumGroups(xkb_, kc) == 0 || XkbKeyGroupWidth(xkb_, kc, 0) < static_cast<int>(syms.size()))
        return false;
    for (std::size_t l = 0; l < syms.size(); ++l)
        if (XkbKeySymEntry(xkb_, kc, static_cast<int>(l), 0) != syms[l])
            return false;
    return true;
}

// Xlib drops the notice of a keymap change that comes in while it fetches an earlier
// one, so changes must not come between keys: all at once, before the keys.
bool XKeymap::lend(const std::vector<Keysym>& needed, const Wait& wait)
{
    std::vector<Keysym> toMap;
    for (Keysym ks : needed)
        if (std::none_of(spares_.begin(), spares_.end(), [&](const Spare& s) { return holds(s.syms, ks); }))
            toMap.push_back(ks);
    if (toMap.empty())
        return true;
    // Key codes holding none of the symbols needed take new ones, the longest unused first.
    auto byUse = [&](std::vector<std::size_t> v) {
        std::sort(v.begin(), v.end(), [&](std::size_t a, std::size_t b) { return spares_[a].used < spares_[b].used; });
        return v;
    };
    std::vector<std::size_t> reusable;
    for (std::size_t i = 0; i < spares_.size(); ++i)
        if (std::none_of(needed.begin(), needed.end(), [&](Keysym ks) { return holds(spares_[i].syms, ks); }))
            reusable.push_back(i);
    reusable = byUse(std::move(reusable));
    const bool shift = modKey_[ShiftMapIndex] != 0;
    std::vector<std::vector<Keysym>> groups = lendingGroups(toMap, shift, anyPairs_);
    const std::vector<unsigned> free = freeKeycodes();
    if (free.size() + reusable.size() < groups.size()) {
        // The symbols still lent hold key codes half used: every symbol needed is lent anew.
        groups = lendingGroups(needed, shift, anyPairs_);
        reusable.resize(spares_.size());
        for (std::size_t i = 0; i < spares_.size(); ++i)
            reusable[i] = i;
        reusable = byUse(std::move(reusable));
    }
    if (free.size() + reusable.size() < groups.size())
        return false;
    std::vector<std::pair<std::size_t, std::vector<Keysym>>> lent;
    Clock::time_point lastUse{};
    std::size_t nextFree = 0, nextReused = 0;
    for (auto& group : groups) {
        if (nextFree < free.size()) {
            spares_.push_back({free[nextFree++], {}, {}});
            lent.emplace_back(spares_.size() - 1, std::move(group));
        } else {
            const std::size_t i = reusable[nextReused++];
            lastUse = std::max(lastUse, spares_[i].used);
            lent.emplace_back(i, std::move(group));
        }
    }
    settle(lastUse, wait);
    for (auto& [i, syms] : lent) {
        Spare& s = spares_[i];
        s.syms = std::move(syms);
        if (guard_)
            guard_->lending(s.kc, s.syms);
        std::vector<KeySym> core(s.syms.begin(), s.syms.end());
        XChangeKeyboardMapping(dpy_, static_cast<int>(s.kc), static_cast<int>(core.size()), core.data(), 1);
    }
    const bool ok = x_.synced() && load();
    for (const auto& entry : lent) {
        Spare& s = spares_[entry.first];
        if (ok && holdsOurs(s.kc, s.syms)) {
            if (guard_)
                guard_->lent(s.kc);
        } else {
            s.syms.clear();
        }
    }
    return ok;
}

void XKeymap::pairAnySymbols(bool any, const Wait& wait)
{
    anyPairs_ = any;
    const bool shift = modKey_[ShiftMapIndex] != 0;
    Clock::time_point lastUse{};
    bool mixed = false;
    for (const Spare& s : spares_)
        if (!s.syms.empty() && lendingGroups(s.syms, shift).size() > 1) {
            mixed = true;
            lastUse = std::max(lastUse, s.used);
        }
    if (any || !mixed)
        return;
    settle(lastUse, wait);
    giveBack();
    load();
}

// Waits until the keys sent by `lastUse` have been read: asked of the program they went
// to, which is waited for up to answerSettle; a program that does not answer is given
// spareSettle.
void XKeymap::settle(Clock::time_point lastUse, const Wait& wait)
{
    if (!wait || Clock::now() >= lastUse + answerSettle)
        return;
    const bool asked = receipt_.ask();
    if (!asked && Clock::now() >= lastUse + spareSettle)
        return;
    XFlush(dpy_);
    const Clock::time_point until = lastUse + (asked ? answerSettle : spareSettle);
    for (auto now = Clock::now(); now < until; now = Clock::now()) {
        if (asked) {
            x_.drain();
            if (receipt_.answered())
                return;
        }
        wait(asked ? 1 : static_cast<int>(std::chrono::ceil<milliseconds>(until - now).count()));
    }
    if (asked)
        receipt_.unanswered();
}

void XKeymap::used(unsigned kc)
{
    // A key code that was not lent matches nothing, so the sender reports every key it types.
    for (Spare& s : spares_)
        if (s.kc == kc)
            s.used = Clock::now();
}

void XKeymap::settleFromNow()
{
    for (Spare& s : spares_)
        s.used = Clock::now();
}

void XKeymap::giveBack()
{
    // The comparison below needs the server's current map. If it cannot be read, the spares stay
    // listed for a later attempt.
    if (spares_.empty() || !load())
        return;
    for (const Spare& s : spares_) {
        // The layout may have been replaced meanwhile; then the key code is not ours.
        if (!holdsOurs(s.kc, s.syms))
            continue;
        // A single NoSymbol leaves the key code without symbols, so freeKeycodes() offers it again
        // after the next load().
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(dpy_, static_cast<int>(s.kc), 1, &none, 1);
    }
    // The server has handled the changes before the guard is told that the codes are back.
    x_.synced();
    if (guard_)
        for (const Spare& s : spares_)
            guard_->gaveBack(s.kc);
    spares_.clear();
}

}  // namespace desktop::keys

// SPDX-License-Identifier: MIT
// The X keyboard map as the keys see it: which key and level modifiers give a symbol with
// the locks in force, the modifier keys, and key codes lent to the characters the layout
// lacks (given back once their keys have settled: read by the program they went to).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/desktop/keys/KeySymbols.h"
#include "platform/desktop/keys/ReadReceipt.h"
#include "platform/desktop/keys/TypingPlan.h"

typedef struct _XDisplay Display;
typedef struct _XkbDesc* XkbDescPtr;

namespace desktop::keys {

class KeyGuard;
class XDisplay;

class XKeymap {
public:
    using Wait = std::function<void(int ms)>;
    struct Press {
        unsigned keycode;
        unsigned mods;  // for the level; the key's own modifiers come on top
    };

    XKeymap(XDisplay& x, KeyGuard* guard);
    ~XKeymap();
    XKeymap(const XKeymap&) = delete;
    XKeymap& operator=(const XKeymap&) = delete;

    // Reads the map and the state (locks, group, modifiers down) from the server.
    bool load();
    void loadState();
    unsigned modifiersDown() const { return baseMods_; }

    // The X modifier mask of a planned key's own modifiers.
    unsigned modifierMask(std::uint8_t mods) const;
    // The key pressed for each of the eight X modifiers, 0 for none.
    unsigned modifierKey(int bit) const { return modKey_[bit]; }
    // The first symbol of a key.
    Keysym keysymOf(unsigned keycode) const;
    // Whether a key code is a modifier key (not a lock), for letting the user's go.
    bool isHeldModifier(unsigned keycode) const;
    unsigned modifierOf(unsigned keycode) const;

    // The key and level modifiers that type `key`; the fewest modifiers win, Ctrl and Alt last.
    std::optional<Press> find(const PlannedKey& key) const;
    // Every key that has `sym`, and their level modifiers together: where a desktop that
    // picks a key of its own for the symbol may type it, and what it may hold around it.
    struct Carriers {
        std::vector<unsigned> keycodes;
        unsigned mods = 0;
    };
    Carriers carriersOf(Keysym sym) const;

    // How many key codes can be lent at once, and how many `syms` take.
    std::size_t capacity() const;
    std::size_t codesFor(const std::vector<Keysym>& syms) const;
    // Lends key codes to every symbol of `needed` at once, before the first key that
    // uses one; a key code lent before is taken back only once its last key has settled.
    bool lend(const std::vector<Keysym>& needed, const Wait& wait);
    // Whether symbols may share key codes whatever their case: only while no Caps Lock
    // is in force or typed. Key codes lent before keep what they hold.
    // Without, key codes that hold such a pair are given back first, once settled.
    void pairAnySymbols(bool any, const Wait& wait);
    bool capsLocked() const;
    // A key of a lent key code was typed now.
    void used(unsigned keycode);
    // The typing ended now: every lent key code settles from now on.
    void settleFromNow();
    bool anyLent() const { return !spares_.empty(); }
    // Gives every lent key code back, empty as it was.
    void giveBack();

private:
    int effectiveGroup(int kc) const;
    std::vector<unsigned> freeKeycodes() const;
    bool holdsOurs(unsigned kc, const std::vector<Keysym>& syms) const;
    void settle(std::chrono::steady_clock::time_point lastUse, const Wait& wait);
    template <class Visit>
    void eachPress(const Visit& visit) const;

    XDisplay& x_;
    Display* dpy_;
    KeyGuard* guard_;
    ReadReceipt receipt_;
    XkbDescPtr xkb_ = nullptr;
    std::optional<int> device_;  // whose map is read: the X Test device's, once found
    unsigned locked_ = 0, baseMods_ = 0;
    int group_ = 0;
    unsigned modKey_[8] = {};
    unsigned altMask_ = 0, pressable_ = 0;
    bool anyPairs_ = false;

    struct Spare {
        unsigned kc;
        std::vector<Keysym> syms;
        std::chrono::steady_clock::time_point used;
    };
    std::vector<Spare> spares_;
};

}  // namespace desktop::keys

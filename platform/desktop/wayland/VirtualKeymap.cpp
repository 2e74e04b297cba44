// SPDX-License-Identifier: MIT
#include "platform/desktop/wayland/VirtualKeymap.h"

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <optional>
#include <unordered_map>

#include "platform/desktop/keys/TypingPlan.h"

namespace desktop {

using keys::Keysym;

// Shift with Ctrl gives 1 | 4 = 5. Bits other than these three are dropped.
std::uint32_t modifierMask(std::uint8_t mods)
{
    return (mods & platform::keyShift ? modShift : 0) | (mods & platform::keyCtrl ? modControl : 0) |
           (mods & platform::keyAlt ? modAlt : 0);
}

namespace {

std::string symbolName(Keysym ks)
{
    char name[64];
    if (xkb_keysym_get_name(ks, name, sizeof name) > 0)
        return name;
    // A symbol without a name is written as its number in hex, a form the keymap text also
    // accepts.
    std::snprintf(name, sizeof name, "0x%08x", ks);
    return name;
}

// The key codes a PC keyboard's keymap has for the editing keys. GTK 3 reads a key that
// works by a key binding (Backspace, the arrows) again in the keymap it holds when it gets
// to the key: if the keymap changed meanwhile (the next keymap here, or the seat's own
// once this keyboard is gone), the key code must still mean that key.
std::optional<std::uint32_t> pcKeycode(Keysym ks)
{
    switch (ks) {
    case XKB_KEY_BackSpace: return 22;
    case XKB_KEY_Tab: return 23;
    case XKB_KEY_Return: return 36;
    case XKB_KEY_Home: return 110;
    case XKB_KEY_Up: return 111;
    case XKB_KEY_Prior: return 112;
    case XKB_KEY_Left: return 113;
    case XKB_KEY_Right: return 114;
    case XKB_KEY_End: return 115;
    case XKB_KEY_Down: return 116;
    case XKB_KEY_Next: return 117;
    case XKB_KEY_Insert: return 118;
    case XKB_KEY_Delete: return 119;
    default: break;
    }
    if (ks >= XKB_KEY_F1 && ks <= XKB_KEY_F10)
        return 67 + (ks - XKB_KEY_F1);
    if (ks == XKB_KEY_F11 || ks == XKB_KEY_F12)
        return 95 + (ks - XKB_KEY_F11);
    return std::nullopt;
}

bool isPcKeycode(std::uint32_t keycode)
{
    return keycode == 22 || keycode == 23 || keycode == 36 || (keycode >= 110 && keycode <= 119) ||
           (keycode >= 67 && keycode <= 76) || keycode == 95 || keycode == 96;
}

// One keymap being filled: a key for each symbol, a letter's two cases on one key, as
// a real keyboard has them, so that Shift with the lower case gives the upper.
class Keymap {
public:
    // The press that types `ks` with `mods`; nothing when the keymap is full.
    std::optional<VirtualPress> place(Keysym ks, std::uint32_t mods)
    {
        const Keysym lower = xkb_keysym_to_lower(ks), upper = xkb_keysym_to_upper(ks);
        // A pair only where the symbol is one of its two cases (not a title case).
        const bool cased = lower != upper && (ks == lower || ks == upper);
        const Key key{cased ? lower : ks, cased ? upper : 0};
        auto it = keycodes_.find(key);
        if (it == keycodes_.end()) {
            std::optional<std::uint32_t> keycode = pcKeycode(ks);
            if (!keycode) {
                while (nextKeycode_ <= lastSymbolKeycode && isPcKeycode(nextKeycode_))
                    ++nextKeycode_;
                if (nextKeycode_ > lastSymbolKeycode)
                    return std::nullopt;
                keycode = nextKeycode_++;
            }
            keys_.push_back({key, *keycode});
            it = keycodes_.emplace(key, *keycode).first;
        }
        return VirtualPress{it->second, mods | (cased && ks == upper ? modShift : 0)};
    }

    bool empty() const { return keys_.empty(); }

    std::string text() const
    {
        std::string t =
            "xkb_keymap {\nxkb_keycodes \"zentrova\" {\n minimum = 8;\n maximum = " + std::to_string(lastKeycode) +
            ";\n <SHFT> = " + std::to_string(shiftKeycode) + ";\n <CTRL> = " + std::to_string(controlKeycode) +
            ";\n <ALT> = " + std::to_string(altKeycode) + ";\n <LAST> = " + std::to_string(lastKeycode) + ";\n";
        for (std::size_t i = 0; i < keys_.size(); ++i)
            t += " <K" + std::to_string(i) + "> = " + std::to_string(keys_[i].keycode) + ";\n";
        t += "};\n"
             "xkb_types \"zentrova\" {\n"
             " type \"ONE_LEVEL\" { modifiers = none; level_name[Level1] = \"Any\"; };\n"
             " type \"TWO_LEVEL\" { modifiers = Shift; map[Shift] = Level2;"
             " level_name[Level1] = \"Base\"; level_name[Level2] = \"Shift\"; };\n"
             "};\n"
             "xkb_compatibility \"zentrova\" {\n"
             " interpret Shift_L { action = SetMods(modifiers = Shift); };\n"
             " interpret Control_L { action = SetMods(modifiers = Control); };\n"
             " interpret Alt_L { action = SetMods(modifiers = Mod1); };\n"
             "};\n"
             "xkb_symbols \"zentrova\" {\n"
             " key <SHFT> { [ Shift_L ] };\n key <CTRL> { [ Control_L ] };\n key <ALT> { [ Alt_L ] };\n"
             " modifier_map Shift { <SHFT> };\n modifier_map Control { <CTRL> };\n modifier_map Mod1 { <ALT> };\n";
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            const auto& [base, upper] = keys_[i].key;
            t += " key <K" + std::to_string(i) + "> { ";
            t += upper ? "type = \"TWO_LEVEL\", [ " + symbolName(base) + ", " + symbolName(upper) + " ]"
                       : "type = \"ONE_LEVEL\", [ " + symbolName(base) + " ]";
            t += " };\n";
        }
        t += "};\n};\n";
        return t;
    }

private:
    struct Key {
        Keysym base, upper;  // upper 0: one level
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const
        {
            // Both 32-bit symbols fit side by side in 64 bits, so different keys never pack to the
            // same number.
            return std::hash<std::uint64_t>()(std::uint64_t{k.base} << 32 | k.upper);
        }
    };
    struct Placed {
        Key key;
        std::uint32_t keycode;
    };
    std::vector<Placed> keys_;
    std::unordered_map<Key, std::uint32_t, KeyHash> keycodes_;
    std::uint32_t nextKeycode_ = firstSymbolKeycode;
};

}  // namespace

// All strokes are planned before the result is returned, so a stroke without a symbol late in the
// text yields no batches at all. No strokes give an empty list, which is not a failure.
std::optional<std::vector<VirtualBatch>> planKeymaps(const std::vector<platform::KeyStroke>& strokes, std::string* why)
{
    std::vector<VirtualBatch> batches;
    Keymap keymap;
    std::vector<VirtualPress> presses;
    auto close = [&] {
        // The text is taken before the keymap is replaced, as the key codes in presses hold for
        // that keymap alone.
        batches.push_back({keymap.text(), std::move(presses)});
        presses.clear();
        keymap = Keymap();
    };
    for (const auto& stroke : strokes) {
        const keys::PlannedKey key = keys::planKey(stroke);
        if (key.keysym == XKB_KEY_NoSymbol) {
            if (why)
                *why = "no key symbol for \"" + platform::toNotation(stroke) + "\"";
            return std::nullopt;
        }
        auto press = keymap.place(key.keysym, modifierMask(key.mods));
        // The retry meets an empty keymap and so finds room. With 245 different uncased symbols,
        // the first 244 fill one batch and the last starts the next at code 12.
        if (!press) {
            close();
            press = keymap.place(key.keysym, modifierMask(key.mods));
        }
        presses.push_back(*press);
    }
    // The last batch is still open here; the test keeps an empty input from adding a batch with no
    // presses.
    if (!keymap.empty())
        close();
    return batches;
}

}  // namespace desktop

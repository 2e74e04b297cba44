#include "platform/desktop/wayland/VirtualKeymap.h"

#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <unordered_map>

namespace desktop {

namespace {

using platform::NamedKey;

Keysym namedKeysym(NamedKey key)
{
    if (key >= NamedKey::F1 && key <= NamedKey::F16)
        return XKB_KEY_F1 + (static_cast<Keysym>(key) - static_cast<Keysym>(NamedKey::F1));
    switch (key) {
    case NamedKey::Backspace: return XKB_KEY_BackSpace;
    case NamedKey::Break: return XKB_KEY_Break;
    case NamedKey::CapsLock: return XKB_KEY_Caps_Lock;
    case NamedKey::Clear: return XKB_KEY_Clear;
    case NamedKey::Delete: return XKB_KEY_Delete;
    case NamedKey::Down: return XKB_KEY_Down;
    case NamedKey::End: return XKB_KEY_End;
    case NamedKey::Enter: return XKB_KEY_Return;
    case NamedKey::Escape: return XKB_KEY_Escape;
    case NamedKey::Help: return XKB_KEY_Help;
    case NamedKey::Home: return XKB_KEY_Home;
    case NamedKey::Insert: return XKB_KEY_Insert;
    case NamedKey::Left: return XKB_KEY_Left;
    case NamedKey::NumLock: return XKB_KEY_Num_Lock;
    case NamedKey::PageDown: return XKB_KEY_Next;
    case NamedKey::PageUp: return XKB_KEY_Prior;
    case NamedKey::PrintScreen: return XKB_KEY_Print;
    case NamedKey::Right: return XKB_KEY_Right;
    case NamedKey::ScrollLock: return XKB_KEY_Scroll_Lock;
    case NamedKey::Tab: return XKB_KEY_Tab;
    case NamedKey::Up: return XKB_KEY_Up;
    case NamedKey::Add: return XKB_KEY_KP_Add;
    case NamedKey::Subtract: return XKB_KEY_KP_Subtract;
    case NamedKey::Multiply: return XKB_KEY_KP_Multiply;
    case NamedKey::Divide: return XKB_KEY_KP_Divide;
    default: return XKB_KEY_NoSymbol;
    }
}

std::uint32_t strokeMods(std::uint8_t mods)
{
    return (mods & platform::keyShift ? modShift : 0) | (mods & platform::keyCtrl ? modControl : 0) |
           (mods & platform::keyAlt ? modAlt : 0);
}

std::string symbolName(Keysym ks)
{
    char name[64];
    if (xkb_keysym_get_name(ks, name, sizeof name) > 0)
        return name;
    std::snprintf(name, sizeof name, "0x%08x", ks);
    return name;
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
            const std::uint32_t keycode = firstSymbolKeycode + static_cast<std::uint32_t>(keys_.size());
            if (keycode > lastKeycode)
                return std::nullopt;
            keys_.push_back(key);
            it = keycodes_.emplace(key, keycode).first;
        }
        return VirtualPress{it->second, mods | (cased && ks == upper ? modShift : 0)};
    }

    bool empty() const { return keys_.empty(); }

    std::string text() const
    {
        std::string t = "xkb_keymap {\nxkb_keycodes \"zentrova\" {\n minimum = 8;\n maximum = " +
                        std::to_string(lastKeycode) + ";\n <SHFT> = " + std::to_string(shiftKeycode) +
                        ";\n <CTRL> = " + std::to_string(controlKeycode) + ";\n <ALT> = " + std::to_string(altKeycode) +
                        ";\n";
        for (std::size_t i = 0; i < keys_.size(); ++i)
            t += " <K" + std::to_string(i) + "> = " + std::to_string(firstSymbolKeycode + i) + ";\n";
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
            const auto& [base, upper] = keys_[i];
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
        std::size_t operator()(const Key& k) const { return std::hash<std::uint64_t>()(std::uint64_t{k.base} << 32 | k.upper); }
    };
    std::vector<Key> keys_;
    std::unordered_map<Key, std::uint32_t, KeyHash> keycodes_;
};

}  // namespace

Keysym strokeKeysym(const platform::KeyStroke& stroke)
{
    if (stroke.key != NamedKey::Character)
        return namedKeysym(stroke.key);
    // Older libxkbcommon hands out symbols for these too.
    if ((stroke.ch >= 0xD800 && stroke.ch <= 0xDFFF) || stroke.ch > 0x10FFFF)
        return XKB_KEY_NoSymbol;
    return xkb_utf32_to_keysym(static_cast<std::uint32_t>(stroke.ch));
}

std::optional<std::vector<VirtualBatch>> planKeymaps(const std::vector<platform::KeyStroke>& strokes, std::string* why)
{
    std::vector<VirtualBatch> batches;
    Keymap keymap;
    std::vector<VirtualPress> presses;
    auto close = [&] {
        batches.push_back({keymap.text(), std::move(presses)});
        presses.clear();
        keymap = Keymap();
    };
    for (const auto& stroke : strokes) {
        const Keysym ks = strokeKeysym(stroke);
        if (ks == XKB_KEY_NoSymbol) {
            if (why)
                *why = "no key symbol for \"" + platform::toNotation(stroke) + "\"";
            return std::nullopt;
        }
        auto press = keymap.place(ks, strokeMods(stroke.mods));
        if (!press) {
            close();
            press = keymap.place(ks, strokeMods(stroke.mods));
        }
        presses.push_back(*press);
    }
    if (!keymap.empty())
        close();
    return batches;
}

}  // namespace desktop

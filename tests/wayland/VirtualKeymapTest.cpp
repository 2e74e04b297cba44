// SPDX-License-Identifier: MIT
// The keymaps made for a text, read back the way a compositor and its programs read
// them: each batch's keymap compiled by libxkbcommon, its presses (modifier keys
// included) played on a keyboard state, and what each key types written down.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <map>
#include <memory>

#include "platform/desktop/wayland/VirtualKeymap.h"

namespace {

using desktop::VirtualBatch;

// What the presses type: a character key's text, other keys by name in angle
// brackets, each after <C> and <A> when Ctrl or Alt are held for it.
std::string typed(const std::vector<VirtualBatch>& batches)
{
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> ctx(xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES),
                                                                   xkb_context_unref);
    std::string out;
    for (const VirtualBatch& batch : batches) {
        std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
            xkb_keymap_new_from_string(ctx.get(), batch.keymap.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                       XKB_KEYMAP_COMPILE_NO_FLAGS),
            xkb_keymap_unref);
        if (!keymap)
            return "keymap does not compile:\n" + batch.keymap;
        // GTK 3 finds no key symbol on a keymap's highest key code: that one must type nothing.
        EXPECT_EQ(xkb_keymap_max_keycode(keymap.get()), desktop::lastKeycode);
        const xkb_keysym_t* syms = nullptr;
        EXPECT_EQ(xkb_keymap_key_get_syms_by_level(keymap.get(), desktop::lastKeycode, 0, 0, &syms), 0);
        std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(xkb_state_new(keymap.get()), xkb_state_unref);
        std::uint32_t held = 0;
        for (const auto& press : batch.presses) {
            for (auto [bit, keycode] : {std::pair{desktop::modShift, desktop::shiftKeycode},
                                        {desktop::modControl, desktop::controlKeycode},
                                        {desktop::modAlt, desktop::altKeycode}})
                if ((held ^ press.mods) & bit)
                    xkb_state_update_key(state.get(), keycode, press.mods & bit ? XKB_KEY_DOWN : XKB_KEY_UP);
            held = press.mods;
            if (xkb_state_mod_name_is_active(state.get(), XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0)
                out += "<C>";
            if (xkb_state_mod_name_is_active(state.get(), XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0)
                out += "<A>";
            const xkb_keysym_t ks = xkb_state_key_get_one_sym(state.get(), press.keycode);
            char text[64] = {};
            if (ks >= 0xff00 && ks <= 0xffff) {
                xkb_keysym_get_name(ks, text, sizeof text);
                out += "<" + std::string(text) + ">";
            } else {
                xkb_keysym_to_utf8(ks, text, sizeof text);
                out += text;
            }
        }
    }
    return out;
}

std::vector<VirtualBatch> plan(const std::string& keys)
{
    const auto parsed = platform::parseKeys(keys);
    EXPECT_FALSE(parsed.error) << keys;
    std::string why;
    auto batches = desktop::planKeymaps(parsed.strokes, &why);
    EXPECT_TRUE(batches) << why;
    // The expectations above don't stop the test, so a refused plan has to become an empty list
    // before it is dereferenced.
    return batches ? *batches : std::vector<VirtualBatch>{};
}

struct Case {
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* keys;
    const char* types;
};

class TypesExactly : public testing::TestWithParam<Case> {};

TEST_P(TypesExactly, WithTheKeymapMadeForIt)
{
    const auto batches = plan(GetParam().keys);
    EXPECT_EQ(batches.size(), 1u);
    EXPECT_EQ(typed(batches), GetParam().types);
}

// Shift gets no mark of its own: it shows only in the character chosen, so "+{F1}" reads back as
// plain <F1>. A modifier before parentheses holds for the whole group, so "^(ab)" gives <C> twice.
INSTANTIATE_TEST_SUITE_P(Keymaps, TypesExactly,
                         testing::Values(Case{"Ascii", "Hello, World 42", "Hello, World 42"},
                                         Case{"ShiftedSymbols", "!@#$&*_{+}|:\"<>?{~}{%}{^}", "!@#$&*_+|:\"<>?~%^"},
                                         Case{"CaseOfOneLetterOnOneKey", "aAbBaA", "aAbBaA"},
                                         Case{"OffEveryLayout", "é ß € ñ Ж 中 ж É", "é ß € ñ Ж 中 ж É"},
                                         Case{"NamedKeys", "a~{TAB}{F5}{BACKSPACE}{DELETE}{ADD}",
                                              "a<Return><Tab><F5><BackSpace><Delete><KP_Add>"},
                                         Case{"HeldModifiers", "^c%f+x^(ab)+{F1}", "<C>c<A>fX<C>a<C>b<F1>"},
                                         Case{"ShiftOnAnUpperCaseStaysUpper", "+(ab)+é", "ABÉ"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Keymaps, ManySymbolsAreCutIntoKeymapsThatEachFitAndKeepTheOrder)
{
    std::string text;
    // 600 different characters, with "Az" after each multiple of 50 (20000 to 20550, twelve
    // times), so the same two letters are needed again in later keymaps.
    for (char32_t c = 0x4E00; c < 0x4E00 + 600; ++c) {
        // UTF-8 of a three-byte character
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
        if (c % 50 == 0)
            text += "Az";
    }
    const auto batches = plan(text);
    EXPECT_EQ(batches.size(), 3u);
    std::string expected = text;
    EXPECT_EQ(typed(batches), expected);
}

// The key codes up to 254 less the editing keys' own: 218 symbols without case fit one
// keymap, the next one starts a second.
TEST(Keymaps, OneKeymapHoldsTwoHundredAndEighteenSymbols)
{
    for (const auto& [symbols, keymaps] : {std::pair<int, std::size_t>{218, 1}, {219, 2}}) {
        std::string text;
        for (char32_t c = 0x4E00; c < 0x4E00 + static_cast<char32_t>(symbols); ++c)
            text += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                     static_cast<char>(0x80 | (c & 0x3F))};
        const auto batches = plan(text);
        EXPECT_EQ(batches.size(), keymaps) << symbols << " symbols";
        EXPECT_EQ(typed(batches), text) << symbols << " symbols";
    }
}

// GTK 3 reads an editing key again in the keymap current when it gets to it, which may be
// the next batch's or the seat's own: in every keymap each editing key has the key code
// a PC keyboard gives it.
TEST(Keymaps, EditingKeysHaveAPcKeyboardsKeyCodesInEveryKeymap)
{
    std::string text;
    for (char32_t c = 0x4E00; c < 0x4E00 + 300; ++c) {
        text += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                 static_cast<char>(0x80 | (c & 0x3F))};
        if (c % 100 == 0)
            text += "~{BACKSPACE}{LEFT}{DELETE}{TAB}{F5}";
    }
    const auto batches = plan(text);
    ASSERT_EQ(batches.size(), 2u);
    const std::map<std::string, std::uint32_t> pc{{"<Return>", 36},  {"<BackSpace>", 22}, {"<Left>", 113},
                                                  {"<Delete>", 119}, {"<Tab>", 23},       {"<F5>", 71}};
    std::size_t seen = 0;
    for (const VirtualBatch& batch : batches)
        for (const auto& press : batch.presses) {
            const std::string key = typed({{batch.keymap, {press}}});
            if (const auto it = pc.find(key); it != pc.end()) {
                EXPECT_EQ(press.keycode, it->second) << key;
                ++seen;
            }
        }
    EXPECT_EQ(seen, 3 * pc.size());
}

TEST(Keymaps, AStrokeWithNoKeySymbolIsRefusedWhole)
{
    // 0x110000 is one past the last Unicode code point. The 'a' before it could be typed, yet no
    // batches come back at all, so a text is never left half planned.
    std::string why;
    const auto batches = desktop::planKeymaps(
        {{platform::NamedKey::Character, U'a', 0}, {platform::NamedKey::Character, char32_t{0x110000}, 0}}, &why);
    EXPECT_FALSE(batches);
    EXPECT_NE(why.find("no key symbol"), std::string::npos) << why;
}

}  // namespace

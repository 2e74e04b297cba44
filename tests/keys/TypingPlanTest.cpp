// SPDX-License-Identifier: MIT
// The typing plan and key symbols, with no display: what each stroke asks the keyboard for.
#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "platform/desktop/keys/KeySymbols.h"
#include "platform/desktop/keys/TypingPlan.h"

namespace {

using desktop::keys::PlannedKey;
using platform::NamedKey;

struct PlanCase {
    friend void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    platform::KeyStroke stroke;
    PlannedKey planned;
};

class TypingPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(TypingPlan, GivesTheSymbolAndTheStrokesOwnModifiers)
{
    // PlannedKey is compared as a whole, so a right symbol with a wrong character or a leftover
    // modifier still fails.
    EXPECT_EQ(desktop::keys::planKey(GetParam().stroke), GetParam().planned);
}

// Shift is used up when it changes the letter: U'a' with keyShift becomes XKB_KEY_A, U'A' and
// modifiers 0. It stays when there is no capital, as for U'1'. Characters without a keysym of
// their own take 0x1000000 plus the code point, so U'中' (U+4E2D) gives 0x1004E2D, while U'€' keeps
// its older named keysym. Named keys carry character 0.
INSTANTIATE_TEST_SUITE_P(
    Strokes, TypingPlan,
    ::testing::Values(
        PlanCase{"Letter", {NamedKey::Character, U'a', 0}, {XKB_KEY_a, U'a', 0}},
        // Shift on a letter is its capital, so Caps Lock cannot turn it back.
        PlanCase{"ShiftedLetterIsItsCapital", {NamedKey::Character, U'a', platform::keyShift}, {XKB_KEY_A, U'A', 0}},
        PlanCase{
            "ShiftedNonLatinLetter", {NamedKey::Character, U'ж', platform::keyShift}, {XKB_KEY_Cyrillic_ZHE, U'Ж', 0}},
        PlanCase{"ShiftOnADigitStaysShift",
                 {NamedKey::Character, U'1', platform::keyShift},
                 {XKB_KEY_1, U'1', platform::keyShift}},
        PlanCase{"CtrlAltKept",
                 {NamedKey::Character, U'c', platform::keyCtrl | platform::keyAlt},
                 {XKB_KEY_c, U'c', platform::keyCtrl | platform::keyAlt}},
        PlanCase{"LegacyKeysym", {NamedKey::Character, U'€', 0}, {XKB_KEY_EuroSign, U'€', 0}},
        PlanCase{"UnicodeKeysym", {NamedKey::Character, U'中', 0}, {0x1000000 + 0x4E2D, U'中', 0}},
        PlanCase{
            "NamedKeyBySymbolOnly", {NamedKey::Delete, 0, platform::keyCtrl}, {XKB_KEY_Delete, 0, platform::keyCtrl}},
        PlanCase{"FunctionKey", {NamedKey::F12, 0, 0}, {XKB_KEY_F12, 0, 0}},
        PlanCase{"ShiftedNamedKey", {NamedKey::Tab, 0, platform::keyShift}, {XKB_KEY_Tab, 0, platform::keyShift}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeySymbols, KeypadAndControlSymbolsTypeNoCharacter)
{
    // A keypad key sends other things than its character in some programs.
    EXPECT_EQ(desktop::keys::characterOf(XKB_KEY_KP_Multiply), 0u);
    // 0 means that the symbol types no character. The keypad 1 has to give it too, although it
    // would normally produce a digit, while the plain asterisk below still maps to U'*'.
    EXPECT_EQ(desktop::keys::characterOf(XKB_KEY_KP_1), 0u);
    EXPECT_EQ(desktop::keys::characterOf(XKB_KEY_Return), 0u);
    EXPECT_EQ(desktop::keys::characterOf(XKB_KEY_asterisk), U'*');
    EXPECT_EQ(desktop::keys::characterOf(XKB_KEY_ssharp), U'ß');
}

TEST(KeySymbols, ALentLetterHoldsBothCases)
{
    // The vectors are compared in order, so the symbol asked for comes first and its other case
    // second. A symbol without case, such as the euro sign, is lent alone.
    EXPECT_EQ(desktop::keys::symbolsToLend(XKB_KEY_eacute),
              (std::vector<desktop::keys::Keysym>{XKB_KEY_eacute, XKB_KEY_Eacute}));
    EXPECT_EQ(desktop::keys::symbolsToLend(XKB_KEY_EuroSign), (std::vector<desktop::keys::Keysym>{XKB_KEY_EuroSign}));
}

// As few key codes as the symbols fit: a letter's two cases on one, two symbols without
// case on one where Shift reaches the second, nothing lent twice.
TEST(KeySymbols, LentSymbolsShareKeyCodes)
{
    using desktop::keys::lendingGroups;
    using Groups = std::vector<std::vector<desktop::keys::Keysym>>;
    const desktop::keys::Keysym han = 0x1006f22, smile = 0x101f600;
    EXPECT_EQ(lendingGroups({XKB_KEY_EuroSign, XKB_KEY_eacute, han, XKB_KEY_Eacute, smile, XKB_KEY_sterling}, true),
              (Groups{{XKB_KEY_EuroSign, han}, {XKB_KEY_eacute, XKB_KEY_Eacute}, {smile, XKB_KEY_sterling}}));
    EXPECT_EQ(lendingGroups({XKB_KEY_EuroSign, han, XKB_KEY_EuroSign}, true), (Groups{{XKB_KEY_EuroSign, han}}));
    // Without a Shift key only the first level can be typed.
    EXPECT_EQ(lendingGroups({XKB_KEY_EuroSign, han, XKB_KEY_eacute}, false),
              (Groups{{XKB_KEY_EuroSign}, {han}, {XKB_KEY_eacute}}));
    // Without Caps Lock any two symbols share one, letters too: half the key codes a
    // text of many letters the layout lacks would take back and lend again.
    EXPECT_EQ(lendingGroups({XKB_KEY_eacute, XKB_KEY_udiaeresis, XKB_KEY_EuroSign, XKB_KEY_eacute, XKB_KEY_Eacute},
                            true, true),
              (Groups{{XKB_KEY_eacute, XKB_KEY_udiaeresis}, {XKB_KEY_EuroSign, XKB_KEY_Eacute}}));
    EXPECT_EQ(lendingGroups({XKB_KEY_EuroSign, XKB_KEY_Cyrillic_ZHE}, true, true),
              (Groups{{XKB_KEY_EuroSign, XKB_KEY_Cyrillic_ZHE}}));
    EXPECT_EQ(lendingGroups({XKB_KEY_Cyrillic_ZHE}, true, true),
              (Groups{{XKB_KEY_Cyrillic_zhe, XKB_KEY_Cyrillic_ZHE}}));
    EXPECT_EQ(lendingGroups({XKB_KEY_eacute, XKB_KEY_udiaeresis}, false, true),
              (Groups{{XKB_KEY_eacute}, {XKB_KEY_udiaeresis}}));
}

}  // namespace

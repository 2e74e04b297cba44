// SPDX-License-Identifier: MIT
// The key notation of sendKeys: a key string read as a whole into key strokes before
// any key is sent, so that a fault anywhere in it sends nothing at all.
//
//   "+" Shift, "^" Ctrl, "%" Alt: held for the next key, or for a group in parentheses;
//   "~" Enter; {NAME} a named key; {NAME N} or {c N} a key N times; {+} {^} {%} {~} {(}
//   {)} {{} {}} {[} {]} the characters themselves. An upper-case letter is its lower-case
//   key with Shift; any other character, ASCII or not, is typed as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Character: no named key, the stroke types its character.
enum class NamedKey : std::uint8_t {
    Character,
    Backspace,
    Break,
    CapsLock,
    Clear,
    Delete,
    Down,
    End,
    Enter,
    Escape,
    Help,
    Home,
    Insert,
    Left,
    NumLock,
    PageDown,
    PageUp,
    PrintScreen,
    Right,
    ScrollLock,
    Tab,
    Up,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    F13,
    F14,
    F15,
    F16,
    Add,
    Subtract,
    Multiply,
    Divide,
};

// Modifier bits of a stroke.
inline constexpr std::uint8_t keyShift = 1, keyCtrl = 2, keyAlt = 4;

// One key pressed and released, with the modifiers held down for it.
struct KeyStroke {
    NamedKey key = NamedKey::Character;
    char32_t ch = 0;
    std::uint8_t mods = 0;
    bool operator==(const KeyStroke&) const = default;
};

enum class KeyErrorKind {
    BadText,             // not UTF-8, or a control character
    UnknownKey,          // a name in braces that is no key
    UnclosedBrace,       // "{" without its "}"
    UnclosedGroup,       // "(" without its ")"
    UnopenedGroup,       // ")" without its "("
    BadRepeat,           // a repeat count that is not a whole number from 1
    RepeatTooLarge,      // above maxKeyRepeat
    DoubledModifier,     // a modifier already held for that key
    ModifierWithoutKey,  // a modifier at the end, before ")" or before "()"
    TooManyKeys,         // above maxKeyStrokes in all
    GroupsTooDeep,       // groups inside groups, above maxGroupDepth
};

struct KeyError {
    KeyErrorKind kind;
    std::size_t position;  // index of the faulty character, counted in characters from 0
    std::string message;   // what is wrong and at which position, for a log
};

struct ParsedKeys {
    std::vector<KeyStroke> strokes;  // empty whenever `error` is set
    std::optional<KeyError> error;
};

inline constexpr int maxKeyRepeat = 1000;
inline constexpr std::size_t maxKeyStrokes = 20000;
inline constexpr int maxGroupDepth = 100;

// Reads a key string in UTF-8.
ParsedKeys parseKeys(std::string_view text);

// One character in UTF-8.
std::string utf8(char32_t c);

// The name a named key is written with, such as "DELETE" or "F12".
const char* keyName(NamedKey key);

// A stroke written back in the notation, modifiers first in the order "^%+":
// "+a", "^%{DELETE}", "{+}", "é".
std::string toNotation(const KeyStroke& stroke);

}  // namespace platform

// SPDX-License-Identifier: MIT
#include "platform/common/KeyNotation.h"

#include <array>
#include <utility>

namespace platform {

// Reads a key string into strokes and writes strokes back as text. parseKeys decodes the UTF-8
// into one code point per character and hands these to a Parser, whose methods share one cursor
// and one stroke list: sequence walks the items and calls itself for groups, braced reads what
// stands in braces, and both add their keys through emit. The first fault ends the parse and the
// strokes gathered so far are dropped. Reading and writing use the same table of names.
std::string utf8(char32_t c)
{
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+00E9 shows the two-byte form: 0xE9 >> 6 is 3, giving 0xC3, and the low six bits 0x29
        // give 0xA9.
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

namespace {

struct Name {
    const char* text;
    NamedKey key;
};

// Every spelling accepted in braces; the first one of each key is how it is written back.
constexpr Name names[] = {
    {"BACKSPACE", NamedKey::Backspace},
    {"BKSP", NamedKey::Backspace},
    {"BS", NamedKey::Backspace},
    {"BREAK", NamedKey::Break},
    {"CAPSLOCK", NamedKey::CapsLock},
    {"CLEAR", NamedKey::Clear},
    {"DELETE", NamedKey::Delete},
    {"DEL", NamedKey::Delete},
    {"DOWN", NamedKey::Down},
    {"END", NamedKey::End},
    {"ENTER", NamedKey::Enter},
    {"ESC", NamedKey::Escape},
    {"ESCAPE", NamedKey::Escape},
    {"HELP", NamedKey::Help},
    {"HOME", NamedKey::Home},
    {"INSERT", NamedKey::Insert},
    {"INS", NamedKey::Insert},
    {"LEFT", NamedKey::Left},
    {"NUMLOCK", NamedKey::NumLock},
    {"PGDN", NamedKey::PageDown},
    {"PGUP", NamedKey::PageUp},
    {"PRTSC", NamedKey::PrintScreen},
    {"RIGHT", NamedKey::Right},
    {"SCROLLLOCK", NamedKey::ScrollLock},
    {"TAB", NamedKey::Tab},
    {"UP", NamedKey::Up},
    {"F1", NamedKey::F1},
    {"F2", NamedKey::F2},
    {"F3", NamedKey::F3},
    {"F4", NamedKey::F4},
    {"F5", NamedKey::F5},
    {"F6", NamedKey::F6},
    {"F7", NamedKey::F7},
    {"F8", NamedKey::F8},
    {"F9", NamedKey::F9},
    {"F10", NamedKey::F10},
    {"F11", NamedKey::F11},
    {"F12", NamedKey::F12},
    {"F13", NamedKey::F13},
    {"F14", NamedKey::F14},
    {"F15", NamedKey::F15},
    {"F16", NamedKey::F16},
    {"ADD", NamedKey::Add},
    {"SUBTRACT", NamedKey::Subtract},
    {"MULTIPLY", NamedKey::Multiply},
    {"DIVIDE", NamedKey::Divide},
};

using platform::utf8;

// An overload in this unnamed namespace would hide the one-character utf8 outside it; the using
// declaration above keeps both visible.
std::string utf8(const std::u32string& text)
{
    std::string s;
    for (char32_t c : text)
        s += utf8(c);
    return s;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. On a fault,
// `bad` is the index, in characters, of the character that does not decode.
bool decode(std::string_view text, std::u32string& out, std::size_t& bad)
{
    // The caller passes an empty out. It gains one element per character, so its size is the
    // character index reported in bad.
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The high bits of the first byte give the length. Length 0 marks a byte that cannot start
        // a character, such as a stray continuation byte.
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > text.size()) {
            bad = out.size();
            return false;
        }
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < len; ++k) {
            const auto cont = static_cast<unsigned char>(text[i + k]);
            if ((cont >> 6) != 0x2) {
                bad = out.size();
                return false;
            }
            c = (c << 6) | (cont & 0x3F);
        }
        // The smallest code point that needs each length, indexed by length. The bytes C1 81
        // decode to 0x41, which is below 0x80 and so is rejected as overlong.
        constexpr std::array<char32_t, 5> least{0, 0, 0x80, 0x800, 0x10000};
        if (c < least[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            bad = out.size();
            return false;
        }
        out += c;
        i += len;
    }
    return true;
}

bool isAsciiAlnum(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Tab and newline are control characters here too; character() turns them into keys before it
// asks. A carriage return is not converted and counts as a fault.
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// Returns 0 for a character that is no modifier, so the result serves as the test as well.
std::uint8_t modifierBit(char32_t c)
{
    switch (c) {
    case '+': return keyShift;
    case '^': return keyCtrl;
    case '%': return keyAlt;
    default: return 0;
    }
}

const char* modifierName(std::uint8_t bit) { return bit == keyShift ? "Shift" : bit == keyCtrl ? "Ctrl" : "Alt"; }

// Four digits up to U+FFFF and six above it: 7 becomes U+0007.
std::string hex(char32_t c)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "U+";
    for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4)
        s += digits[(c >> shift) & 0xF];
    return s;
}

// Made for a single run: the cursor, the strokes and the error are not reset. It keeps a reference
// to the text, which must outlive it.
class Parser {
public:
    explicit Parser(const std::u32string& text) : c_(text) {}

    ParsedKeys run()
    {
        ParsedKeys result;
        // With no group open, a ")" is a fault, so success here means that the whole text was
        // read.
        if (sequence(0, std::nullopt)) {
            result.strokes = std::move(out_);
        } else {
            result.error = std::move(error_);
        }
        return result;
    }

private:
    // Returns false so that callers can return the result directly. They all stop at once, so the
    // first fault found is the one reported.
    bool fail(KeyErrorKind kind, std::size_t at, std::string what)
    {
        error_ = KeyError{kind, at, std::move(what) + " at position " + std::to_string(at)};
        return false;
    }

    bool emit(KeyStroke stroke, long count, std::size_t at)
    {
        // Checked before inserting, so a repeat never pushes the list over the limit. Exactly
        // maxKeyStrokes keys are still accepted.
        if (out_.size() + static_cast<std::size_t>(count) > maxKeyStrokes)
            return fail(KeyErrorKind::TooManyKeys, at, "more than " + std::to_string(maxKeyStrokes) + " keys");
        out_.insert(out_.end(), static_cast<std::size_t>(count), stroke);
        return true;
    }

    bool character(char32_t ch, std::uint8_t mods, long count, std::size_t at)
    {
        if (ch == '\t')
            return emit({NamedKey::Tab, 0, mods}, count, at);
        if (ch == '\n')
            return emit({NamedKey::Enter, 0, mods}, count, at);
        if (isControl(ch))
            return fail(KeyErrorKind::BadText, at, "control character " + hex(ch));
        // Shift is merged in rather than checked, so "+A" gives the same stroke as "+a" and is no
        // doubled modifier. Only ASCII capitals are treated this way.
        if (ch >= 'A' && ch <= 'Z')
            return emit({NamedKey::Character, ch - 'A' + 'a', static_cast<std::uint8_t>(mods | keyShift)}, count, at);
        return emit({NamedKey::Character, ch, mods}, count, at);
    }

    // Items up to the end, or up to the ")" of the group opened at `group`.
    bool sequence(std::uint8_t held, std::optional<std::size_t> group)
    {
        // held covers all items of this group, pending only the next item. In "^(ab)c" the inner
        // call holds Ctrl for a and b, and c comes out plain.
        std::uint8_t pending = 0;
        std::size_t modifierAt = 0;
        while (i_ < c_.size()) {
            const char32_t ch = c_[i_];
            if (std::uint8_t bit = modifierBit(ch)) {
                // Modifiers held by an outer group count too, so "+(+a)" fails just as "++a" does.
                if ((held | pending) & bit)
                    return fail(KeyErrorKind::DoubledModifier, i_,
                                "\"" + utf8(ch) + "\": " + modifierName(bit) + " is already held");
                pending |= bit;
                modifierAt = i_++;
                continue;
            }
            if (ch == ')') {
                if (!group)
                    return fail(KeyErrorKind::UnopenedGroup, i_, "\")\" closes no group");
                // The ")" is left unread; the caller that opened the group steps over it.
                break;
            }
            const std::uint8_t mods = held | pending;
            if (ch == '(') {
                // Each group is a level of recursion: the bound keeps a long run of "("
                // in a damaged command from overflowing the stack.
                if (depth_ == maxGroupDepth)
                    return fail(KeyErrorKind::GroupsTooDeep, i_,
                                "groups nested more than " + std::to_string(maxGroupDepth) + " deep");
                const std::size_t open = i_++;
                const std::size_t before = out_.size();
                ++depth_;
                const bool closed = sequence(mods, open);
                --depth_;
                if (!closed)
                    return false;
                ++i_;
                // "+()" is a fault because Shift found no key, while "()" on its own is accepted
                // and adds nothing.
                if (pending && out_.size() == before)
                    return fail(KeyErrorKind::ModifierWithoutKey, modifierAt, "a modifier with no key after it");
            } else if (ch == '{') {
                if (!braced(mods))
                    return false;
            } else if (ch == '~') {
                if (!emit({NamedKey::Enter, 0, mods}, 1, i_))
                    return false;
                ++i_;
            } else {
                if (!character(ch, mods, 1, i_))
                    return false;
                ++i_;
            }
            // The item has used up its modifiers, so the next one starts with only those of the
            // group.
            pending = 0;
        }
        // Reached at the end of the text or at ")", so both "a+" and "(a+)" fail here. An unclosed
        // group that ends in a modifier is reported as the modifier's fault.
        if (pending)
            return fail(KeyErrorKind::ModifierWithoutKey, modifierAt, "a modifier with no key after it");
        if (group && i_ >= c_.size())
            return fail(KeyErrorKind::UnclosedGroup, *group, "\"(\" is not closed by \")\"");
        return true;
    }

    // {NAME}, {NAME N}, {c} or {c N}, where c is any one character, "}" included.
    bool braced(std::uint8_t mods)
    {
        const std::size_t open = i_;
        const std::size_t n = c_.size();
        auto unclosed = [&] { return fail(KeyErrorKind::UnclosedBrace, open, "\"{\" is not closed by \"}\""); };
        std::size_t j = open + 1;
        if (j >= n)
            return unclosed();
        const std::size_t nameAt = j;
        // The first character is taken whatever it is, which lets "{}}" mean a closing brace. Only
        // a letter or digit can start a longer name.
        std::u32string name(1, c_[j++]);
        if (isAsciiAlnum(name[0]))
            while (j < n && isAsciiAlnum(c_[j]))
                name += c_[j++];
        long count = 1;
        if (j < n && c_[j] == ' ') {
            const std::size_t countAt = ++j;
            std::u32string digits;
            while (j < n && c_[j] != '}')
                digits += c_[j++];
            if (j >= n)
                return unclosed();
            if (digits.empty())
                return fail(KeyErrorKind::BadRepeat, countAt, "missing repeat count");
            count = 0;
            for (char32_t d : digits) {
                if (d < '0' || d > '9')
                    return fail(KeyErrorKind::BadRepeat, countAt, "bad repeat count \"" + utf8(digits) + "\"");
                // Stops growing once it is above the limit, so a long row of digits cannot
                // overflow count. The loop still looks at the remaining digits, and a bad one is
                // reported first.
                if (count <= maxKeyRepeat)
                    count = count * 10 + static_cast<long>(d - '0');
            }
            if (count == 0)
                return fail(KeyErrorKind::BadRepeat, countAt, "repeat count 0");
            if (count > maxKeyRepeat)
                return fail(KeyErrorKind::RepeatTooLarge, countAt,
                            "repeat count \"" + utf8(digits) + "\" above " + std::to_string(maxKeyRepeat));
        } else if (j >= n) {
            return unclosed();
        } else if (c_[j] != '}') {
            // Something else follows the name, as in "{A-B}". The search for the closing brace
            // decides between an unknown name and an unclosed brace.
            std::size_t close = j;
            while (close < n && c_[close] != '}')
                ++close;
            if (close >= n)
                return unclosed();
            return fail(KeyErrorKind::UnknownKey, nameAt,
                        "unknown key name \"" + utf8(c_.substr(nameAt, close - nameAt)) + "\"");
        }
        // The cursor moves past the brace before the key is added; faults from here on use the
        // saved positions.
        i_ = j + 1;
        // A single character is typed rather than looked up, so "{a 3}" is three presses of a and
        // "{A}" adds Shift.
        if (name.size() == 1)
            return character(name[0], mods, count, open);
        // Names match in any case. Longer names hold only ASCII letters and digits, so the
        // narrowing cast loses nothing.
        std::string upper;
        for (char32_t ch : name)
            upper += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
        for (const Name& entry : names)
            if (upper == entry.text)
                return emit({entry.key, 0, mods}, count, open);
        return fail(KeyErrorKind::UnknownKey, nameAt, "unknown key name \"" + utf8(name) + "\"");
    }

    const std::u32string& c_;
    std::size_t i_ = 0;
    int depth_ = 0;
    std::vector<KeyStroke> out_;
    KeyError error_{};
};

}  // namespace

ParsedKeys parseKeys(std::string_view text)
{
    std::u32string chars;
    std::size_t bad = 0;
    // Decoding comes first, so bad UTF-8 anywhere is reported even when a notation fault stands
    // before it.
    if (!decode(text, chars, bad)) {
        ParsedKeys result;
        result.error =
            KeyError{KeyErrorKind::BadText, bad, "text that is not UTF-8 at position " + std::to_string(bad)};
        return result;
    }
    return Parser(chars).run();
}

const char* keyName(NamedKey key)
{
    // The table's order matters: Backspace is written BACKSPACE and not BS because that entry
    // comes first. Character has no entry and gives an empty string.
    for (const Name& entry : names)
        if (entry.key == key)
            return entry.text;
    return "";
}

std::string toNotation(const KeyStroke& stroke)
{
    std::string s;
    if (stroke.mods & keyCtrl)
        s += '^';
    if (stroke.mods & keyAlt)
        s += '%';
    if (stroke.mods & keyShift)
        s += '+';
    if (stroke.key != NamedKey::Character)
        return s + "{" + keyName(stroke.key) + "}";
    // These are written in braces, so that the notation's own signs read back as plain characters.
    static const std::u32string special = U"+^%~(){}[]";
    if (special.find(stroke.ch) != std::u32string::npos)
        return s + "{" + utf8(stroke.ch) + "}";
    return s + utf8(stroke.ch);
}

}  // namespace platform

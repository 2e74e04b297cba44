// SPDX-License-Identifier: MIT
// The key notation read into key strokes, and every way a key string can be wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/common/KeyNotation.h"

namespace {

using platform::KeyErrorKind;

// Checks parseKeys() by turning its strokes back into text with toNotation(), so the tables hold
// the standard spelling and not the input's: {DEL} is expected as {DELETE} and B as +b. strokes()
// is for valid input; an error fails the test there and shows the parser's message. The error
// cases look at the parse result directly and need an empty stroke list, the kind of error and its
// position, which counts characters from 0. Some inputs are built from the parser's limit
// constants and move with them.
std::vector<std::string> strokes(const std::string& keys)
{
    auto parsed = platform::parseKeys(keys);
    EXPECT_FALSE(parsed.error) << keys << ": " << (parsed.error ? parsed.error->message : "");
    std::vector<std::string> out;
    for (const auto& s : parsed.strokes)
        out.push_back(platform::toNotation(s));
    return out;
}

struct StrokeCase {
    friend void PrintTo(const StrokeCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* keys;
    // Modifiers come back in the order ^ % +, whatever the input order was: +^{F4} is expected as
    // ^+{F4}.
    std::vector<std::string> expected;
};

class KeyNotationStrokes : public ::testing::TestWithParam<StrokeCase> {};

// A modifier in front of a group holds for all keys in it, and inner groups add theirs:
// "^(a%(bC)d)e" gives ^a, ^%b, ^%+c with the shift from the capital, then ^d once the inner group
// closes and a bare e. A blank or } right after an opening brace is itself the key if more
// follows, so "{} 2}" is the } key twice.
TEST_P(KeyNotationStrokes, ReadsAsKeyStrokes) { EXPECT_EQ(strokes(GetParam().keys), GetParam().expected); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, KeyNotationStrokes,
    ::testing::Values(
        StrokeCase{"Empty", "", {}},
        StrokeCase{"PlainText", "ab 1.", {"a", "b", " ", "1", "."}},
        StrokeCase{"UpperCaseIsShift", "aBc", {"a", "+b", "c"}},
        StrokeCase{"RecorderDefault", "%FO^{DELETE}PDOXWIN.REC~",
                   {"%+f", "+o", "^{DELETE}", "+p", "+d", "+o", "+x", "+w", "+i", "+n", ".", "+r", "+e", "+c",
                    "{ENTER}"}},
        StrokeCase{"ModifierHoldsForTheNextKeyOnly", "+ab^c%d", {"+a", "b", "^c", "%d"}},
        StrokeCase{"ModifiersCombine", "^%{DEL}+^{F4}%+x", {"^%{DELETE}", "^+{F4}", "%+x"}},
        StrokeCase{"ShiftOnAnUpperCaseLetter", "+A", {"+a"}},
        StrokeCase{"Group", "+(ec)d", {"+e", "+c", "d"}},
        StrokeCase{"NestedGroups", "^(a%(bC)d)e", {"^a", "^%b", "^%+c", "^d", "e"}},
        StrokeCase{"PlainGroupAndEmptyGroup", "(ab)()c", {"a", "b", "c"}},
        StrokeCase{"Repeats", "{h 3}+{TAB 2}{} 2}", {"h", "h", "h", "+{TAB}", "+{TAB}", "{}}", "{}}"}},
        StrokeCase{"RepeatOfABlank", "{  2}", {" ", " "}},
        StrokeCase{"NamesAnyCase", "{left}{Left}{LEFT}{pgdn}", {"{LEFT}", "{LEFT}", "{LEFT}", "{PGDN}"}},
        StrokeCase{"Synonyms", "{BKSP}{BS}{backspace}{DEL}{ESCAPE}{Esc}{INS}",
                   {"{BACKSPACE}", "{BACKSPACE}", "{BACKSPACE}", "{DELETE}", "{ESC}", "{ESC}", "{INSERT}"}},
        StrokeCase{"EveryOtherName",
                   "{BREAK}{CAPSLOCK}{CLEAR}{DOWN}{END}{ENTER}{HELP}{HOME}{NUMLOCK}{PGUP}{PRTSC}{RIGHT}"
                   "{SCROLLLOCK}{UP}{F1}{F9}{F16}{ADD}{SUBTRACT}{MULTIPLY}{DIVIDE}",
                   {"{BREAK}", "{CAPSLOCK}", "{CLEAR}", "{DOWN}", "{END}", "{ENTER}", "{HELP}", "{HOME}",
                    "{NUMLOCK}", "{PGUP}", "{PRTSC}", "{RIGHT}", "{SCROLLLOCK}", "{UP}", "{F1}", "{F9}", "{F16}",
                    "{ADD}", "{SUBTRACT}", "{MULTIPLY}", "{DIVIDE}"}},
        StrokeCase{"BracedSpecialCharacters", "{+}{^}{%}{~}{(}{)}{{}{}}{[}{]}",
                   {"{+}", "{^}", "{%}", "{~}", "{(}", "{)}", "{{}", "{}}", "{[}", "{]}"}},
        StrokeCase{"BracedLettersAndDigits", "{a}{B}{7 2}", {"a", "+b", "7", "7"}},
        StrokeCase{"PlainBrackets", "[x]", {"{[}", "x", "{]}"}},
        StrokeCase{"NonAscii", "é€ßÜ😀", {"é", "€", "ß", "Ü", "😀"}},
        StrokeCase{"ModifiersOnNonAscii", "+é^(€{ß 2})", {"+é", "^€", "^ß", "^ß"}},
        StrokeCase{"TabAndNewLineAreKeys", "a\tb\n", {"a", "{TAB}", "b", "{ENTER}"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(KeyNotation, LongRepeatsUpToTheLimit)
{
    auto left = platform::parseKeys("{LEFT 42}");
    // A repeat is expanded into separate strokes; the count is not kept as a property of one
    // stroke.
    ASSERT_EQ(left.strokes.size(), 42u);
    EXPECT_EQ(platform::toNotation(left.strokes.back()), "{LEFT}");
    // The limit itself is still allowed, while the error table has a count of 1001 refused.
    EXPECT_EQ(platform::parseKeys("{x " + std::to_string(platform::maxKeyRepeat) + "}").strokes.size(),
              static_cast<std::size_t>(platform::maxKeyRepeat));
}

struct ErrorCase {
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    // Owns its text, because some inputs are built at run time, by tooMany() or by repeating "(".
    std::string keys;
    KeyErrorKind kind;
    // Points at what is wrong: for "abc{FOO}" the name at 4, for "ab{LEFT" the opening brace at 2.
    std::size_t position;
};

class KeyNotationErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(KeyNotationErrors, GiveNoStrokesAndThePosition)
{
    const auto& c = GetParam();
    auto parsed = platform::parseKeys(c.keys);
    // Keys before the fault are dropped as well: "abc{FOO}" gives no a, b or c, so a caller does
    // not get half of a faulty string.
    EXPECT_TRUE(parsed.strokes.empty());
    // Fatal, since the lines below dereference error.
    ASSERT_TRUE(parsed.error);
    EXPECT_EQ(parsed.error->kind, c.kind) << parsed.error->message;
    EXPECT_EQ(parsed.error->position, c.position) << parsed.error->message;
    EXPECT_NE(parsed.error->message.find("position " + std::to_string(c.position)), std::string::npos)
        << parsed.error->message;
}

// Goes past the total limit while each repeat stays within its own, so that TooManyKeys is
// reported and not RepeatTooLarge.
std::string tooMany()
{
    std::string s;
    // The <= adds one piece more than the quotient, which takes the total above maxKeyStrokes even
    // if the division leaves a remainder.
    for (std::size_t k = 0; k <= platform::maxKeyStrokes / platform::maxKeyRepeat; ++k)
        s += "{a " + std::to_string(platform::maxKeyRepeat) + "}";
    return s;
}

// TooManyKeysInAll expects the brace of the last piece and counts 8 characters a piece, as in "{a
// 1000}"; a maxKeyRepeat with another number of digits changes that 8. GroupsTooDeep expects
// maxGroupDepth itself, the index of the first opening too many when counting from 0. In "+(a+b)"
// the + at 3 doubles the one the group holds, whereas "+A" in the stroke table is allowed. For
// "^(a(b)(c" the innermost open group is reported, at 6.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyNotationErrors,
    ::testing::Values(ErrorCase{"UnknownName", "abc{FOO}", KeyErrorKind::UnknownKey, 4},
                      ErrorCase{"NameWithStrayCharacters", "x{LEFT-2}", KeyErrorKind::UnknownKey, 2},
                      ErrorCase{"NameWithRepeat", "{NOKEY 2}", KeyErrorKind::UnknownKey, 1},
                      ErrorCase{"UnclosedBrace", "ab{LEFT", KeyErrorKind::UnclosedBrace, 2},
                      ErrorCase{"LoneBraceAtTheEnd", "ab{", KeyErrorKind::UnclosedBrace, 2},
                      ErrorCase{"EmptyBracesAtTheEnd", "{}", KeyErrorKind::UnclosedBrace, 0},
                      ErrorCase{"UnclosedRepeat", "{LEFT 3", KeyErrorKind::UnclosedBrace, 0},
                      ErrorCase{"UnclosedGroup", "a+(bc", KeyErrorKind::UnclosedGroup, 2},
                      ErrorCase{"UnclosedInnerGroup", "^(a(b)(c", KeyErrorKind::UnclosedGroup, 6},
                      ErrorCase{"UnopenedGroup", "ab)c", KeyErrorKind::UnopenedGroup, 2},
                      ErrorCase{"RepeatNotANumber", "{LEFT x}", KeyErrorKind::BadRepeat, 6},
                      ErrorCase{"RepeatMissing", "{LEFT }", KeyErrorKind::BadRepeat, 6},
                      ErrorCase{"RepeatZero", "{LEFT 0}", KeyErrorKind::BadRepeat, 6},
                      ErrorCase{"RepeatNegative", "{h -1}", KeyErrorKind::BadRepeat, 3},
                      ErrorCase{"RepeatTwoBlanks", "{LEFT  2}", KeyErrorKind::BadRepeat, 6},
                      ErrorCase{"RepeatAboveTheLimit", "{LEFT 1001}", KeyErrorKind::RepeatTooLarge, 6},
                      ErrorCase{"RepeatHuge", "{h 99999999999999999999999}", KeyErrorKind::RepeatTooLarge, 3},
                      ErrorCase{"DoubledShift", "a++b", KeyErrorKind::DoubledModifier, 2},
                      ErrorCase{"DoubledCtrlInAChain", "^%^b", KeyErrorKind::DoubledModifier, 2},
                      ErrorCase{"ModifierHeldByTheGroup", "+(a+b)", KeyErrorKind::DoubledModifier, 3},
                      ErrorCase{"ModifierAtTheEnd", "abc%", KeyErrorKind::ModifierWithoutKey, 3},
                      ErrorCase{"ModifierBeforeClose", "(a^)", KeyErrorKind::ModifierWithoutKey, 2},
                      ErrorCase{"ModifierOnEmptyGroup", "x%()", KeyErrorKind::ModifierWithoutKey, 1},
                      ErrorCase{"ControlCharacter", "ab\x07", KeyErrorKind::BadText, 2},
                      ErrorCase{"BracedControlCharacter", "{\x1b}", KeyErrorKind::BadText, 0},
                      // Positions count characters, not bytes: "é" is two bytes.
                      ErrorCase{"NotUtf8", "\xc3\xa9\xff", KeyErrorKind::BadText, 1},
                      ErrorCase{"TruncatedUtf8", "\xc3\xa9\xe2\x82", KeyErrorKind::BadText, 1},
                      ErrorCase{"OverlongUtf8", "a\xc0\xafz", KeyErrorKind::BadText, 1},
                      ErrorCase{"PositionAfterNonAscii", "€€{FOO}", KeyErrorKind::UnknownKey, 3},
                      ErrorCase{"TooManyKeysInAll", tooMany(), KeyErrorKind::TooManyKeys,
                                (platform::maxKeyStrokes / platform::maxKeyRepeat) * 8},
                      // A damaged command of nothing but "(" once overflowed the stack.
                      ErrorCase{"GroupsTooDeep", std::string(100000, '('), KeyErrorKind::GroupsTooDeep,
                                static_cast<std::size_t>(platform::maxGroupDepth)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

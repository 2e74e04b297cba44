// SPDX-License-Identifier: MIT
#include "platform/common/Split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the table: `text` is split at any character of `separator`, and `fields` lists the
// expected pieces in order.
struct SplitCase {
    // GoogleTest finds this by argument-dependent lookup and shows the case's name in place of a
    // dump of the struct's bytes.
    friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::string text;
    std::string separator;
    std::vector<std::string> fields;
};

// Copies the host's array, indexed from 1, into a plain vector, so that one comparison checks both
// the count and the contents.
std::vector<std::string> fieldsOf(const host::Array<std::string>& a)
{
    std::vector<std::string> out;
    for (std::size_t i = 1; i <= a.size(); ++i)
        out.push_back(a[i]);  // throws if a field was left unassigned
    return out;
}

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, Fields)
{
    const SplitCase& c = GetParam();
    EXPECT_EQ(fieldsOf(platform::breakApart(c.text, c.separator)), c.fields);
}

// A separator ends a field, and text after the last one counts only if it is not empty: "A|N||||"
// has five separators and nothing after them, so it gives five fields, the last three empty. The
// lambda makes each `name` part of a test's name, so names must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rule, SplitTest,
                         ::testing::Values(SplitCase{"EmptyTextHasNoFields", "", "|", {}},
                                           SplitCase{"NoSeparatorIsOneField", "abc", "|", {"abc"}},
                                           SplitCase{"LoneSeparatorIsOneEmptyField", "|", "|", {""}},
                                           SplitCase{"TrailingSeparatorAddsNoField", "a|b|", "|", {"a", "b"}},
                                           SplitCase{
                                               "EmptyFieldsBetweenSeparators", "A|N||||", "|", {"A", "N", "", "", ""}},
                                           SplitCase{"DoubleSeparatorAtEnd", "a||", "|", {"a", ""}},
                                           SplitCase{"LeadingSeparator", "]x", "]", {"", "x"}},
                                           SplitCase{"OnlySeparators", "|||", "|", {"", "", ""}},
                                           SplitCase{"OtherCharactersAreText", "a]b|c", "|", {"a]b", "c"}},
                                           SplitCase{"SeveralSeparatorCharacters", "a|b]c", "|]", {"a", "b", "c"}},
                                           SplitCase{"SpacesKept", " a | b ", "|", {" a ", " b "}},
                                           SplitCase{"NoSeparatorGiven", "a|b", "", {"a|b"}}),
                         [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

}  // namespace

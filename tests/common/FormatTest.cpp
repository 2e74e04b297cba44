// SPDX-License-Identifier: MIT
#include "platform/common/Format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FormatCase {
    friend void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* spec;
    double value;
    const char* expected;
};

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, Formats)
{
    const FormatCase& c = GetParam();
    EXPECT_EQ(platform::formatNumber(c.spec, c.value), c.expected);
}

// Halves are rounded away from zero on the decimal digits as written: 2.675 is stored as a double
// slightly below that, yet 2.68 is expected, where rounding the binary value would give 2.67.
// Rounding has to come before grouping and before the sign is chosen, since 999.995 carries into
// "1,000.00" and -0.001 ends as "0.00" with no minus.
INSTANTIATE_TEST_SUITE_P(Specs, FormatTest,
                         ::testing::Values(FormatCase{"RightAlignedInWidth", "w7.2,ec,ar", 42.17, "  42.17"},
                                           FormatCase{"WiderThanFieldGrows", "w7.2,ec,ar", 1234.5, "1,234.50"},
                                           FormatCase{"Zero", "w7.2,ec,ar", 0.0, "   0.00"},
                                           FormatCase{"NegativeKeepsSign", "w7.2,ec,ar", -3.5, "  -3.50"},
                                           FormatCase{"NegativeGrouped", "w1.0,ec", -1234567.0, "-1,234,567"},
                                           FormatCase{"GroupingNeedsFourDigits", "w1.0,ec", 999.0, "999"},
                                           FormatCase{"NoGroupingWithoutEc", "w1.1", 1234567.25, "1234567.3"},
                                           FormatCase{"LeftAligned", "w6.1,al", 2.25, "2.3   "},
                                           FormatCase{"RightIsDefault", "w5.0", 7.0, "    7"},
                                           FormatCase{"HalfAwayFromZero", "w1.2", 0.125, "0.13"},
                                           FormatCase{"NegativeHalfAwayFromZero", "w1.2", -0.125, "-0.13"},
                                           FormatCase{"DecimalHalfAsWritten", "w1.2", 2.675, "2.68"},
                                           FormatCase{"HalfToWhole", "w1.0", 2.5, "3"},
                                           FormatCase{"CarryIntoNewDigitAndGroup", "w1.2,ec", 999.995, "1,000.00"},
                                           FormatCase{"BelowHalfTruncates", "w1.2", 1.004999, "1.00"},
                                           FormatCase{"RoundsToZeroWithoutSign", "w1.2", -0.001, "0.00"},
                                           FormatCase{"PadsDecimals", "w1.3", 1.5, "1.500"}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

}  // namespace

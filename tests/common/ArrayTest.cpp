// SPDX-License-Identifier: MIT
// The host's text arrays: one buffer for all elements must behave exactly like an
// array of separate optional texts, through every kind of change.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/Types.h"

namespace {

using Model = std::vector<std::optional<std::string>>;

void expectSame(const host::Array<std::string>& a, const Model& m, int step)
{
    ASSERT_EQ(a.size(), m.size()) << "after step " << step;
    for (std::size_t i = 1; i <= m.size(); ++i) {
        ASSERT_EQ(a.isAssigned(i), m[i - 1].has_value()) << "element " << i << " after step " << step;
        ASSERT_EQ(a.valueOr(i, "<none>"), m[i - 1].value_or("<none>")) << "element " << i << " after step " << step;
    }
    EXPECT_EQ(a.items(), m);
}

// Random changes of every kind, with texts that grow, shrink and empty, so that
// texts move, leave dead bytes behind and the buffer is packed again.
TEST(TextArray, BehavesAsSeparateTextsThroughRandomChanges)
{
    std::mt19937 rng(15);
    host::Array<std::string> a;
    Model m;
    auto text = [&] { return std::string(rng() % 4 == 0 ? 0 : rng() % 300, static_cast<char>('a' + rng() % 26)); };
    for (int step = 0; step < 20000; ++step) {
        const std::size_t n = m.size();
        const std::size_t i = n ? 1 + rng() % n : 0;
        switch (rng() % 8) {
        case 0:
        case 1: {
            std::string t = text();
            a.append(t);
            m.emplace_back(t);
            break;
        }
        case 2:
        case 3:
            if (n) {
                std::string t = text();
                a.set(i, t);
                m[i - 1] = t;
            }
            break;
        case 4:
            if (n) {
                a.remove(i);
                m.erase(m.begin() + static_cast<std::ptrdiff_t>(i - 1));
            }
            break;
        case 5:
            if (n) {
                a.unassign(i);
                m[i - 1].reset();
            }
            break;
        case 6: {
            const long grown = static_cast<long>(n) + static_cast<long>(rng() % 7) - 3;
            const std::size_t to = grown < 0 ? 0 : static_cast<std::size_t>(grown);
            a.setSize(to);
            m.resize(to);
            break;
        }
        case 7:
            if (rng() % 50 == 0) {
                a.empty();
                m.clear();
            }
            break;
        }
        expectSame(a, m, step);
        if (HasFatalFailure())
            return;
    }
    const host::Array<std::string> copy = a;
    expectSame(copy, m, -1);
}

// An element given another element's text, while the buffer has to grow for it.
TEST(TextArray, TakesItsOwnTextsAsValues)
{
    host::Array<std::string> a;
    a.append(std::string(1000, 'x'));
    a.append("short");
    for (int k = 0; k < 20; ++k)
        a.append(a.text(1));
    a.set(2, a.text(1));
    a.set(3, a.text(2).substr(0, 3));
    EXPECT_EQ(a[2], std::string(1000, 'x'));
    EXPECT_EQ(a[3], "xxx");
    EXPECT_EQ(a[22], std::string(1000, 'x'));
}

TEST(TextArray, RefusesUnassignedAndOutOfRangeElements)
{
    host::Array<std::string> a(2);
    a.set(1, "");
    EXPECT_TRUE(a.isAssigned(1));
    EXPECT_EQ(a[1], "");
    EXPECT_FALSE(a.isAssigned(2));
    EXPECT_THROW(a[2], std::out_of_range);
    EXPECT_THROW(a.set(3, "x"), std::out_of_range);
    EXPECT_THROW(a.set(0, "x"), std::out_of_range);
    EXPECT_FALSE(a.isAssigned(0));
    EXPECT_FALSE(a.isAssigned(3));
    EXPECT_EQ(a.text(3), "");
}

}  // namespace

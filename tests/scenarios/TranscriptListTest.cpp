// SPDX-License-Identifier: MIT
// The "list" line written item by item is byte for byte the line built as one JSON value.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/sim/Transcript.h"

namespace {

TEST(Zentsim, ListLineWrittenItemByItemIsTheWholeLine)
{
    host::Array<std::string> items;
    items.append("1) F5 = Print");
    items.append("");
    items.append("quote \" backslash \\ tab \t bell \x07 é €");
    items.append("not UTF-8: \xff\xfe end");
    items.setSize(5);  // an unassigned last element
    const struct {
        const char* name;
        host::Array<std::string> items;
        std::string title;
    } cases[] = {
        {"texts of every kind", items, "Macro List"},
        {"no items", host::Array<std::string>(), "Macro List"},
        {"title that needs escaping", host::Array<std::string>(1), "a \"title\"\n\xc3"},
    };
    for (const auto& c : cases) {
        std::ostringstream streamed, whole;
        sim::Transcript(streamed).writeList(c.title, c.items);
        sim::Transcript(whole).write(
            sim::Transcript::line("list", {{"title", c.title}, {"items", sim::toJson(c.items.items())}}));
        EXPECT_EQ(streamed.str(), whole.str()) << c.name;
    }
}

}  // namespace

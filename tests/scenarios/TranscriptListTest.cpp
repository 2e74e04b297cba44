// SPDX-License-Identifier: MIT
// Lines written as they are made, field by field or item by item, are byte for byte the
// lines built as one JSON value.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/sim/Transcript.h"

namespace {

// Each case sends one list down two roads: writeList on one stream, and a complete JSON line built
// by line() and passed to write() on the other. Only the final texts are compared, so escaping,
// separators and key order all count.
TEST(Zentsim, ListLineWrittenItemByItemIsTheWholeLine)
{
    host::Array<std::string> items;
    items.append("1) F5 = Print");
    items.append("");
    items.append("quote \" backslash \\ tab \t bell \x07 é €");
    // The space after \xfe ends the hex escape. Without it the "e" of "end" would be read as
    // another hex digit.
    items.append("not UTF-8: \xff\xfe end");
    items.append(" ~ the edges of printable ASCII: del \x7f, unit separator \x1f");
    items.setSize(6);  // an unassigned last element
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
        // Fresh streams for each case, so one mismatch does not carry over into the next.
        std::ostringstream streamed, whole;
        sim::Transcript(streamed).writeList(c.title, c.items);
        sim::Transcript(whole).write(
            sim::Transcript::line("list", {{"title", c.title}, {"items", sim::toJson(c.items.items())}}));
        EXPECT_EQ(streamed.str(), whole.str()) << c.name;
    }
}

TEST(Zentsim, LineWrittenFieldByFieldIsTheWholeLine)
{
    // At 300 characters this follows the five of "short" in the same record, so anything the field
    // writer kept from the first text would show in the second.
    const std::string longText(300, 'x');
    const struct {
        const char* name;
        const char* ev;
        // An initializer_list does not own its items. These live as long as `cases` because they
        // are written in its declaration.
        std::initializer_list<std::pair<const char*, sim::Field>> fields;
        std::initializer_list<std::pair<const char*, sim::Json>> json;
    } cases[] = {
        {"no fields", "closed", {}, {}},
        {"texts that need escaping",
         "box",
         {{"kind", "info"}, {"title", "a \"title\"\n"}, {"text", "tab \t bell \x07 é €"}},
         {{"kind", "info"}, {"title", "a \"title\"\n"}, {"text", "tab \t bell \x07 é €"}}},
        {"bytes that are not UTF-8",
         "status",
         {{"text", "not UTF-8: \xff\xfe end \xc3"}},
         {{"text", "not UTF-8: \xff\xfe end \xc3"}}},
        {"the edges of printable ASCII",
         "status",
         {{"a", " ~"}, {"b", "del \x7f"}, {"c", "unit separator \x1f"}, {"d", ""}},
         {{"a", " ~"}, {"b", "del \x7f"}, {"c", "unit separator \x1f"}, {"d", ""}}},
        {"a long text after a short one",
         "status",
         {{"a", "short"}, {"b", longText}},
         {{"a", "short"}, {"b", longText}}},
        {"numbers, truth, nothing and JSON",
         "set",
         {{"n", std::int64_t{-42}}, {"ok", false}, {"ms", nullptr}, {"value", sim::Json::array({1, "two", nullptr})}},
         {{"n", -42}, {"ok", false}, {"ms", nullptr}, {"value", sim::Json::array({1, "two", nullptr})}}},
    };
    std::ostringstream streamed, whole;
    // Both transcripts serve all the cases, so the streams grow and each check compares everything
    // written so far. After one mismatch the later cases fail too: read the first failure.
    sim::Transcript byField(streamed), byLine(whole);
    for (const auto& c : cases) {
        byField.write(c.ev, c.fields);
        byLine.write(sim::Transcript::line(c.ev, c.json));
        EXPECT_EQ(streamed.str(), whole.str()) << c.name;
    }
}

}  // namespace

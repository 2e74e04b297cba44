// SPDX-License-Identifier: MIT
#include "bar/layout/BarLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using host::ObjectClass;
using host::ObjectSpec;

// An object's parent field already holds the full dotted path of its container, so one join is
// enough: parent "CMDPAGE.CMDBOX" and name "DOITBOX" give "CMDPAGE.CMDBOX.DOITBOX". A page has no
// parent and is just its name. An unnamed object would give a path ending in a dot, which is why
// the lookups skip those.
std::string pathOf(const ObjectSpec& o) { return o.parent.empty() ? o.name : o.parent + "." + o.name; }

// Returns a reference into the layout's own object list, so it relies on barLayout() handing out a
// layout that outlives this call. An unknown path throws, which fails the test with the path in
// the message instead of leaving the caller with nothing to check.
const ObjectSpec& find(const std::string& path)
{
    for (const auto& o : bar::barLayout().objects)
        if (!o.name.empty() && pathOf(o) == path)
            return o;
    throw std::runtime_error("no object " + path);
}

// Index in container order, to check what is drawn over what.
std::size_t indexOf(const std::string& path)
{
    const auto& objects = bar::barLayout().objects;
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (!objects[i].name.empty() && pathOf(objects[i]) == path)
            return i;
    throw std::runtime_error("no object " + path);
}

// A position is relative to the container, so only outer's width and height matter and its x and y
// are not used. Touching the far edge counts as inside: x 10 with width 20 fits a container 30
// wide. Pass an object together with its direct parent, or the numbers do not share an origin.
bool inside(const host::Rect& inner, const host::Rect& outer)
{
    return inner.x >= 0 && inner.y >= 0 && inner.x + inner.w <= outer.w && inner.y + inner.h <= outer.h;
}

TEST(BarLayoutTree, FormAndPagesInOrder)
{
    const auto& layout = bar::barLayout();
    EXPECT_EQ(layout.formName, "BARFORM");
    EXPECT_EQ(layout.title, "Zentrova");
    // An assertion rather than an expectation, because objects[0] and objects[1] are read below.
    ASSERT_GE(layout.objects.size(), 2u);
    std::vector<std::string> pages;
    for (const auto& o : layout.objects)
        if (o.cls == ObjectClass::Page) {
            EXPECT_EQ(o.parent, "");
            // Pages lie on each other, the whole form each.
            EXPECT_EQ(o.pos, layout.objects[0].pos);
            EXPECT_EQ(o.pos.x, 0);
            EXPECT_EQ(o.pos.y, 0);
            EXPECT_EQ(o.color, host::colors::LightGray);
            pages.push_back(o.name);
        }
    EXPECT_EQ(pages, (std::vector<std::string>{"CMDPAGE", "BARPAGE"}));
    EXPECT_EQ(layout.objects[0].name, "CMDPAGE");
    EXPECT_EQ(layout.objects[1].name, "BARPAGE");
}

TEST(BarLayoutTree, EveryParentAppearsEarlier)
{
    std::set<std::string> seen;
    for (const auto& o : bar::barLayout().objects) {
        // Pages are the roots of the tree and have no container to look for. Every other object
        // must name one whose path has already gone by.
        if (o.cls != ObjectClass::Page) {
            EXPECT_FALSE(o.parent.empty()) << o.name;
            EXPECT_TRUE(seen.count(o.parent)) << pathOf(o) << " comes before its container";
        }
        // Added only after the object's own check, so an object cannot count as its own container.
        // Unnamed objects are left out, so nothing can be placed inside them.
        if (!o.name.empty())
            seen.insert(pathOf(o));
    }
}

TEST(BarLayoutTree, NamesUniqueExceptThoseReachedThroughTheirParent)
{
    // Names that may repeat, with the exact number of times: TXT is the label in each of the four
    // command options, and USERPIC and NUMBER occur once in each of the 16 keys. Any name not
    // listed here must occur once.
    const std::map<std::string, int> shared{{"TXT", 4}, {"GRAPHIC", 3}, {"USERPIC", 16}, {"NUMBER", 16}};
    std::map<std::string, int> count;
    std::set<std::string> paths;
    for (const auto& o : bar::barLayout().objects) {
        if (o.name.empty())
            continue;
        ++count[o.name];
        // insert() reports false in second when the path was already there. Shared names pass
        // because their parents differ, as in ZENTRKEY1.NUMBER and ZENTRKEY2.NUMBER.
        EXPECT_TRUE(paths.insert(pathOf(o)).second) << "duplicate path " << pathOf(o);
    }
    for (const auto& [name, n] : count) {
        const auto it = shared.find(name);
        EXPECT_EQ(n, it == shared.end() ? 1 : it->second) << name;
    }
}

// Each page has a raised edge: a light line above a darker one, across the page. The
// colours and thicknesses themselves are the look tests' pixels.
TEST(BarLayoutTree, EachPageHasItsRaisedEdge)
{
    std::map<std::string, std::vector<const ObjectSpec*>> lines;  // page -> its lines
    for (const auto& o : bar::barLayout().objects)
        if (o.cls == ObjectClass::Line) {
            const auto& page = find(o.parent).pos;
            EXPECT_EQ(find(o.parent).cls, ObjectClass::Page) << o.parent;
            EXPECT_EQ(o.pos.h, 0) << o.parent << ": not level";
            EXPECT_TRUE(inside(o.pos, page)) << o.parent << ": off the page";
            EXPECT_GT(o.pos.w, page.w * 9 / 10) << o.parent << ": not across the page";
            EXPECT_GT(o.lineThickness, 0) << o.parent;
            lines[o.parent].push_back(&o);
        }
    ASSERT_EQ(lines.size(), 2u);
    for (auto& [page, pair] : lines) {
        ASSERT_EQ(pair.size(), 2u) << page;
        std::sort(pair.begin(), pair.end(), [](auto* a, auto* b) { return a->pos.y < b->pos.y; });
        const auto light = [](const host::Color& c) { return int(c.r) + c.g + c.b; };
        EXPECT_GT(light(pair[0]->lineColor), light(pair[1]->lineColor)) << page << ": the edge is sunken";
    }
}

TEST(BarLayoutTree, ZentroKeysComeTwoToSixteenThenOne)
{
    std::vector<std::string> keys;
    for (const auto& o : bar::barLayout().objects)
        if (o.parent == "BARPAGE" && o.name.starts_with("ZENTRKEY"))
            keys.push_back(o.name);
    // Key 1 comes last in the container although it stands first in the row. The vector comparison
    // therefore pins the order of the list, not the positions on screen.
    std::vector<std::string> expected;
    for (int n = 2; n <= 16; ++n)
        expected.push_back("ZENTRKEY" + std::to_string(n));
    expected.push_back("ZENTRKEY1");
    EXPECT_EQ(keys, expected);
}

TEST(BarLayoutTree, LaterObjectsCoverEarlierOnes)
{
    // A smaller index means drawn earlier, hence underneath: DISKCHAR lies below MINCHAR, and each
    // key's USERPIC below its NUMBER.
    EXPECT_LT(indexOf("BARPAGE.MINIMBTN.DISKCHAR"), indexOf("BARPAGE.MINIMBTN.MINCHAR"));
    for (int n = 1; n <= 16; ++n) {
        const std::string key = "BARPAGE.ZENTRKEY" + std::to_string(n);
        EXPECT_LT(indexOf(key + ".USERPIC"), indexOf(key + ".NUMBER")) << key;
    }
}

// The pixels themselves are the look tests' (tests/look); here, the arrangement.
TEST(BarLayoutGeometry, BarPageButtonsStandInOneRowLeftToRight)
{
    // The expected order from left to right, 16 keys and then six buttons. All of them are
    // children of BARPAGE, so their coordinates can be compared directly.
    std::vector<std::string> row;
    for (int n = 1; n <= 16; ++n)
        row.push_back("ZENTRKEY" + std::to_string(n));
    for (const char* name : {"INFO", "RECORDER", "TOOLS", "MOVER", "SAVECLOSE", "MINIMBTN"})
        row.push_back(name);
    const auto& page = find("BARPAGE").pos;
    const auto& first = find("BARPAGE." + row.front()).pos;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const auto& o = find("BARPAGE." + row[i]).pos;
        EXPECT_TRUE(inside(o, page)) << row[i];
        EXPECT_EQ(o.y, first.y) << row[i];
        EXPECT_EQ(o.h, first.h) << row[i];
        // Indexes 0 to 15 are the keys, which share one width. The six buttons after them may each
        // have their own.
        if (i < 16) {
            EXPECT_EQ(o.w, first.w) << row[i];
        }
        // The last button has no right-hand neighbour to compare with.
        if (i + 1 == row.size())
            break;
        const auto& next = find("BARPAGE." + row[i + 1]).pos;
        EXPECT_LT(o.x, next.x) << row[i];
        // The keys stand apart; the buttons after them share their edges.
        if (i + 1 < 16) {
            // Applies only when both neighbours are keys, so the last pair is ZENTRKEY15 and
            // ZENTRKEY16. Strictly less demands a gap between them.
            EXPECT_LT(o.x + o.w, next.x) << row[i] << " touches the next key";
        }
    }
}

TEST(BarLayoutGeometry, ButtonPicturesShareTheirButtonsInside)
{
    for (int n = 1; n <= 16; ++n) {
        const std::string key = "BARPAGE.ZENTRKEY" + std::to_string(n);
        const auto& user = find(key + ".USERPIC").pos;
        // Both pictures fill the same rectangle, so either one can be shown in the other's place
        // without moving anything.
        EXPECT_EQ(find(key + ".NUMBER").pos, user) << key;
        EXPECT_TRUE(inside(user, find(key).pos)) << key;
    }
}

TEST(BarLayoutGeometry, CommandOptionsLieInsideTheirBox)
{
    const auto& page = find("CMDPAGE").pos;
    const auto& box = find("CMDPAGE.CMDBOX").pos;
    const auto& opts = find("CMDPAGE.CMDBOX.CMDOPTS").pos;
    EXPECT_TRUE(inside(box, page));
    EXPECT_TRUE(inside(opts, box));
    // Right edge of the option before, starting at the left edge of CMDOPTS. The names are listed
    // from left to right, and an option may begin exactly where the previous one ends.
    host::LongInt right = 0;
    for (const char* name : {"MENU", "EXEC", "SEND", "PLAY"}) {
        const auto& option = find(std::string("CMDPAGE.CMDBOX.CMDOPTS.") + name).pos;
        EXPECT_TRUE(inside(option, opts)) << name;
        EXPECT_LE(right, option.x) << name << " overlaps the option before it";
        right = option.x + option.w;
    }
}

// An option's value is what its label shows; how it looks is the look tests' pixels.
TEST(BarLayoutTree, CommandOptionsShowTheirValues)
{
    struct Option {
        const char* name;
        const char* value;
    };
    for (const auto& [name, value] :
         std::vector<Option>{{"MENU", "MENU"}, {"EXEC", "EXECUTE.."}, {"SEND", "+ SENDKEYS.."}, {"PLAY", "PLAY.."}}) {
        const std::string path = std::string("CMDPAGE.CMDBOX.CMDOPTS.") + name;
        const auto& option = find(path);
        EXPECT_EQ(option.cls, ObjectClass::RadioOption) << name;
        EXPECT_EQ(option.value, value) << name;
        const auto& label = find(path + ".TXT");
        EXPECT_EQ(label.cls, ObjectClass::Text) << name;
        EXPECT_EQ(label.text, value) << name;
        EXPECT_TRUE(inside(label.pos, option.pos)) << name << ": the label leaves its option";
    }
}

TEST(BarLayoutTree, ButtonLabelsStandOnTheirButtons)
{
    std::map<std::string, std::string> labels;  // text -> parent
    for (const auto& o : bar::barLayout().objects)
        if (o.cls == ObjectClass::Text && o.name.empty())
            labels[o.text] = o.parent;
    EXPECT_EQ(labels, (std::map<std::string, std::string>{{"Cancel", "CMDPAGE.CMDBOX.DONTBOX.DONT"},
                                                          {"Do it!", "CMDPAGE.CMDBOX.DOITBOX.DOIT"},
                                                          {"xywh", "CMDPAGE.XYWH"}}));
}

TEST(BarLayoutState, VisibilityAtLoad)
{
    // Each key starts with exactly one of its two pictures hidden: keys 1 to 4 hide NUMBER and
    // show USERPIC, keys 5 to 16 the other way round. With XYWH that makes 17 hidden objects.
    std::set<std::string> hidden{"CMDPAGE.XYWH"};
    for (int n = 1; n <= 4; ++n)
        hidden.insert("BARPAGE.ZENTRKEY" + std::to_string(n) + ".NUMBER");
    for (int n = 5; n <= 16; ++n)
        hidden.insert("BARPAGE.ZENTRKEY" + std::to_string(n) + ".USERPIC");

    std::set<std::string> actual;
    for (const auto& o : bar::barLayout().objects)
        if (!o.visible) {
            // Without a name the object could not be told apart in the set of paths, so a hidden
            // one is reported here by its parent.
            EXPECT_FALSE(o.name.empty()) << "an unnamed object in " << o.parent << " is hidden";
            actual.insert(pathOf(o));
        }
    EXPECT_EQ(actual, hidden);
}

TEST(BarLayoutPictures, EveryBitmapAndOnlyBitmapsCarryAPicture)
{
    for (const auto& o : bar::barLayout().objects) {
        // Works both ways: a bitmap without a picture fails, and so does a picture on any other
        // class.
        ASSERT_EQ(o.picture.has_value(), o.cls == ObjectClass::Bitmap) << pathOf(o);
        if (!o.picture)
            continue;
        EXPECT_TRUE(o.picture->file.ends_with(".bmp")) << pathOf(o);
        // The file must be a bare name with no directory in it, because the picture file tests
        // append it to their own picture directory.
        EXPECT_EQ(o.picture->file.find('/'), std::string::npos) << pathOf(o);
        EXPECT_GT(o.picture->width, 0) << pathOf(o);
        EXPECT_GT(o.picture->height, 0) << pathOf(o);
        // Only the palettized depths, with at most 16 or 256 colours.
        EXPECT_TRUE(o.picture->depth == 4 || o.picture->depth == 8) << pathOf(o);
    }
}

// Each key's number picture is its own number's; the sizes are checked against the files
// themselves by PictureFiles.
TEST(BarLayoutPictures, EachKeyShowsItsOwnNumber)
{
    for (int n = 1; n <= 16; ++n) {
        const std::string key = "BARPAGE.ZENTRKEY" + std::to_string(n);
        const auto& pic = find(key + ".NUMBER").picture;
        ASSERT_TRUE(pic) << key;
        EXPECT_EQ(pic->file, "number" + std::to_string(n) + ".bmp") << key;
        EXPECT_FALSE(pic->drawnAs) << key;
    }
}

// A picture drawn smaller than its pixels fits the object it is drawn in.
TEST(BarLayoutPictures, ReducedPicturesFitTheirObjects)
{
    int reduced = 0;
    for (const auto& o : bar::barLayout().objects) {
        if (!o.picture || !o.picture->drawnAs)
            continue;
        const auto& drawn = *o.picture->drawnAs;
        EXPECT_GT(drawn.w, 0) << pathOf(o);
        EXPECT_GT(drawn.h, 0) << pathOf(o);
        EXPECT_LE(drawn.w, o.pos.w) << pathOf(o);
        EXPECT_LE(drawn.h, o.pos.h) << pathOf(o);
        EXPECT_LT(drawn.w, o.picture->width * 15) << pathOf(o) << " is not reduced";
        ++reduced;
    }
    EXPECT_EQ(reduced, 2) << "the accept and cancel buttons' pictures";
}

}  // namespace

// SPDX-License-Identifier: MIT
#include "bar/layout/BarLayout.h"

#include <string>
#include <vector>

// Each entry names only what differs from an ObjectSpec's defaults.

namespace bar {
namespace {

using host::Align;
using host::Color;
using host::Font;
using host::LongInt;
using host::ObjectSpec;
using host::PictureSpec;
using enum host::ObjectClass;
namespace colors = host::colors;

const Font optionsFont{"MS Sans Serif", 10, false};
const Font optionLabelFont{"Arial", 8, true};
const Font buttonLabelFont{"Arial", 10, true};
const Font glyphFont{"Wingdings", 16, true};

constexpr int colors16 = 4;  // bits per pixel
constexpr int colors256 = 8;

// The edge strokes start at x 15 and run for 15825, so they end at 15840 and leave 15 free on both
// sides of a page this wide. Change the stroke length in edge() together with this width.
constexpr LongInt pageWidth = 15855;
constexpr LongInt pageHeight = 465;
// The same sixteen stands in names::keyCount and in the nbtns that BarPage::open sets.
// BarPage::open names its buttons up to that count, so a key missing here would leave it with a
// name that has no object.
constexpr int keyCount = 16;

// A page has no parent, so its bare name is the first part of the dotted path of everything on it.
// Both pages take the same place; which one is in front is decided by moving between them, not by
// position.
ObjectSpec page(const char* name)
{
    return {.name = name, .cls = Page, .pos = {0, 0, pageWidth, pageHeight}, .color = colors::LightGray};
}

// One stroke of the raised edge along a page's top or bottom.
ObjectSpec edge(const char* page, LongInt y, Color color, int thickness)
{
    // A height of 0 makes the rectangle a horizontal line. The stroke has no name, so code cannot
    // reach it by a path.
    return {.parent = page, .cls = Line, .pos = {15, y, 15825, 0}, .lineColor = color, .lineThickness = thickness};
}

// The label of a command option; the logic recolours it to show which option is chosen.
ObjectSpec optionLabel(const char* option, const char* text, LongInt width)
{
    // Every option's label is called TXT and is told apart by its parent's path;
    // names::optionLabel must keep the same text. The width passed in is the option's own width
    // less 265, which is 250 on the left and 15 on the right: MENU is 745 wide, so its label gets
    // 480.
    return {.name = "TXT",
            .parent = option,
            .cls = Text,
            .pos = {250, 45, width, 210},
            .color = colors::LightGray,
            .frameThickness = 15,
            .textColor = colors::Black,
            .font = optionLabelFont,
            .text = text,
            .align = Align::Left};
}

// The label has no name of its own and is placed inside the button, so `pos` is measured from the
// button's corner and `button` must be the full dotted path.
ObjectSpec buttonLabel(const char* button, const char* text, host::Rect pos)
{
    return {.parent = button,
            .cls = Text,
            .pos = pos,
            .textColor = colors::Black,
            .font = buttonLabelFont,
            .text = text,
            .align = Align::Left};
}

std::vector<ObjectSpec> commandPage()
{
    // Parents come before their children throughout, and a child's position counts from its
    // parent's corner. The four options are spaced 65 apart: MENU ends at 60 + 745 = 805 and EXEC
    // starts at 870. Each option's value repeats its label's text, so a change of wording touches
    // both. Renaming an object here means changing the parent paths below it and its entry in
    // Names.h, or the host refuses to bind the form.
    return {
        edge("CMDPAGE", 15, colors::White, 15),
        edge("CMDPAGE", 435, colors::DarkGray, 30),
        {.name = "CMDBOX", .parent = "CMDPAGE", .cls = Box, .pos = {1830, 30, 6705, 390}},
        {.name = "CMDOPTS",
         .parent = "CMDPAGE.CMDBOX",
         .cls = Field,
         .pos = {15, 30, 4300, 335},
         .color = colors::LightGray,
         .font = optionsFont},
        {.name = "MENU",
         .parent = "CMDPAGE.CMDBOX.CMDOPTS",
         .cls = RadioOption,
         .pos = {60, 10, 745, 315},
         .value = "MENU"},
        optionLabel("CMDPAGE.CMDBOX.CMDOPTS.MENU", "MENU", 480),
        {.name = "EXEC",
         .parent = "CMDPAGE.CMDBOX.CMDOPTS",
         .cls = RadioOption,
         .pos = {870, 20, 1090, 315},
         .value = "EXECUTE.."},
        optionLabel("CMDPAGE.CMDBOX.CMDOPTS.EXEC", "EXECUTE..", 825),
        {.name = "SEND",
         .parent = "CMDPAGE.CMDBOX.CMDOPTS",
         .cls = RadioOption,
         .pos = {2025, 15, 1360, 315},
         .value = "+ SENDKEYS.."},
        optionLabel("CMDPAGE.CMDBOX.CMDOPTS.SEND", "+ SENDKEYS..", 1095),
        {.name = "PLAY",
         .parent = "CMDPAGE.CMDBOX.CMDOPTS",
         .cls = RadioOption,
         .pos = {3450, 10, 790, 315},
         .value = "PLAY.."},
        optionLabel("CMDPAGE.CMDBOX.CMDOPTS.PLAY", "PLAY..", 525),
        // The boxes frame their buttons; the logic colours the frame to show focus.
        {.name = "DONTBOX",
         .parent = "CMDPAGE.CMDBOX",
         .cls = Box,
         .pos = {5580, 15, 1110, 360},
         .frameColor = colors::White,
         .frameThickness = 15},
        {.name = "DONT", .parent = "CMDPAGE.CMDBOX.DONTBOX", .cls = Button, .pos = {15, 15, 1065, 330}},
        buttonLabel("CMDPAGE.CMDBOX.DONTBOX.DONT", "Cancel", {345, 45, 660, 240}),
        {.parent = "CMDPAGE.CMDBOX.DONTBOX.DONT",
         .cls = Bitmap,
         .pos = {105, 82, 240, 210},
         .picture = PictureSpec{"redx.bmp", 24, 24, colors256, host::Rect{0, 0, 180, 180}}},
        {.name = "DOITBOX",
         .parent = "CMDPAGE.CMDBOX",
         .cls = Box,
         .pos = {4410, 15, 1095, 360},
         .frameColor = colors::White,
         .frameThickness = 15},
        {.name = "DOIT", .parent = "CMDPAGE.CMDBOX.DOITBOX", .cls = Button, .pos = {15, 15, 1065, 330}},
        buttonLabel("CMDPAGE.CMDBOX.DOITBOX.DOIT", "Do it!", {428, 45, 495, 240}),
        {.parent = "CMDPAGE.CMDBOX.DOITBOX.DOIT",
         .cls = Bitmap,
         .pos = {105, 82, 240, 210},
         .picture = PictureSpec{"tick.bmp", 32, 29, colors16, host::Rect{0, 0, 195, 165}}},
        // A diagnostic button, shown only on demand.
        {.name = "XYWH", .parent = "CMDPAGE", .cls = Button, .pos = {562, 30, 690, 405}, .visible = false},
        {.parent = "CMDPAGE.XYWH",
         .cls = Text,
         .pos = {60, 45, 570, 300},
         .color = colors::Blue,
         .frameThickness = 15,
         .textColor = colors::Yellow,
         .font = buttonLabelFont,
         .text = "xywh",
         .align = Align::Center},
    };
}

// The bar page's own buttons, which lie below the ZentroKeys in drawing order.
std::vector<ObjectSpec> barControls()
{
    // INFO, RECORDER, TOOLS and MOVER stand 375 apart from x 7020 but are 390 wide, so neighbours
    // overlap by 15. GRAPHIC is used three times, which works because each has a different parent
    // path. DISKCHAR has to stay ahead of MINCHAR: later objects are drawn over earlier ones, and
    // the other order would leave the disk sign in view.
    return {
        edge("BARPAGE", 450, colors::DarkGray, 30),
        edge("BARPAGE", 15, colors::White, 15),
        {.name = "MOVER", .parent = "BARPAGE", .cls = Button, .pos = {8145, 45, 390, 375}},
        {.parent = "BARPAGE.MOVER",
         .cls = Bitmap,
         .pos = {15, 0, 375, 375},
         .picture = PictureSpec{"frog.bmp", 25, 24, colors256}},
        {.name = "MINIMBTN", .parent = "BARPAGE", .cls = Button, .pos = {9090, 45, 375, 375}},
        // "<" in Wingdings is a floppy disk: the unsaved-changes sign that MINCHAR hides.
        {.name = "DISKCHAR",
         .parent = "BARPAGE.MINIMBTN",
         .cls = Text,
         .pos = {0, 15, 375, 345},
         .color = colors::LightGray,
         .textColor = colors::Red,
         .font = glyphFont,
         .text = "<",
         .align = Align::Center},
        {.name = "MINCHAR",
         .parent = "BARPAGE.MINIMBTN",
         .cls = Bitmap,
         .pos = {15, 15, 360, 360},
         .picture = PictureSpec{"minimize.bmp", 24, 24, colors256}},
        {.name = "INFO", .parent = "BARPAGE", .cls = Button, .pos = {7020, 45, 390, 375}},
        {.name = "GRAPHIC",
         .parent = "BARPAGE.INFO",
         .cls = Bitmap,
         .pos = {15, 15, 375, 360},
         .picture = PictureSpec{"info.bmp", 25, 24, colors256}},
        {.name = "TOOLS", .parent = "BARPAGE", .cls = Button, .pos = {7770, 45, 390, 375}},
        {.name = "GRAPHIC",
         .parent = "BARPAGE.TOOLS",
         .cls = Bitmap,
         .pos = {0, 15, 390, 360},
         .picture = PictureSpec{"tools.bmp", 26, 24, colors256}},
        {.name = "RECORDER", .parent = "BARPAGE", .cls = Button, .pos = {7395, 45, 390, 375}},
        {.name = "GRAPHIC",
         .parent = "BARPAGE.RECORDER",
         .cls = Bitmap,
         .pos = {15, 15, 375, 360},
         .picture = PictureSpec{"recorder.bmp", 26, 24, colors256}},
    };
}

// The picture a ZentroKey's USERPIC holds at load; the first four come programmed.
PictureSpec storedUserPicture(int n)
{
    // Numbers from 5 up fall to the blank picture, so their USERPIC still has a bitmap to hold.
    // The cases go with the `n <= 4` test in appendZentroKeys: a fifth stored picture would stay
    // hidden unless that limit rises too.
    switch (n) {
    case 1: return {"palette.bmp", 24, 24, colors16};
    case 2: return {"computer.bmp", 25, 24, colors256};
    case 3: return {"shoeprints.bmp", 25, 24, colors16};
    case 4: return {"lightning.bmp", 25, 24, colors16};
    default: return {"blank.bmp", 24, 24, colors256};
    }
}

PictureSpec numberPicture(int n)
{
    // The sizes differ by picture: 2 and 4 are a pixel wider, 6 and 8 a pixel taller. So 8 gives
    // number8.bmp at 25 by 25, and 12 gives number12.bmp at 25 by 24.
    const int width = (n == 2 || n == 4) ? 26 : 25;
    const int height = (n == 6 || n == 8) ? 25 : 24;
    return {"number" + std::to_string(n) + ".bmp", width, height, colors256};
}

void appendZentroKeys(std::vector<ObjectSpec>& objects)
{
    // Container order is ZENTRKEY2 to ZENTRKEY16, then ZENTRKEY1.
    for (int k = 1; k <= keyCount; ++k) {
        // Turns the loop count into the container order: k = 1 gives 2, k = 15 gives 16, and k =
        // 16 wraps to 0 + 1 = 1.
        const int n = k % keyCount + 1;
        const std::string name = "ZENTRKEY" + std::to_string(n);
        // The two bitmaps need the full path as their parent, while the button itself takes the
        // bare name. The path must equal what names::key(n) builds.
        const std::string path = "BARPAGE." + name;
        // USERPIC takes this flag and NUMBER its opposite, so exactly one of the two is visible at
        // load.
        const bool showsUserPicture = n <= 4;
        // The place follows the key's number, not the loop order: key 1 is at 150, key 2 at 570
        // and key 16 at 6450. A width of 390 in a step of 420 leaves a gap of 30, and key 16 ends
        // at 6840, short of INFO at 7020.
        objects.push_back(
            {.name = name, .parent = "BARPAGE", .cls = Button, .pos = {150 + 420 * (n - 1), 45, 390, 375}});
        // Made for every key, even where it starts hidden, because code looks up USERPIC and
        // NUMBER by name under whichever button it handles.
        objects.push_back({.name = "USERPIC",
                           .parent = path,
                           .cls = Bitmap,
                           .pos = {15, 15, 375, 360},
                           .visible = showsUserPicture,
                           .picture = storedUserPicture(n)});
        // Drawn over USERPIC, so it is the one seen if both are shown.
        objects.push_back({.name = "NUMBER",
                           .parent = path,
                           .cls = Bitmap,
                           .pos = {15, 15, 375, 360},
                           .visible = !showsUserPicture,
                           .picture = numberPicture(n)});
    }
}

// No button object: the bitmap itself takes the click and inverts for the pressed look.
ObjectSpec saveClose()
{
    // Fills the space between MOVER, which ends at 8535, and MINIMBTN, which starts at 9090.
    return {.name = "SAVECLOSE",
            .parent = "BARPAGE",
            .cls = Bitmap,
            .pos = {8715, 45, 390, 375},
            .frameColor = colors::Black,
            .frameThickness = 30,
            .picture = PictureSpec{"close.bmp", 25, 24, colors16}};
}

host::Layout build()
{
    host::Layout layout{.formName = "BARFORM", .title = "Zentrova"};
    auto& objects = layout.objects;
    // CMDPAGE must stay first and BARPAGE second: BarForm::menuAction returns to the bar page by
    // number, with moveToPage(2). Both go in before anything that names them as parent.
    objects = {page("CMDPAGE"), page("BARPAGE")};
    // The returned vector lives until the loop ends, so its entries can be moved out instead of
    // copied.
    for (auto& object : commandPage())
        objects.push_back(std::move(object));
    for (auto& object : barControls())
        objects.push_back(std::move(object));
    // Has to follow barControls(), since the place in this list is the drawing order.
    appendZentroKeys(objects);
    objects.push_back(saveClose());
    return layout;
}

}  // namespace

const host::Layout& barLayout()
{
    // Built once, on the first call; later calls return the same object. It lasts until the
    // program ends, so callers may keep the reference.
    static const host::Layout layout = build();
    return layout;
}

}  // namespace bar

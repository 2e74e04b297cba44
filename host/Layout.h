// SPDX-License-Identifier: MIT
// A form's object tree as data: what the host instantiates when it opens the form.
#pragma once

#include <optional>
#include <vector>

#include "host/Types.h"

namespace host {

enum class ObjectClass { Form, Page, Box, Field, RadioOption, Text, Button, Bitmap, Line };

const char* className(ObjectClass cls);

enum class Align { Left, Center, Right };

struct Font {
    String face;
    int points = 10;
    bool bold = false;
    bool operator==(const Font&) const = default;
};

// A laid-out picture: the file that holds it (beside the layout), its size in
// pixels and colour depth, and the size in twips it is drawn at when reduced.
struct PictureSpec {
    String file{};
    int width = 0, height = 0, depth = 0;
    std::optional<Rect> drawnAs{};  // x, y ignored; w, h in twips
};

struct ObjectSpec {
    String name{};    // empty for an unnamed object; the host names it
    String parent{};  // full dotted path of the container; empty for a page
    ObjectClass cls = ObjectClass::Box;
    Rect pos{};
    bool visible = true;
    Color color = colors::Transparent;  // fill
    Color frameColor = colors::Black;
    int frameThickness = 0;  // twips; 0 means no frame
    Color textColor = colors::Black;
    std::optional<Font> font{};
    String text{};  // label of a text object
    Align align = Align::Left;
    std::optional<PictureSpec> picture{};
    String value{};  // the value a radio option stands for
    Color lineColor = colors::Black;
    int lineThickness = 0;
};

struct Layout {
    String formName = "BARFORM";
    String title{};
    // Pages come in page order; every object follows its container.
    std::vector<ObjectSpec> objects{};
};

inline const char* className(ObjectClass cls)
{
    switch (cls) {
    case ObjectClass::Form: return "Form";
    case ObjectClass::Page: return "Page";
    case ObjectClass::Box: return "Box";
    case ObjectClass::Field: return "Field";
    case ObjectClass::RadioOption: return "RadioOption";
    case ObjectClass::Text: return "Text";
    case ObjectClass::Button: return "Button";
    case ObjectClass::Bitmap: return "Bitmap";
    case ObjectClass::Line: return "Line";
    }
    return "?";
}

}  // namespace host

// SPDX-License-Identifier: MIT
// Value types of the host, under the host's own names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "host/Array.h"

namespace host {

using String = std::string;
using SmallInt = std::int16_t;
using LongInt = std::int32_t;
using Number = double;
using Logical = bool;

// Position and size in twips.
struct Rect {
    LongInt x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

struct Color {
    std::uint8_t r = 0, g = 0, b = 0;
    bool transparent = false;
    bool operator==(const Color&) const = default;
};

namespace colors {
inline constexpr Color Black{0, 0, 0};
inline constexpr Color White{255, 255, 255};
inline constexpr Color Green{0, 255, 0};
inline constexpr Color Gray{192, 192, 192};
inline constexpr Color LightGray{192, 192, 192};
inline constexpr Color DarkGray{128, 128, 128};
inline constexpr Color Red{255, 0, 0};
inline constexpr Color Yellow{255, 255, 0};
inline constexpr Color Blue{0, 0, 255};
inline constexpr Color Transparent{0, 0, 0, true};
}  // namespace colors

enum class RasterOperation { SourceCopy, SourceInvert, NotSourceCopy };

// Decoded pixels of a picture, 0xAARRGGBB, row by row.
struct PictureData {
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;
};

// A picture value: where it came from, its size in pixels and colour depth, and,
// when the host decoded it, its pixels.
struct Graphic {
    String source;  // file path, or "layout" for a laid-out picture; empty when none
    int width = 0, height = 0, depth = 0;
    std::shared_ptr<const PictureData> pixels;
    bool isEmpty() const { return source.empty(); }
};

// A property value as the host reads and sets it.
using PropValue = std::variant<std::monostate, bool, std::int64_t, double, String, Color, RasterOperation, Graphic,
                               Rect, std::vector<std::optional<String>>>;

}  // namespace host

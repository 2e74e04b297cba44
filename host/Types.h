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

namespace host {

using String = std::string;
using SmallInt = std::int16_t;
using LongInt = std::int32_t;
using Number = double;
using Logical = bool;

// A resizable array counted from 1 whose elements stay unassigned until set.
template <class T>
class Array {
public:
    Array() = default;
    explicit Array(std::size_t n) : items_(n) {}

    std::size_t size() const { return items_.size(); }
    void setSize(std::size_t n) { items_.resize(n); }
    void empty() { items_.clear(); }

    bool isAssigned(std::size_t i) const { return i >= 1 && i <= items_.size() && items_[i - 1].has_value(); }

    const T& operator[](std::size_t i) const
    {
        if (!isAssigned(i))
            throw std::out_of_range("array element " + std::to_string(i) + " is unassigned");
        return *items_[i - 1];
    }
    // The element's value, or `fallback` when it was never given one.
    T valueOr(std::size_t i, const T& fallback) const { return isAssigned(i) ? *items_[i - 1] : fallback; }

    void set(std::size_t i, T value)
    {
        if (i < 1 || i > items_.size())
            throw std::out_of_range("array index " + std::to_string(i) + " out of range");
        items_[i - 1] = std::move(value);
    }
    void unassign(std::size_t i) { items_.at(i - 1).reset(); }
    void append(T value) { items_.emplace_back(std::move(value)); }
    void remove(std::size_t i) { items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i - 1)); }

    const std::vector<std::optional<T>>& items() const { return items_; }

private:
    std::vector<std::optional<T>> items_;
};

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
using PropValue = std::variant<std::monostate, bool, std::int64_t, double, String, Color, RasterOperation,
                               Graphic, Rect, std::vector<std::optional<String>>>;

}  // namespace host

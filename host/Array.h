// SPDX-License-Identifier: MIT
// The host's resizable arrays, counted from 1, whose elements stay unassigned until set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace host {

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

namespace detail {

// Room for trivially copyable values that grows with realloc: a large block is
// moved by remapping its pages, so growing never holds the old and the new copy
// at once, and room not yet written costs no memory.
template <class T>
class Room {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    Room() = default;
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;
    Room(Room&& o) noexcept { swap(o); }
    Room& operator=(Room&& o) noexcept
    {
        Room(std::move(o)).swap(*this);
        return *this;
    }
    ~Room() { std::free(data_); }

    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t capacity() const { return capacity_; }
    // Room for at least `n` values, keeping the first ones.
    void reserve(std::size_t n)
    {
        if (n <= capacity_)
            return;
        std::size_t grown = capacity_ + capacity_ / 2;
        if (grown < n)
            grown = n;
        if (grown < 16)
            grown = 16;
        if (grown > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_alloc();
        void* p = std::realloc(data_, grown * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        data_ = static_cast<T*>(p);
        capacity_ = grown;
    }
    void swap(Room& o) noexcept
    {
        std::swap(data_, o.data_);
        std::swap(capacity_, o.capacity_);
    }

private:
    T* data_ = nullptr;
    std::size_t capacity_ = 0;
};

}  // namespace detail

// Arrays of text hold every element's bytes in one buffer and find them through a
// 16-byte entry per element: a list of a million short lines then costs its bytes
// and its entries, not a string object and a heap block per line. An element is
// handed out as a copy (operator[], valueOr) or as a view (text) that lasts until
// the array next changes.
template <>
class Array<std::string> {
public:
    Array() = default;
    explicit Array(std::size_t n) { setSize(n); }
    Array(const Array& o) { assignFrom(o); }
    Array& operator=(const Array& o)
    {
        if (this != &o) {
            Array copy(o);
            swap(copy);
        }
        return *this;
    }
    Array(Array&& o) noexcept { swap(o); }
    Array& operator=(Array&& o) noexcept
    {
        Array(std::move(o)).swap(*this);
        return *this;
    }

    std::size_t size() const { return size_; }
    void setSize(std::size_t n)
    {
        if (n < size_) {
            for (std::size_t k = n; k < size_; ++k)
                dead_ += entries_.data()[k].length;
        } else {
            entries_.reserve(n);
            for (std::size_t k = size_; k < n; ++k)
                entries_.data()[k] = Entry{};
        }
        size_ = n;
    }
    // No elements; the room stays for the next filling.
    void empty()
    {
        size_ = 0;
        used_ = 0;
        dead_ = 0;
    }

    bool isAssigned(std::size_t i) const { return i >= 1 && i <= size_ && entries_.data()[i - 1].assigned; }

    std::string operator[](std::size_t i) const
    {
        if (!isAssigned(i))
            throw std::out_of_range("array element " + std::to_string(i) + " is unassigned");
        return std::string(text(i));
    }
    // The element's value, or `fallback` when it was never given one.
    std::string valueOr(std::size_t i, std::string_view fallback) const
    {
        return std::string(isAssigned(i) ? text(i) : fallback);
    }
    // Element i's bytes, empty when unassigned or out of range.
    std::string_view text(std::size_t i) const
    {
        if (i < 1 || i > size_)
            return {};
        const Entry& e = entries_.data()[i - 1];
        return {bytes_.data() + e.start, e.length};
    }

    void set(std::size_t i, std::string_view value)
    {
        checkIndex(i);
        if (inside(value)) {
            const std::string copy(value);
            set(i, copy);
            return;
        }
        Entry& old = entries_.data()[i - 1];
        dead_ += old.length;
        // A text that fits where the old one was stays there.
        if (value.size() <= old.length) {
            if (!value.empty())
                std::memmove(bytes_.data() + old.start, value.data(), value.size());
            old.length = static_cast<std::uint32_t>(value.size());
            old.assigned = 1;
            dead_ -= old.length;
            return;
        }
        const Entry e = store(value);
        entries_.data()[i - 1] = e;
        compactIfWasteful();
    }
    void unassign(std::size_t i)
    {
        checkIndex(i);
        Entry& e = entries_.data()[i - 1];
        dead_ += e.length;
        e = Entry{};
    }
    void append(std::string_view value)
    {
        if (inside(value)) {
            const std::string copy(value);
            append(copy);
            return;
        }
        entries_.reserve(size_ + 1);
        entries_.data()[size_] = store(value);
        ++size_;
    }
    void remove(std::size_t i)
    {
        checkIndex(i);
        Entry* e = entries_.data();
        dead_ += e[i - 1].length;
        std::memmove(e + i - 1, e + i, (size_ - i) * sizeof(Entry));
        --size_;
        compactIfWasteful();
    }

    // A copy of every element, for callers that want them as separate values.
    std::vector<std::optional<std::string>> items() const
    {
        std::vector<std::optional<std::string>> out;
        out.reserve(size_);
        for (std::size_t i = 1; i <= size_; ++i)
            out.push_back(isAssigned(i) ? std::optional<std::string>(text(i)) : std::nullopt);
        return out;
    }

    void swap(Array& o) noexcept
    {
        entries_.swap(o.entries_);
        bytes_.swap(o.bytes_);
        std::swap(size_, o.size_);
        std::swap(used_, o.used_);
        std::swap(dead_, o.dead_);
    }

private:
    struct Entry {
        std::uint64_t start = 0;
        std::uint32_t length = 0;
        std::uint32_t assigned = 0;
    };

    void checkIndex(std::size_t i) const
    {
        if (i < 1 || i > size_)
            throw std::out_of_range("array index " + std::to_string(i) + " out of range");
    }
    bool inside(std::string_view v) const
    {
        const char* b = bytes_.data();
        return b && v.data() >= b && v.data() < b + used_;
    }
    Entry store(std::string_view value)
    {
        if (value.size() > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("array element too long");
        bytes_.reserve(used_ + value.size());
        Entry e;
        e.start = used_;
        e.length = static_cast<std::uint32_t>(value.size());
        e.assigned = 1;
        if (!value.empty())
            std::memcpy(bytes_.data() + used_, value.data(), value.size());
        used_ += value.size();
        return e;
    }
    // Texts replaced by longer ones leave their old bytes behind; once those are
    // most of the buffer, the live ones move into a buffer of their own.
    void compactIfWasteful()
    {
        if (dead_ < 4096 || dead_ < used_ / 2)
            return;
        Array packed;
        packed.assignFrom(*this);
        swap(packed);
    }
    void assignFrom(const Array& o)
    {
        std::size_t live = 0;
        for (std::size_t k = 0; k < o.size_; ++k)
            live += o.entries_.data()[k].length;
        entries_.reserve(o.size_);
        bytes_.reserve(live);
        size_ = 0;
        used_ = 0;
        dead_ = 0;
        for (std::size_t k = 0; k < o.size_; ++k) {
            const Entry& e = o.entries_.data()[k];
            entries_.data()[k] = e.assigned ? store({o.bytes_.data() + e.start, e.length}) : Entry{};
            ++size_;
        }
    }

    detail::Room<Entry> entries_;
    detail::Room<char> bytes_;
    std::size_t size_ = 0;
    std::size_t used_ = 0;
    std::size_t dead_ = 0;
};

}  // namespace host

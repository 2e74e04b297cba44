// SPDX-License-Identifier: MIT
// The scripted host's transcript: one JSON object a line, in the order things happened.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "host/Types.h"

namespace sim {

using Json = nlohmann::ordered_json;

// One value of a line as write() takes it: a text is read where it is, anything else
// is held as JSON.
class Field {
public:
    Field(std::string_view text) : text_(text), isText_(true) {}
    Field(const std::string& text) : Field(std::string_view(text)) {}
    Field(const char* text) : Field(std::string_view(text)) {}
    Field(std::nullptr_t) {}
    // (T is never a Field, since JSON cannot be made from one: copies and moves stay with
    // the implicit constructors. clang-tidy does not read the requires clause.)
    template <class T>
    requires(!std::is_convertible_v<T, std::string_view> && std::is_constructible_v<Json, T>)
        Field(T&& value)  // NOLINT(bugprone-forwarding-reference-overload)
        : json_(std::forward<T>(value))
    {
    }

private:
    friend class Transcript;
    std::string_view text_;
    Json json_;
    bool isText_ = false;
};

class Transcript {
public:
    explicit Transcript(std::ostream& out);
    ~Transcript();
    Transcript(const Transcript&) = delete;
    Transcript& operator=(const Transcript&) = delete;

    // Starts a line with its "ev" key; the caller adds the rest.
    static Json line(const char* ev) { return Json{{"ev", ev}}; }
    // A whole line: its "ev" key, then the fields in this order.
    static Json line(const char* ev, std::initializer_list<std::pair<const char*, Json>> fields)
    {
        Json l = line(ev);
        for (const auto& [key, value] : fields)
            l[key] = value;
        return l;
    }
    void write(const Json& line);
    // The same bytes as write(line(ev, fields)), without building the line first: most
    // lines are written so, and a scenario writes thousands.
    void write(const char* ev, std::initializer_list<std::pair<const char*, Field>> fields = {});
    // A "list" line of a text array, written item by item so that a long list is
    // never held as one text; the same bytes as write() would give.
    void writeList(const host::String& title, const host::Array<host::String>& items);

private:
    // Whether JSON shows `text` as it is, between quotes: printable ASCII without a quote
    // or a backslash. Most texts are so, and the serializer's escaping reads them byte by byte.
    static bool plain(std::string_view text);
    // Appends `value` to the line being made.
    void append(const Json& value);
    // Appends `text` as a JSON string.
    void appendText(std::string_view text);
    // Sends the line being made, with its end.
    void flushLine();

    std::ostream& out_;
    std::string line_;                                                // kept, so that its room serves every line
    std::unique_ptr<nlohmann::detail::serializer<Json>> serializer_;  // appends to line_
    Json text_ = "";                                                  // each text value in turn, in one room
};

// Values as the transcript shows them: colours "#RRGGBB", raster operations by
// name, pictures by the file they came from, positions as [x, y, w, h].
Json toJson(const host::PropValue& value);

}  // namespace sim

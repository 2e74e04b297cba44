// SPDX-License-Identifier: MIT
// The scripted host's transcript: one JSON object a line, in the order things happened.
#pragma once

#include <ostream>

#include <nlohmann/json.hpp>

#include "host/Types.h"

namespace sim {

using Json = nlohmann::ordered_json;

class Transcript {
public:
    explicit Transcript(std::ostream& out) : out_(out) {}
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
    // A "list" line of a text array, written item by item so that a long list is
    // never held as one text; the same bytes as write() would give.
    void writeList(const host::String& title, const host::Array<host::String>& items);

private:
    std::ostream& out_;
};

// Values as the transcript shows them: colours "#RRGGBB", raster operations by
// name, pictures by the file they came from, positions as [x, y, w, h].
Json toJson(const host::PropValue& value);

}  // namespace sim

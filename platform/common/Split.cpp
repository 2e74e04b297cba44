// SPDX-License-Identifier: MIT
#include "platform/common/Split.h"

namespace platform {

// Each pass cuts one field, from `start` to the next separator: "a;;b;" at ";" gives "a", "" and
// "b", then `start` equals the size and the loop ends.
host::Array<std::string> breakApart(const std::string& text, const std::string& separator)
{
    host::Array<std::string> fields;
    if (text.empty())
        return fields;
    std::size_t start = 0;
    while (start < text.size()) {
        // An empty separator leaves the whole text as one field.
        const std::size_t at = separator.empty() ? std::string::npos : text.find_first_of(separator, start);
        if (at == std::string::npos) {
            fields.append(text.substr(start));
            return fields;
        }
        fields.append(text.substr(start, at - start));
        start = at + 1;
    }
    return fields;
}

}  // namespace platform

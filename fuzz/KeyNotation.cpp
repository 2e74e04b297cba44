// SPDX-License-Identifier: MIT
// The key notation on fuzzed text. A string is read whole or refused whole, and what
// is read, written back in the notation, reads again as the same strokes.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/common/KeyNotation.h"

namespace {

[[noreturn]] void fail(const std::string& why, const std::string& text)
{
    std::cerr << "finding: " << why << "\nkeys: " << text << std::endl;
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const platform::ParsedKeys parsed = platform::parseKeys(text);
    if (parsed.error) {
        if (!parsed.strokes.empty())
            fail("strokes beside an error", text);
        if (parsed.error->position > text.size() || parsed.error->message.empty())
            fail("an error without a place or a message: " + parsed.error->message, text);
        return 0;
    }
    if (parsed.strokes.size() > platform::maxKeyStrokes)
        fail("more strokes than allowed", text);
    std::string written;
    for (const platform::KeyStroke& stroke : parsed.strokes)
        written += platform::toNotation(stroke);
    const platform::ParsedKeys again = platform::parseKeys(written);
    if (again.error || again.strokes != parsed.strokes)
        fail("written back as \"" + written + "\", which reads otherwise" +
                 (again.error ? ": " + again.error->message : std::string()),
             text);
    return 0;
}

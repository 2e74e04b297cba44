// SPDX-License-Identifier: MIT
#include "bar/buttons/StorableText.h"

#include "bar/state/ErrorBox.h"

namespace bar {

namespace {
// Screens typed text before it is stored and reports a refusal itself, so callers only have to
// stop.
constexpr const char* refusedText = "The text cannot hold \"|\" or a line break.\nNothing was changed.";
}  // namespace

bool storable(host::HostServices& host, const host::String& text)
{
    // "a|b" is refused; an empty text passes.
    if (text.find_first_of("|\n\r") == host::String::npos)
        return true;
    reportError(host, refusedText);
    return false;
}

}  // namespace bar

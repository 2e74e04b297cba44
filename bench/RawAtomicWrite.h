// SPDX-License-Identifier: MIT
// The baseline a save is measured against: the same bytes written to a temporary
// file, flushed to disk and renamed over the target, with nothing else around it.
#pragma once

#include <string>

namespace bench {

// `syncDir` also flushes the directory, which makes the rename itself durable.
bool rawAtomicWrite(const std::string& path, const std::string& bytes, bool syncDir);

}  // namespace bench

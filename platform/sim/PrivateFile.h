// SPDX-License-Identifier: MIT
// `put FILE "TEXT"`: a file written into the private folder as another program would,
// and never anywhere else.
#pragma once

#include <string>

namespace sim {

// Writes `text` to `name` (":PRIV:NAME" or a plain NAME below `privDir`), replacing what the
// file held. Throws ScenarioError for an absolute name, a ".." in it, a link that leads
// outside the private folder or nowhere, a target that is not a regular file, or a failed
// write.
void putPrivateFile(const std::string& privDir, const std::string& name, const std::string& text);

}  // namespace sim

// SPDX-License-Identifier: MIT
// Loads form and script plug-ins by name from a folder.
#pragma once

#include <memory>
#include <string>

#include "host/Document.h"

namespace platform {

// The running program's own file and its folder.
std::string programPath();
std::string programDirectory();

// The plug-ins' folder and the shared files' folder, found from the program's own
// folder as they are laid out on install (bin/, lib/zentrova/, share/zentrova/), so
// that the build tree, an installed prefix and an unpacked package all run.
std::string pluginDirectory();
std::string dataDirectory();

// Loads lib<name>.so from `dir`; null with a reason in `error` when it cannot, when
// the file is not one the user may trust (linux_host::checkPluginFile), or when it was
// built for another interface version than host::pluginInterfaceVersion.
std::unique_ptr<host::FormDocument> loadForm(const std::string& dir, const std::string& name, std::string& error);
std::unique_ptr<host::ScriptDocument> loadScript(const std::string& dir, const std::string& name, std::string& error);

}  // namespace platform

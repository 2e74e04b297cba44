// Loads form and script plug-ins by name from a folder.
#pragma once

#include <memory>
#include <string>

#include "host/Document.h"

namespace platform {

// The running program's own file, and its folder, where the plug-ins are installed beside it.
std::string programPath();
std::string programDirectory();

// Loads lib<name>.so from `dir`; null with a reason in `error` when it cannot.
std::unique_ptr<host::FormDocument> loadForm(const std::string& dir, const std::string& name, std::string& error);
std::unique_ptr<host::ScriptDocument> loadScript(const std::string& dir, const std::string& name, std::string& error);

}  // namespace platform

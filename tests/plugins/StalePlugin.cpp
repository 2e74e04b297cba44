// SPDX-License-Identifier: MIT
// A plug-in of both kinds built for another interface than its host's: of the version
// ZENT_STALE_VERSION, or without one (as plug-ins were built before they carried it).
// Its entries must never be called.
#include <cstdlib>

#include "host/Document.h"

#ifdef ZENT_STALE_VERSION
const int zentInterfaceVersion = ZENT_STALE_VERSION;
#endif

host::FormDocument* zentCreateForm() { std::abort(); }
host::ScriptDocument* zentCreateScript() { std::abort(); }

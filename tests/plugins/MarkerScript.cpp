// SPDX-License-Identifier: MIT
// A script plug-in that says when it is loaded: its constructor runs at dlopen, before
// any entry point is looked up, and writes the file named by $ZENT_TEST_MARKER.
#include <cstdio>
#include <cstdlib>

#include "host/Document.h"

namespace {

__attribute__((constructor)) void markLoaded()
{
    if (const char* marker = std::getenv("ZENT_TEST_MARKER"))
        if (std::FILE* f = std::fopen(marker, "a")) {
            std::fputs("loaded\n", f);
            std::fclose(f);
        }
}

class Marker : public host::ScriptDocument {
public:
    void run(host::HostServices&, host::Event&) override {}
};

}  // namespace

const int zentInterfaceVersion = host::pluginInterfaceVersion;

host::ScriptDocument* zentCreateScript() { return new Marker(); }

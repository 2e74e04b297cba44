// SPDX-License-Identifier: MIT
// The object-list script: finds the running bar by its title and asks it, from
// code, for the list of its objects.
#pragma once

#include "host/Document.h"

namespace script {

class ZentList : public host::ScriptDocument {
public:
    void run(host::HostServices& host, host::Event& event) override;
};

}  // namespace script

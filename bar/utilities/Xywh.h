// The hidden coordinates tool on the command page.
#pragma once

#include "host/Document.h"

namespace bar {

class Xywh {
public:
    explicit Xywh(host::HostServices& host) : host_(host) {}
    void bind(host::HandlerTable& handlers);

private:
    host::HostServices& host_;
};

}  // namespace bar

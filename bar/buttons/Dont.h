// The cancel button of the command page.
#pragma once

#include "host/Document.h"

namespace bar {

class Dont {
public:
    explicit Dont(host::HostServices& host) : host_(host) {}
    void bind(host::HandlerTable& handlers);

private:
    host::HostServices& host_;
};

}  // namespace bar

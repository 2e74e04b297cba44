// The Tools button: edits or clears a ZentroKey chosen by its number.
#pragma once

#include "host/Document.h"

namespace bar {
class BarPage;

class Tools {
public:
    Tools(host::HostServices& host, BarPage& page) : host_(host), page_(page) {}
    void bind(host::HandlerTable& handlers);

private:
    host::HostServices& host_;
    BarPage& page_;
};

}  // namespace bar

// The information button: free resources, free disk space and the quick help.
#pragma once

#include "host/Document.h"

namespace bar {

class Info {
public:
    explicit Info(host::HostServices& host) : host_(host) {}
    void bind(host::HandlerTable& handlers);

private:
    host::HostServices& host_;
};

}  // namespace bar

// SPDX-License-Identifier: MIT
// The information button: free resources, free disk space and the quick help.
#pragma once

#include "host/Document.h"

namespace bar {

class Info {
public:
    explicit Info(host::HostServices& host) : host_(host) {}
    void bind(host::HandlerTable& handlers);

    // Handlers.
    void pushButton(host::Event& event);
    void mouseRightDown(host::Event& event);
    void mouseRightUp(host::Event& event);
    void mouseEnter(host::Event& event);
    void mouseExit(host::Event& event);

    // Procedures.
    void GetAllDrvFreeSpace();
    void ShowQuickHelp();

    host::SmallInt winsysmem = 0, wingdimem = 0, usermem = 0;
    host::SmallInt ndrvs = 0;
    host::Array<host::String> drvinfo;
    host::Number drvk = 0;
    host::String drvl, ret;
    std::vector<host::String> drvnames;  // the host names drives by letter or by mount point

private:
    void setGraphic(host::RasterOperation op);

    host::HostServices& host_;
};

}  // namespace bar

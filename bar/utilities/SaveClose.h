// SPDX-License-Identifier: MIT
// The close button, owner of the two writers.
#pragma once

#include "host/Document.h"
#include "host/Objects.h"

namespace bar {

class BarPage;
class Recorder;

class SaveClose {
public:
    SaveClose(host::HostServices& host, BarPage& page, Recorder& recorder)
        : host_(host), page_(page), recorder_(recorder)
    {
    }
    void bind(host::HandlerTable& handlers);

    // Handlers.
    void mouseClick(host::Event& event);
    void close(host::Event& event);
    void mouseEnter(host::Event& event);
    void mouseExit(host::Event& event);

    // Each rewrites its whole file; true when the new file is in place. A failed
    // write leaves the old file, keeps the change unsaved and says so in a box.
    bool saveSettings();
    bool saveMacList();

private:
    void reportWriteFailure(const host::String& file);
    void setLook(host::RasterOperation op);

    host::HostServices& host_;
    BarPage& page_;
    Recorder& recorder_;
};

}  // namespace bar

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
    // write leaves the old file, keeps the change unsaved and says so in a box; a
    // file in place that the disk has not confirmed is saved, and said so too.
    bool saveSettings();
    bool saveMacList();

private:
    // Says in a box how a save that did not simply work went; true when the change
    // is saved.
    bool reportClose(const host::String& file, const host::FileResult& result);
    void setLook(host::RasterOperation op);

    host::HostServices& host_;
    BarPage& page_;
    Recorder& recorder_;
};

}  // namespace bar

// SPDX-License-Identifier: MIT
// The bar's objects for one opening of the form, wired to each other by name.
#pragma once

#include <array>
#include <memory>

#include "bar/buttons/ButtonProgrammer.h"
#include "bar/buttons/CmdOpts.h"
#include "bar/buttons/Doit.h"
#include "bar/buttons/Dont.h"
#include "bar/buttons/Tools.h"
#include "bar/buttons/ZentroKey.h"
#include "bar/layout/Names.h"
#include "bar/recorder/Recorder.h"
#include "bar/startup/BarForm.h"
#include "bar/state/BarPage.h"
#include "bar/utilities/Info.h"
#include "bar/utilities/MinimBtn.h"
#include "bar/utilities/Mover.h"
#include "bar/utilities/SaveClose.h"
#include "bar/utilities/Xywh.h"

namespace bar {

class Bar {
public:
    explicit Bar(host::HostServices& host);
    void bind(host::HandlerTable& handlers);
    std::optional<host::PropValue> variable(const host::String& path, const host::String& name) const;
    std::optional<host::AccessibleText> accessible(const host::String& path) const;

    BarForm form;
    Recorder recorder;
    BarPage page;
    ButtonProgrammer programmer;
    SaveClose saveClose;
    CmdOpts cmdOpts;
    Doit doit;
    Dont dont;
    Tools tools;
    MinimBtn minimBtn;
    Mover mover;
    Info info;
    Xywh xywh;
    std::array<std::unique_ptr<ZentroKey>, names::keyCount> keys;
};

// The form document that the host opens.
class ZentForm : public host::FormDocument {
public:
    const host::Layout& layout() const override;
    void bind(host::HostServices& host, host::HandlerTable& handlers) override;
    std::vector<host::String> objectPaths() const override;
    std::optional<host::PropValue> variable(const host::String& path, const host::String& name) const override;
    std::optional<host::AccessibleText> accessible(const host::String& path) const override;
    // The bar of the last opening, for tests that drive it directly.
    Bar* bar() const { return bar_.get(); }

private:
    std::unique_ptr<Bar> bar_;
};

}  // namespace bar

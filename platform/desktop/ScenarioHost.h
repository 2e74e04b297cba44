// SPDX-License-Identifier: MIT
// The scenario format played on the real widgets: Qt mouse and key events at the
// objects' places, dialogs answered through the real dialog widgets, and the same
// transcript as the scripted host writes, since the world (programs, drives, files,
// the clock) still comes from the scenario.
#pragma once

#include <functional>
#include <memory>

#include "platform/desktop/FormView.h"
#include "platform/desktop/HostWindow.h"
#include "platform/sim/SimHost.h"

namespace desktop {

class ScenarioHost : public sim::SimHost {
public:
    ScenarioHost(sim::SimConfig config, sim::Transcript& transcript, HostWindow& window, QString pictureDir);
    ~ScenarioHost() override;

    void message(const host::String& text) override;

protected:
    platform::FormRuntime& createForm(host::FormDocument& document) override;
    void perform(const Gesture& gesture) override;
    void minimizeCommand() override;
    void restoreCommand() override;
    void closeCommand() override;
    void presentBox(const char* kind, const host::String& title, const host::String& text) override;
    bool presentQuestion(const host::String& title, const host::String& text, bool yes) override;
    host::String presentValue(const host::String& title, const host::String& preset, const Answer& answer,
                              bool& cancelled) override;
    void presentList(const host::String& title, std::size_t count, const ListItem& item) override;
    bool presentBrowser(const host::String& folder, const std::string& chosen) override;

private:
    QWidget* dialogParent() const;
    void answerNext(const std::function<void(QDialog&, DialogKind)>& answer);
    // Throws if the dialog just answered had to be closed instead.
    void checkAnswered(const host::String& title);

    HostWindow& window_;
    QString pictureDir_;
    std::unique_ptr<FormView> view_;
    // Set by a dialog's timer, which may outlive the host.
    std::shared_ptr<bool> stuckDialog_ = std::make_shared<bool>(false);
};

// Runs a scenario on the desktop host and writes its transcript to `out`; the exit
// status is the scripted host's.
int runDesktopScenario(const std::string& text, const sim::SimConfig& config, HostWindow& window,
                       const QString& pictureDir, std::ostream& out);

}  // namespace desktop

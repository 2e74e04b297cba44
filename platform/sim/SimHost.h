// SPDX-License-Identifier: MIT
// The scripted host: runs a scenario against the bar form and writes what happens
// to a transcript. Deterministic and headless: a virtual clock, dialogs answered
// from the scenario, programs and drives described by it, real files in a real
// private directory.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "host/Document.h"
#include "platform/common/AtomicTextFile.h"
#include "platform/common/FormRuntime.h"
#include "platform/common/Gestures.h"
#include "platform/common/PictureCache.h"
#include "platform/linux/FolderLock.h"
#include "platform/sim/Scenario.h"
#include "platform/sim/Transcript.h"

namespace sim {

struct SimConfig {
    std::string privDir;    // the private directory, :PRIV:
    std::string pluginDir;  // where lib<name>.so plug-ins are found
    std::string formName = "zentform";
    // Makes the form instead of loading the plug-in, for tests that link the bar.
    std::function<std::unique_ptr<host::FormDocument>()> formFactory{};
    // The system calls behind each write of FILE (as the bar names it), for tests that
    // make one step of a save fail; the real ones when empty.
    std::function<platform::FileOps(const std::string& file)> writeOps{};
    // Files read from memory instead of the private directory, by the bar's name of them
    // (":PRIV:Zentrova.ini"): their bytes go through the same line reader as a file's.
    // A write still goes to the directory; later reads give these bytes again.
    std::map<std::string, std::string> heldFiles{};
};

class SimHost : public host::HostServices, public platform::RuntimeObserver {
public:
    SimHost(SimConfig config, Transcript& transcript);
    ~SimHost() override;

    // Runs every command; returns the exit status (0 ran through, 1 answers left
    // unused, 2 scenario error).
    int run(const std::vector<Command>& commands);
    // The same for a scenario text already checked by checkScenario, read as it runs.
    int run(const std::string& text);
    // The form document of the last open, if any.
    host::FormDocument* document() const { return document_.get(); }

    // host::HostServices
    void message(const host::String& text) override;
    void msgInfo(const host::String& title, const host::String& text) override;
    void msgStop(const host::String& title, const host::String& text) override;
    host::String msgQuestion(const host::String& title, const host::String& text) override;
    host::ViewResult view(const host::String& title, host::String& value) override;
    host::ViewResult view(const host::String& title, host::SmallInt& value) override;
    host::ViewResult view(const host::String& title, host::LongInt& value) override;
    void view(const host::String& title, const host::Array<host::String>& items) override;
    void view(const host::String& title, const std::vector<host::LongInt>& values) override;
    bool fileBrowser(host::FileBrowserInfo& info, host::String& fileName) override;
    host::String getAliasPath(const host::String& alias) override;
    bool isFile(const host::String& name) override;
    host::OpenedText openText(const host::String& name, host::TextMode mode) override;
    bool readPicture(const host::String& path, host::Graphic& picture) override;
    bool execute(const host::String& commandLine) override;
    void sendKeys(const host::String& keys) override;
    void play(const host::String& script) override;
    std::map<host::String, host::LongInt> sysInfo() override;
    std::vector<host::String> drives() override;
    bool isFixed(const host::String& drive) override;
    bool isRemote(const host::String& drive) override;
    bool isRemovable(const host::String& drive) override;
    std::int64_t freeDiskSpace(const host::String& drive) override;
    host::SmallInt getFreeSystemResources(host::SmallInt type) override;
    host::Array<host::String> breakApart(const host::String& text, const host::String& separator) override;
    host::String format(const host::String& spec, host::Number value) override;
    void sleep(host::LongInt ms) override;
    void sleep() override;
    host::FormHandle* ownForm() override;
    host::FormHandle* attachForm(const host::String& title) override;
    // Stops the run: the error line says "the bar failed" and the status is 3.
    void fault(const host::String& text) override;

    // Logs a write of `name`; used by the streams this host hands out.
    void logWrite(const host::String& name, bool ok);

private:
    // platform::RuntimeObserver
    void propertySet(const host::String& path, const host::String& prop, const host::PropValue& value) override;
    void pageChanged(const host::String& page) override;
    void focusChanged(const host::String& path) override;
    void positionSet(const host::Rect& r) override;
    void minimized() override;
    void restored() override;
    void closed() override;
    void menuRemoved() override;
    void screenUpdatesHeld(bool) override {}

protected:
    struct Answer {
        enum Kind { Text, Accept, Cancel, Yes, No, Browse } kind;
        std::string text;
        int line;
    };
    struct Gesture {
        std::string name;  // click, rclick, rdouble, hover, leave, key
        int index = 0;
        platform::Modifiers mods;
        bool outside = false;
        int vk = 0;
        std::string keyName;
    };

    // What a host with real widgets does differently; the scripted host acts on the
    // form runtime alone and applies answers directly.
    // Builds, binds and opens the form; sets form_ before anything is opened, since
    // the handlers of open reach their form through the host.
    virtual platform::FormRuntime& createForm(host::FormDocument& document);
    virtual void perform(const Gesture& gesture);
    virtual void minimizeCommand();
    virtual void restoreCommand();
    virtual void closeCommand();
    // Each dialog with its queued answer: what the user's answer makes of it.
    virtual void presentBox(const char* kind, const host::String& title, const host::String& text);
    virtual bool presentQuestion(const host::String& title, const host::String& text, bool yes);
    virtual host::String presentValue(const host::String& title, const host::String& preset, const Answer& answer,
                                      bool& cancelled);
    // A list of `count` lines; `item` gives line k (from 0), valid until the next call.
    using ListItem = std::function<std::string_view(std::size_t)>;
    virtual void presentList(const host::String& title, std::size_t count, const ListItem& item);
    // `chosen` is the answer's full path; empty when the browser is cancelled.
    virtual bool presentBrowser(const host::String& folder, const std::string& chosen);

    platform::FormRuntime* form_ = nullptr;
    const SimConfig& config() const { return config_; }

private:
    struct Drive {
        std::string letter, kind;
        std::int64_t bytes = 0;
    };

    struct CommandSpec;
    static const std::vector<CommandSpec>& commands();
    void runCommand(const Command& cmd);
    void inspect(const std::string& name, const std::string& prop);
    const Drive* findDrive(const host::String& name) const;
    void openForm();
    platform::FormRuntime& form();
    int reachable(const std::string& name);
    int resolveObject(const std::string& name);
    Answer takeAnswer(const char* dialog, std::initializer_list<Answer::Kind> fits);
    std::string fileName(const std::string& name) const;  // as the bar names it
    std::string realPath(const std::string& name) const;
    void gesture(const Command& cmd);
    // Runs the commands `feed` hands to its step; the exit status as run gives it.
    int play(const std::function<void(const std::function<void(const Command&)>&)>& feed);
    template <class Int>
    host::ViewResult viewNumber(const host::String& title, Int& value);

    SimConfig config_;
    Transcript& out_;
    std::deque<Answer> answers_;
    std::set<std::string> programs_;
    std::set<std::string> failWrite_, failRead_;
    std::vector<Drive> drives_;
    host::SmallInt resources_[3] = {80, 80, 80};
    host::LongInt screenHeight_ = 768;
    std::unique_ptr<host::FormDocument> document_;
    std::unique_ptr<platform::FormRuntime> ownForm_;
    platform::PictureCache pictures_;
    platform::TextFiles files_;
    // Held while the form is open.
    std::unique_ptr<platform::linux_host::FolderLock> lock_;
};

// Reads the whole scenario for malformed lines before any of it runs; on one, writes its
// error line and returns false.
bool checkScenario(const std::string& text, Transcript& transcript);

// Runs a scenario text and writes its transcript to `out`; returns the exit status.
int runScenario(const std::string& text, const SimConfig& config, std::ostream& out);

}  // namespace sim

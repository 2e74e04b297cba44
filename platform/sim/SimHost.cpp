// SPDX-License-Identifier: MIT
#include "platform/sim/SimHost.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <iostream>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "platform/common/AtomicTextFile.h"
#include "platform/common/Format.h"
#include "platform/common/Gestures.h"
#include "platform/common/PictureReader.h"
#include "platform/common/PluginLoader.h"
#include "platform/common/Split.h"
#include "platform/sim/PrivateFile.h"

namespace sim {

using host::EventKind;
using host::ObjectClass;
using host::String;

namespace {

// Runs a bar's form from scenario commands and writes what happens to a transcript. Each command
// is found by name in a table, checked for its argument count and for whether the form is open,
// and then run. The form calls back for dialogs, files, drives and programs: dialogs use up queued
// answers in order, and the other services answer from state that earlier commands set. A fault
// travels as an exception up to play, which turns it into an exit status. runScenario reads the
// whole text once for malformed lines before a first command runs.
constexpr const char* privPrefix = ":PRIV:";

// rfind from position 0 can match only at the start, so the rest of the string is not searched.
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// A stream that reports its commit to the transcript.
class LoggedWrite : public host::TextFile {
public:
    LoggedWrite(std::unique_ptr<host::TextFile> inner, SimHost& host, std::string name)
        : inner_(std::move(inner)), host_(host), name_(std::move(name))
    {
    }
    bool readLine(String&) override { return false; }
    bool eof() const override { return true; }
    bool write(const String& text) override { return inner_->write(text); }
    host::FileResult close() override
    {
        if (!closed_) {
            closed_ = true;
            result_ = inner_->close();
            host_.logWrite(name_, result_.written());
        }
        return result_;
    }

private:
    std::unique_ptr<host::TextFile> inner_;
    SimHost& host_;
    std::string name_;
    bool closed_ = false;
    host::FileResult result_;
};

// Gives -1 for a name it does not know. Letters must be capitals: "A" gives 65, "a" gives -1.
int virtualKey(const std::string& key)
{
    if (key.size() == 1 && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9')))
        return key[0];
    if (key.size() >= 2 && key[0] == 'F') {
        int n = 0;
        auto [p, ec] = std::from_chars(key.data() + 1, key.data() + key.size(), n);
        // The whole rest must be a number: "F5" gives VK_F1 + 4, while "F25" and "F5x" fall
        // through to the names below and end as -1.
        if (ec == std::errc() && p == key.data() + key.size() && n >= 1 && n <= 24)
            return host::VK_F1 + n - 1;
    }
    static const std::map<std::string, int> named = {
        {"ENTER", 0x0D},  {"ESC", 0x1B},    {"TAB", 0x09},  {"SPACE", 0x20}, {"BACKSPACE", 0x08},
        {"DELETE", 0x2E}, {"INSERT", 0x2D}, {"HOME", 0x24}, {"END", 0x23},   {"PGUP", 0x21},
        {"PGDN", 0x22},   {"LEFT", 0x25},   {"UP", 0x26},   {"RIGHT", 0x27}, {"DOWN", 0x28},
    };
    auto it = named.find(key);
    return it == named.end() ? -1 : it->second;
}

}  // namespace

// The configuration is taken by value, so each host has its own copy to work with.
SimHost::SimHost(SimConfig config, Transcript& transcript) : config_(std::move(config)), out_(transcript) {}

SimHost::~SimHost() = default;

int SimHost::run(const std::vector<Command>& commands)
{
    return play([&](const auto& step) {
        for (const Command& cmd : commands)
            step(cmd);
    });
}

// Commands run as their lines are read, so a malformed line stops the run only after those above
// it have run.
int SimHost::run(const std::string& text)
{
    return play([&](const auto& step) { forEachCommand(text, [&](Command&& cmd) { step(cmd); }); });
}

// Shared by both forms of run: `feed` calls the step it is given once per command. The result is 0
// when all went through, 1 when answers were left over, 2 for a fault in the scenario and 3 for
// any other exception.
int SimHost::play(const std::function<void(const std::function<void(const Command&)>&)>& feed)
{
    try {
        feed([this](const Command& cmd) {
            try {
                runCommand(cmd);
            } catch (const ScenarioError& e) {
                // Only faults raised inside a command get the line number here. Those of
                // forEachCommand carry one already and arise outside this inner try, so no message
                // has it twice. Other exceptions pass through unchanged.
                throw ScenarioError("line " + std::to_string(cmd.line) + ": " + e.what());
            }
        });
    } catch (const ScenarioError& e) {
        // ScenarioError is itself a std::exception, so it has to be caught before the general case
        // to give 2 and not 3.
        out_.write("error", {{"text", e.what()}});
        return 2;
    } catch (const std::exception& e) {
        out_.write("error", {{"text", std::string("the bar failed: ") + e.what()}});
        return 3;
    }
    // An unused answer means that a dialog the scenario expected did not come up, so the run does
    // not count as a success.
    if (!answers_.empty()) {
        // The first few lines say where; a scenario may leave millions.
        constexpr std::size_t shown = 10;
        std::string lines;
        for (std::size_t i = 0; i < answers_.size() && i < shown; ++i)
            lines += (i == 0 ? "" : ", ") + std::to_string(answers_[i].line);
        if (answers_.size() > shown)
            lines += ", \u2026";
        out_.write("error",
                   {{"text", std::to_string(answers_.size()) + " answer(s) left unused, from line(s) " + lines}});
        return 1;
    }
    return 0;
}

namespace {

// A whole number within [min, max]; the bounds are part of the command's meaning.
std::int64_t number(const std::string& s, const char* what, std::int64_t min, std::int64_t max)
{
    std::int64_t n = 0;
    // from_chars takes a minus sign but no plus sign and no leading blank. "12x" stops before the
    // x and is no whole number. A run of digits too long for 64 bits is consumed to its end and
    // reported as out of range, with the bounds. Empty text is no number either.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (p != s.data() + s.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
        throw ScenarioError(std::string(what) + " is not a whole number: " + excerpt(s));
    if (ec == std::errc::result_out_of_range || n < min || n > max)
        throw ScenarioError(std::string(what) + " " + excerpt(s) + " is out of range: " + std::to_string(min) + " to " +
                            std::to_string(max));
    return n;
}

// How many arguments a usage line such as "drive NAME KIND [BYTES]" takes: its words
// after the first, those in brackets optional.
constexpr std::pair<std::size_t, std::size_t> argumentCounts(std::string_view usage)
{
    std::size_t least = 0, most = 0;
    bool first = true;
    for (std::size_t at = 0; at < usage.size();) {
        if (usage[at] == ' ') {
            ++at;
            continue;
        }
        std::size_t end = usage.find(' ', at);
        if (end == std::string_view::npos)
            end = usage.size();
        // The first word is the command's name and is not counted. "drive NAME KIND [BYTES]" gives
        // at least 2 and at most 3; "open" gives 0 and 0.
        if (!first) {
            ++most;
            least += usage[at] == '[' ? 0 : 1;
        }
        first = false;
        at = end;
    }
    return {least, most};
}

}  // namespace

// The scenario commands, as zentsim(1) lists them, each with when it may come.
struct SimHost::CommandSpec {
    // The phases concern only the form's state; runCommand checks them before the command runs.
    // After a close, BeforeOpen commands are allowed again, so a scenario can open the bar a
    // second time.
    enum Phase {
        Any,
        BeforeOpen,  // not while the bar is open
        Open,        // while the bar is open
        Opened,      // once the bar has been opened, even after it closed
    };
    // Serves three ends: its first word is the name to look up, its other words set the argument
    // counts, and the whole is quoted when the count is wrong. Changing it changes what is
    // accepted.
    std::string_view usage;
    Phase phase;
    // A plain function pointer, so the lambdas in the table can capture nothing and get the host
    // as a parameter.
    void (*run)(SimHost& host, const Command& cmd);
};

const std::vector<SimHost::CommandSpec>& SimHost::commands()
{
    using Spec = CommandSpec;
    constexpr auto gesture = [](SimHost& h, const Command& c) { h.gesture(c); };
    // Built on the first call and kept. runCommand's index points at its elements and views their
    // usage texts, so the table must not change or move afterwards.
    static const std::vector<Spec> table = {
        {"screen H", Spec::BeforeOpen,
         [](SimHost& h, const Command& c) {
             // No X screen is taller than its 16-bit coordinates reach.
             h.screenHeight_ = static_cast<host::LongInt>(number(c.args[0], "screen height", 1, 32767));
         }},
        {"drive NAME KIND [BYTES]", Spec::Any,
         [](SimHost& h, const Command& c) {
             const auto& a = c.args;
             static const std::set<std::string> kinds = {"fixed", "remote", "removable", "other"};
             // The kind is checked before anything is stored, so a refused command adds no drive.
             if (!kinds.count(a[1]))
                 throw ScenarioError("unknown drive kind " + excerpt(a[1]));
             // Without a size the drive reports 0 bytes free.
             std::int64_t bytes =
                 a.size() > 2 ? number(a[2], "free bytes", 0, std::numeric_limits<std::int64_t>::max()) : 0;
             h.drives_.push_back({a[0], a[1], bytes});
         }},
        {"resources S G U", Spec::Any,
         [](SimHost& h, const Command& c) {
             // Percentages, all three checked before any is taken.
             host::SmallInt read[3];
             for (std::size_t i = 0; i < 3; ++i)
                 read[i] = static_cast<host::SmallInt>(number(c.args[i], "free resources", 0, 100));
             std::copy(read, read + 3, h.resources_);
         }},
        {"program WORD", Spec::Any, [](SimHost& h, const Command& c) { h.programs_.insert(c.args[0]); }},
        {"fail-write FILE", Spec::Any,
         [](SimHost& h, const Command& c) { h.failWrite_.insert(h.fileName(c.args[0])); }},
        {"fix-write FILE", Spec::Any, [](SimHost& h, const Command& c) { h.failWrite_.erase(h.fileName(c.args[0])); }},
        {"fail-read FILE", Spec::BeforeOpen,
         [](SimHost& h, const Command& c) { h.failRead_.insert(h.fileName(c.args[0])); }},
        {"put FILE TEXT", Spec::Any,
         [](SimHost& h, const Command& c) { putPrivateFile(h.config_.privDir, c.args[0], c.args[1]); }},
        {"open", Spec::BeforeOpen, [](SimHost& h, const Command&) { h.openForm(); }},
        {"answer TEXT", Spec::Any,
         [](SimHost& h, const Command& c) {
             // The line number stays with the answer, so that one that does not fit or is left
             // over can be named by where it was queued.
             h.answers_.push_back({Answer::Text, c.args[0], c.line});
         }},
        {"accept", Spec::Any,
         [](SimHost& h, const Command& c) {
             h.answers_.push_back({Answer::Accept, "", c.line});
         }},
        {"cancel", Spec::Any,
         [](SimHost& h, const Command& c) {
             h.answers_.push_back({Answer::Cancel, "", c.line});
         }},
        {"yes", Spec::Any,
         [](SimHost& h, const Command& c) {
             h.answers_.push_back({Answer::Yes, "", c.line});
         }},
        {"no", Spec::Any,
         [](SimHost& h, const Command& c) {
             h.answers_.push_back({Answer::No, "", c.line});
         }},
        {"browse PATH", Spec::Any,
         [](SimHost& h, const Command& c) {
             h.answers_.push_back({Answer::Browse, c.args[0], c.line});
         }},
        {"click OBJ [shift] [ctrl] [alt]", Spec::Open, gesture},
        {"rclick OBJ [shift] [ctrl] [outside]", Spec::Open, gesture},
        {"rdouble OBJ", Spec::Open, gesture},
        {"hover OBJ", Spec::Open, gesture},
        {"leave OBJ", Spec::Open, gesture},
        {"key OBJ KEY [shift] [ctrl] [alt]", Spec::Open, gesture},
        {"focus OBJ", Spec::Open, gesture},
        {"minimize", Spec::Open, [](SimHost& h, const Command&) { h.minimizeCommand(); }},
        {"restore", Spec::Open,
         [](SimHost& h, const Command&) {
             // Checked here because the phase says only that the bar is open, not whether it is
             // minimized.
             if (!h.form_->isMinimized())
                 throw ScenarioError("the bar is not minimized");
             h.restoreCommand();
         }},
        {"close", Spec::Open, [](SimHost& h, const Command&) { h.closeCommand(); }},
        {"run SCRIPT", Spec::Any,
         [](SimHost& h, const Command& c) {
             std::string error;
             // The script is loaded afresh for each command and gets this host and an event with
             // default values, whose second argument is the script's name. It may run with no bar
             // open.
             auto script = platform::loadScript(h.config_.pluginDir, c.args[0], error);
             if (!script)
                 throw ScenarioError("cannot run " + excerpt(c.args[0]) + ": " + excerpt(error));
             host::Event::Spec spec;
             host::Event event(spec, c.args[0], nullptr);
             script->run(h, event);
         }},
        {"inspect OBJ PROP", Spec::Opened, [](SimHost& h, const Command& c) { h.inspect(c.args[0], c.args[1]); }},
    };
    return table;
}

void SimHost::runCommand(const Command& cmd)
{
    // The table by command name, with the argument counts of each usage.
    struct Entry {
        const CommandSpec* spec;
        std::size_t least, most;
    };
    // Built once, on the first command. The keys are views into the usage literals, so looking up
    // a name copies nothing.
    static const std::unordered_map<std::string_view, Entry> byName = [] {
        std::unordered_map<std::string_view, Entry> index;
        for (const CommandSpec& s : commands()) {
            auto [least, most] = argumentCounts(s.usage);
            index.emplace(s.usage.substr(0, s.usage.find(' ')), Entry{&s, least, most});
        }
        return index;
    }();
    auto found = byName.find(cmd.name);
    if (found == byName.end())
        throw ScenarioError("unknown command " + excerpt(cmd.name));
    const auto [spec, least, most] = found->second;
    // The count is settled before the phase. The table's functions rely on it and index their
    // required arguments without looking at the size again.
    if (cmd.args.size() < least || cmd.args.size() > most)
        throw ScenarioError("wrong number of arguments for " + cmd.name + ": " + std::string(spec->usage));
    // A closed form is kept, so `form_` may be set while the bar is not open. That difference is
    // what sets Opened apart from Open, and it lets inspect look at the bar after its close.
    const bool open = form_ && !form_->isClosed();
    if (spec->phase == CommandSpec::BeforeOpen && open)
        throw ScenarioError(cmd.name + " must come before open");
    if ((spec->phase == CommandSpec::Open && !open) || (spec->phase == CommandSpec::Opened && !form_))
        throw ScenarioError("the bar is not open");
    spec->run(*this, cmd);
}

// Looks first for a property of the object and then for a document variable under the object's
// full name. The transcript carries that full name even if the scenario used a shorter one.
void SimHost::inspect(const std::string& name, const std::string& prop)
{
    int index = resolveObject(name);
    const auto& obj = form_->object(index);
    host::PropValue value = obj.getProperty(prop);
    // The empty alternative means that the object has no such property.
    if (std::holds_alternative<std::monostate>(value)) {
        auto var = document_->variable(obj.fullName(), prop);
        if (!var)
            throw ScenarioError(obj.fullName() + " has no property " + excerpt(prop));
        value = *var;
    }
    out_.write("inspect", {{"obj", obj.fullName()}, {"prop", prop}, {"value", toJson(value)}});
}

void SimHost::openForm()
{
    std::string error;
    document_ =
        config_.formFactory ? config_.formFactory() : platform::loadForm(config_.pluginDir, config_.formName, error);
    if (!document_)
        throw ScenarioError("cannot load " + config_.formName + ": " + error);
    form_ = nullptr;
    // A second bar on the folder says so before its form opens, and saves nothing.
    lock_.reset();
    lock_ = std::make_unique<platform::linux_host::FolderLock>(config_.privDir);
    files_.refuseWrites(lock_->refusal());
    if (!lock_->alone())
        msgInfo(platform::linux_host::FolderLock::boxTitle(), lock_->boxText());
    createForm(*document_);
}

platform::FormRuntime& SimHost::createForm(host::FormDocument& document)
{
    ownForm_ = std::make_unique<platform::FormRuntime>(document.layout(), *this);
    // Set before bind and open, so that calls back into the host during them already find the
    // form. The order of the three steps matters: the form has its document before it opens.
    form_ = ownForm_.get();
    ownForm_->bind(document, *this);
    ownForm_->open();
    return *ownForm_;
}

void SimHost::minimizeCommand() { form_->minimize(); }

void SimHost::restoreCommand()
{
    // Restores by sending the form the menu action for Restore, so the request goes through the
    // form's event dispatch like other events.
    host::Event::Spec spec;
    spec.kind = EventKind::menuAction;
    spec.menu = host::MenuCommand::MenuControlRestore;
    form_->dispatch(0, spec);
}

void SimHost::closeCommand() { form_->close(); }

// For callers that need an open bar: a form that has been closed counts as none, although its
// object still exists.
platform::FormRuntime& SimHost::form()
{
    if (!form_ || form_->isClosed())
        throw ScenarioError("the bar is not open");
    return *form_;
}

// Uses `form_` without a test, so a form must have been opened; the Open and Opened phases see to
// that for commands. A negative index becomes a fault of the scenario.
int SimHost::resolveObject(const std::string& name)
{
    int index = form_->resolve(name);
    if (index < 0)
        throw ScenarioError("no single object named " + excerpt(name));
    return index;
}

// Adds to resolveObject that the object can be reached at present, so a scenario cannot act on
// something hidden.
int SimHost::reachable(const std::string& name)
{
    int index = resolveObject(name);
    if (!form().isReachable(index))
        throw ScenarioError(form_->object(index).fullName() + " cannot be reached: hidden or on a page not in front");
    return index;
}

void SimHost::gesture(const Command& cmd)
{
    const auto& a = cmd.args;
    platform::FormRuntime& f = *form_;
    int index = reachable(a[0]);
    // Names are compared as views, length first: a string compares its bytes each time.
    const std::string_view name = cmd.name;
    host::Event::Spec spec;
    std::size_t first = name == "key" ? 2 : 1;
    if (name == "key") {
        spec.vk = virtualKey(a[1]);
        spec.keyName = a[1];
        if (spec.vk < 0)
            throw ScenarioError("unknown key " + excerpt(a[1]));
    }
    bool outside = false;
    for (std::size_t i = first; i < a.size(); ++i) {
        const std::string_view m = a[i];
        if (m == "shift")
            spec.shift = true;
        else if (m == "ctrl")
            spec.ctrl = true;
        else if (m == "alt" && name != "rclick")
            spec.alt = true;
        else if (m == "outside" && name == "rclick")
            outside = true;
        else
            throw ScenarioError("unknown word " + excerpt(a[i]) + " for " + cmd.name);
    }

    if (name == "focus") {
        const auto cls = f.object(index).cls();
        if (cls != ObjectClass::Button && cls != ObjectClass::RadioOption && cls != ObjectClass::Field)
            throw ScenarioError(f.object(index).fullName() + " cannot take the focus");
        f.moveFocus(index, true);
        return;
    }
    // The mouse reaches what the pointer would: a label on an option is the option.
    if (name != "key")
        index = platform::mouseTarget(f, index);
    perform(Gesture{cmd.name, index, {spec.shift, spec.ctrl, spec.alt}, outside, spec.vk, spec.keyName});
}

// Maps a gesture to the calls that the shared gesture code takes for it. A name that matches none
// of the branches does nothing.
void SimHost::perform(const Gesture& g)
{
    platform::FormRuntime& f = *form_;
    const std::string_view name = g.name;
    if (name == "click") {
        platform::leftClick(f, g.index, g.mods);
    } else if (name == "rclick") {
        // A right click is a press and a release. The last argument of the release tells whether
        // the pointer is still on the object, so "outside" makes it false.
        platform::rightPress(f, g.index, g.mods);
        platform::rightRelease(f, g.index, g.mods, !g.outside);
    } else if (name == "rdouble") {
        platform::rightDouble(f, g.index, g.mods);
    } else if (name == "hover") {
        platform::mouseEnter(f, g.index);
    } else if (name == "leave") {
        platform::mouseExit(f, g.index);
    } else if (name == "key") {
        platform::physicalKey(f, g.index, g.vk, g.keyName, g.mods);
    }
}

// Answers are used strictly in the order queued. The front one is copied and removed only once its
// kind fits: with a cancel in front, a question box, which takes yes or no, throws and names the
// line of the cancel.
SimHost::Answer SimHost::takeAnswer(const char* dialog, std::initializer_list<Answer::Kind> fits)
{
    if (answers_.empty())
        throw ScenarioError(std::string("a ") + dialog + " came up with no answer queued");
    Answer a = answers_.front();
    bool ok = false;
    for (auto k : fits)
        ok = ok || a.kind == k;
    if (!ok)
        throw ScenarioError(std::string("a ") + dialog + " came up, but the next answer (line " +
                            std::to_string(a.line) + ") is not for one");
    answers_.pop_front();
    return a;
}

// Brings a name to the one form used as key in the failure sets and the held files: "notes.txt"
// becomes ":PRIV:notes.txt", and an absolute path stays as it is. Commands and file services both
// go through it, so either spelling finds the same entry.
std::string SimHost::fileName(const std::string& name) const
{
    if (startsWith(name, privPrefix) || startsWith(name, "/"))
        return name;
    return privPrefix + name;
}

// The counterpart of fileName for the disk: with "/p" as the private folder, "notes.txt" and
// ":PRIV:notes.txt" both give "/p/notes.txt".
std::string SimHost::realPath(const std::string& name) const
{
    if (startsWith(name, privPrefix))
        return config_.privDir + "/" + name.substr(std::string(privPrefix).size());
    if (startsWith(name, "/"))
        return name;
    return config_.privDir + "/" + name;
}

void SimHost::logWrite(const String& name, bool ok) { out_.write("write", {{"file", name}, {"ok", ok}}); }

// --- host services -----------------------------------------------------------------

void SimHost::message(const String& text) { out_.write("status", {{"text", text}}); }

// Does nothing here. The box, question, value, list and browser functions each call their present
// function before the transcript line is written.
void SimHost::presentBox(const char*, const String&, const String&) {}

// Returns the queued answer unchanged; msgQuestion logs and returns whatever comes back from here.
bool SimHost::presentQuestion(const String&, const String&, bool yes) { return yes; }

// Only a Text answer replaces the preset. Accept and Cancel both return it, and the flag alone
// tells them apart, so a cancelled dialog leaves the caller's value as it was.
String SimHost::presentValue(const String&, const String& preset, const Answer& answer, bool& cancelled)
{
    cancelled = answer.kind == Answer::Cancel;
    return answer.kind == Answer::Text ? answer.text : preset;
}

void SimHost::presentList(const String&, std::size_t, const ListItem&) {}

bool SimHost::presentBrowser(const String&, const std::string& chosen) { return !chosen.empty(); }

void SimHost::msgInfo(const String& title, const String& text)
{
    presentBox("info", title, text);
    out_.write("box", {{"kind", "info"}, {"title", title}, {"text", text}});
}

void SimHost::msgStop(const String& title, const String& text)
{
    presentBox("stop", title, text);
    out_.write("box", {{"kind", "stop"}, {"title", title}, {"text", text}});
}

String SimHost::msgQuestion(const String& title, const String& text)
{
    // Needs a queued yes or no; without one the run ends before anything is logged for the box.
    Answer a = takeAnswer("question box", {Answer::Yes, Answer::No});
    String answer = presentQuestion(title, text, a.kind == Answer::Yes) ? "Yes" : "No";
    out_.write("box", {{"kind", "question"}, {"title", title}, {"text", text}, {"answer", answer}});
    return answer;
}

host::ViewResult SimHost::view(const String& title, String& value)
{
    Answer a = takeAnswer("value dialog", {Answer::Text, Answer::Accept, Answer::Cancel});
    Json l = Transcript::line("dialog");
    l["title"] = title;
    // Recorded before presentValue's result overwrites `value`, which holds the preset only up to
    // that point.
    l["preset"] = value;
    host::ViewResult r;
    value = presentValue(title, value, a, r.cancelled);
    l["result"] = value;
    l["cancelled"] = r.cancelled;
    out_.write(l);
    return r;
}

// One body for both integer types; the bounds in the check below come from the type itself.
template <class Int>
host::ViewResult SimHost::viewNumber(const String& title, Int& value)
{
    Answer a = takeAnswer("value dialog", {Answer::Text, Answer::Accept, Answer::Cancel});
    Json l = Transcript::line("dialog");
    l["title"] = title;
    l["preset"] = value;
    host::ViewResult r;
    std::string t = presentValue(title, std::to_string(value), a, r.cancelled);
    // A cancelled dialog skips the parsing, so `value` keeps the preset, and that is what the
    // transcript gives as the result.
    if (!r.cancelled) {
        // With nothing but blanks the first erase empties the text, and the second, from npos + 1
        // = 0, has nothing left to remove.
        t.erase(0, t.find_first_not_of(" \t"));
        t.erase(t.find_last_not_of(" \t") + 1);
        if (t.empty()) {
            // Blank is a result of its own: `value` is not changed, and the transcript shows null.
            r.blank = true;
        } else {
            // Parsed at 64 bits so that a number too large for Int is seen as such and refused,
            // not cut to fit.
            std::int64_t n = 0;
            auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
            if (ec != std::errc() || p != t.data() + t.size() || n < std::numeric_limits<Int>::min() ||
                n > std::numeric_limits<Int>::max())
                throw ScenarioError("the number dialog \"" + title + "\" cannot take " + excerpt(a.text));
            value = static_cast<Int>(n);
        }
    }
    l["result"] = r.blank ? Json(nullptr) : Json(value);
    l["cancelled"] = r.cancelled;
    out_.write(l);
    return r;
}

host::ViewResult SimHost::view(const String& title, host::SmallInt& value) { return viewNumber(title, value); }
host::ViewResult SimHost::view(const String& title, host::LongInt& value) { return viewNumber(title, value); }

void SimHost::view(const String& title, const host::Array<String>& items)
{
    // The array counts its items from 1, the list from 0.
    presentList(title, items.size(), [&items](std::size_t k) { return items.text(k + 1); });
    out_.writeList(title, items);
}

void SimHost::view(const String& title, const std::vector<host::LongInt>& values)
{
    // The texts serve only presentList, which gets views into them, so they must live through that
    // call. The transcript takes the numbers themselves.
    std::vector<String> shown;
    shown.reserve(values.size());
    for (auto v : values)
        shown.push_back(std::to_string(v));
    presentList(title, shown.size(), [&shown](std::size_t k) { return std::string_view(shown[k]); });
    out_.write("list", {{"title", title}, {"items", values}});
}

bool SimHost::fileBrowser(host::FileBrowserInfo& info, String& fileName)
{
    Answer a = takeAnswer("file browser", {Answer::Browse, Answer::Cancel});
    Json l = Transcript::line("browse");
    // An empty choice stands for a cancelled browser. `info` and `fileName` are then left alone,
    // and the transcript shows null as the file.
    if (!presentBrowser(getAliasPath(info.Alias), a.kind == Answer::Cancel ? std::string() : realPath(a.text))) {
        l["alias"] = info.Alias;
        l["file"] = nullptr;
        out_.write(l);
        return false;
    }
    std::string path = realPath(a.text);
    // realPath puts the private folder and a slash before a relative name, so with an absolute
    // private folder or an absolute answer there is a slash to find.
    auto slash = path.rfind('/');
    // A file directly under the root keeps "/" as its folder, where a length of 0 would give an
    // empty one.
    std::string dir = path.substr(0, slash == 0 ? 1 : slash);
    fileName = path.substr(slash + 1);
    // With "/p" as the private folder, "/p/a.txt" gives the alias PRIV, while "/p/sub/a.txt" gives
    // the path "/p/sub". getAliasPath turns either back into a folder.
    info.Alias = dir == config_.privDir ? "PRIV" : dir;
    l["alias"] = info.Alias;
    l["file"] = fileName;
    out_.write(l);
    return true;
}

String SimHost::getAliasPath(const String& alias) { return alias == "PRIV" ? config_.privDir : alias; }

// Anything at the name counts, readable or not: what cannot be read is reported
// when it is opened, and kept.
bool SimHost::isFile(const String& name)
{
    const std::string bars = fileName(name);
    // A file set to fail its reads counts as present even if the disk has none, so that the bar
    // goes on to open it and meets the failure.
    return failRead_.count(bars) || config_.heldFiles.count(bars) || platform::TextFiles::exists(realPath(name));
}

host::OpenedText SimHost::openText(const String& name, host::TextMode mode)
{
    const std::string bars = fileName(name);
    if (mode == host::TextMode::Read && failRead_.count(bars)) {
        constexpr const char* why = "cannot be read (Input/output error)";
        files_.markUnreadable(realPath(name), why);
        return {nullptr, why};
    }
    if (mode == host::TextMode::Read) {
        if (auto held = config_.heldFiles.find(bars); held != config_.heldFiles.end())
            return {std::make_unique<platform::TextFileReader>(held->second), {}};
        return files_.open(realPath(name), mode);
    }
    auto ops = failWrite_.count(bars) ? platform::failingAt(platform::WriteStep::Write)
               : config_.writeOps     ? config_.writeOps(bars)
                                      : platform::defaultFileOps();
    host::OpenedText opened = files_.open(realPath(name), mode, ops);
    if (!opened.file) {
        logWrite(bars, false);
        return opened;
    }
    return {std::make_unique<LoggedWrite>(std::move(opened.file), *this, bars), {}};
}

bool SimHost::readPicture(const String& path, host::Graphic& picture)
{
    host::Graphic read;
    // Kept at the size the bar's bitmaps show, as the desktop draws them at one device pixel a pixel.
    const platform::PictureFit fit = form_ ? platform::largestPicture(*form_, 1.0) : platform::PictureFit{};
    std::string why;
    if (!pictures_.read(realPath(path), read, &why, fit)) {
        // Named where the desktop host names it; the transcript keeps only the bar's box.
        std::cerr << program_invocation_short_name << ": picture " << path << " not read: " << why << "\n";
        return false;
    }
    read.source = path;
    picture = read;
    return true;
}

// Starts nothing: the call succeeds when the first word of the line was named by a program
// command, compared exactly.
bool SimHost::execute(const String& commandLine)
{
    auto begin = commandLine.find_first_not_of(" \t");
    std::string word;
    // "  calc /x" has its word from 2 up to the blank at 6, so 4 characters are taken. If no blank
    // follows, the count is larger than what is left and substr takes the rest.
    if (begin != std::string::npos)
        word = commandLine.substr(begin, commandLine.find_first_of(" \t", begin) - begin);
    bool started = !word.empty() && programs_.count(word) > 0;
    out_.write("execute", {{"cmd", commandLine}, {"started", started}});
    return started;
}

// Only recorded; no key reaches another program.
void SimHost::sendKeys(const String& keys) { out_.write("sendkeys", {{"keys", keys}}); }

void SimHost::play(const String& script) { out_.write("play", {{"script", script}}); }

std::map<String, host::LongInt> SimHost::sysInfo() { return {{"ScreenHeight", screenHeight_}}; }

std::vector<String> SimHost::drives()
{
    std::vector<String> names;
    for (const Drive& d : drives_)
        names.push_back(d.letter);
    return names;
}

// Names are compared exactly, and if a drive was declared twice the first one counts. Null means
// that no drive command named it.
const SimHost::Drive* SimHost::findDrive(const String& name) const
{
    for (const Drive& d : drives_)
        if (d.letter == name)
            return &d;
    return nullptr;
}

// An undeclared drive is not fixed, remote or removable, and neither is one of kind "other".
bool SimHost::isFixed(const String& drive)
{
    const Drive* d = findDrive(drive);
    return d && d->kind == "fixed";
}

bool SimHost::isRemote(const String& drive)
{
    const Drive* d = findDrive(drive);
    return d && d->kind == "remote";
}

bool SimHost::isRemovable(const String& drive)
{
    const Drive* d = findDrive(drive);
    return d && d->kind == "removable";
}

// Only fixed drives may be read: a floppy or a network drive must never be touched.
std::int64_t SimHost::freeDiskSpace(const String& drive)
{
    const Drive* d = findDrive(drive);
    // Ends the run as a scenario fault, so that a scenario shows when the bar asks about a drive
    // it should leave alone. An undeclared drive gives 0.
    if (d && d->kind != "fixed")
        throw ScenarioError("the bar read " + d->kind + " drive " + excerpt(drive));
    return d ? d->bytes : 0;
}

host::SmallInt SimHost::getFreeSystemResources(host::SmallInt type)
{
    // Types 0, 1 and 2 pick the three values of the resources command in the order given; other
    // types give 0.
    return type >= 0 && type <= 2 ? resources_[type] : 0;
}

host::Array<String> SimHost::breakApart(const String& text, const String& separator)
{
    return platform::breakApart(text, separator);
}

String SimHost::format(const String& spec, host::Number value) { return platform::formatNumber(spec, value); }

// Returns at once: the time is written down, not waited for.
void SimHost::sleep(host::LongInt ms) { out_.write("sleep", {{"ms", ms}}); }

void SimHost::sleep() { out_.write("sleep", {{"ms", nullptr}}); }

// Null once the bar has closed, even though the form object is kept for inspect.
host::FormHandle* SimHost::ownForm() { return form_ && !form_->isClosed() ? form_ : nullptr; }

// Finds only the host's own open form, by its exact title.
host::FormHandle* SimHost::attachForm(const String& title)
{
    return form_ && !form_->isClosed() && form_->title() == title ? form_ : nullptr;
}

// Throws a plain runtime_error and not a ScenarioError, so play reports that the bar failed and
// returns 3 instead of 2.
void SimHost::fault(const String& text) { throw std::runtime_error(text); }

// --- what the form reports -----------------------------------------------------------

void SimHost::propertySet(const String& path, const String& prop, const host::PropValue& value)
{
    out_.write("set", {{"obj", path}, {"prop", prop}, {"value", toJson(value)}});
}

void SimHost::pageChanged(const String& page) { out_.write("page", {{"page", page}}); }

void SimHost::focusChanged(const String& path) { out_.write("focus", {{"obj", path}}); }

void SimHost::positionSet(const host::Rect& r)
{
    out_.write("position", {{"x", r.x}, {"y", r.y}, {"w", r.w}, {"h", r.h}});
}

void SimHost::minimized() { out_.write("minimize"); }
void SimHost::restored() { out_.write("restore"); }
void SimHost::closed()
{
    // The folder is released as soon as the bar closes, before the line is written, and not only
    // when the host is destroyed. The form and document stay, so inspect still works.
    lock_.reset();
    out_.write("closed");
}
void SimHost::menuRemoved() { out_.write("removeMenu"); }

// Checks only the form of the lines; the commands are dropped. An unknown name or a wrong argument
// count shows up later, in runCommand.
bool checkScenario(const std::string& text, Transcript& transcript)
{
    try {
        forEachCommand(text, [](Command&&) {});
    } catch (const ScenarioError& e) {
        transcript.write("error", {{"text", e.what()}});
        return false;
    }
    return true;
}

// Goes through the text twice, once to check and once to run, so a malformed last line prevents
// even the first command. Such a fault returns 2, the same status that play gives for one.
int runScenario(const std::string& text, const SimConfig& config, std::ostream& out)
{
    Transcript transcript(out);
    if (!checkScenario(text, transcript))
        return 2;
    SimHost host(config, transcript);
    return host.run(text);
}

}  // namespace sim

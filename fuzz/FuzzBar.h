// SPDX-License-Identifier: MIT
// What the fuzz targets share: the bar linked in and run by the scripted host, in
// one private directory that every input finds empty.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "bar/Bar.h"
#include "platform/linux/FolderEntries.h"
#include "platform/sim/SimHost.h"

namespace zent_fuzz {

// A finding: libFuzzer keeps the input that led here.
[[noreturn]] inline void fail(const std::string& why, const std::string& transcript)
{
    std::cerr << "finding: " << why << "\ntranscript:\n" << transcript << std::flush;
    std::abort();
}

// The bar's document, whose paths the host checks against the layout at each binding:
// both are the same for every input, and no input can change the answer, so they are
// named to the first binding of the process alone (making the list was a twelfth of a run).
class BarDocument : public bar::ZentForm {
public:
    std::vector<host::String> objectPaths() const override
    {
        static bool named = false;
        if (std::exchange(named, true))
            return {};
        return ZentForm::objectPaths();
    }
};

class PrivateDir {
public:
    // Holds `files` (name, content) from the start.
    explicit PrivateDir(std::initializer_list<std::pair<std::string, std::string>> files = {})
    {
        std::string tmpl = (folderInMemory() / "zentfuzz.XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            fail("cannot make a private directory", "");
        base_ = tmpl;
        path_ = base_ + "/priv";
        std::filesystem::create_directory(path_);
        for (const auto& [name, content] : files)
            put(name, content);
    }
    ~PrivateDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }
    PrivateDir(const PrivateDir&) = delete;
    PrivateDir& operator=(const PrivateDir&) = delete;

    // Removes everything but the files the next input writes again: overwriting a
    // file costs far less than making a new one.
    void clean(std::initializer_list<std::string_view> kept)
    {
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            const std::string name = entry.path().filename().string();
            if (std::find(kept.begin(), kept.end(), name) == kept.end() || !entry.is_regular_file())
                std::filesystem::remove_all(entry.path());
        }
    }
    void put(const std::string& name, const std::string& content) const
    {
        std::ofstream(path_ + "/" + name, std::ios::binary) << content;
    }
    std::string read(const std::string& name) const
    {
        std::ifstream in(path_ + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Fails unless the private directory holds exactly `names`: whatever else is there
    // was written by the bar, past the transcript. Read without an allocation, so that
    // the check costs next to nothing beside a run.
    void checkHolds(std::initializer_list<std::string_view> names, const std::string& transcript) const
    {
        const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            fail("cannot read the private directory", transcript);
        std::size_t found = 0;
        const bool listed = platform::linux_host::forEachEntry(fd, [&](std::string_view name) {
            if (std::find(names.begin(), names.end(), name) == names.end())
                fail("the bar wrote " + std::string(name), transcript);
            ++found;
        });
        close(fd);
        if (!listed)
            fail("cannot read the private directory", transcript);
        if (found != names.size())
            fail("a file of the private directory is gone", transcript);
    }
    // The bar made in process. The plug-in folder holds nothing but the private
    // directory, and a scenario writes only inside that, so `run` loads nothing.
    sim::SimConfig config() const
    {
        sim::SimConfig c;
        c.privDir = path_;
        c.pluginDir = base_;
        c.formFactory = [] { return std::make_unique<BarDocument>(); };
        return c;
    }

private:
    // A folder in memory where the machine has one and TMPDIR names none: every input
    // writes and removes files, which on a disk wait for its journal.
    static std::filesystem::path folderInMemory()
    {
        const char* tmpdir = std::getenv("TMPDIR");
        if ((!tmpdir || !*tmpdir) && access("/dev/shm", W_OK | X_OK) == 0)
            return "/dev/shm";
        return std::filesystem::temp_directory_path();
    }

    std::string base_, path_;
};

// The scripted host with one form runtime for the whole process: the bar's layout is
// made into objects once, and each opening puts them back as laid out and binds a new
// bar to them, as a first opening does. What an input made is dropped with its host,
// so that every allocation of an input is freed by its end, as libFuzzer's leak
// check expects.
class Host : public sim::SimHost {
public:
    using SimHost::SimHost;
    ~Host() override
    {
        if (form_ && form_ == shared().get())
            form_->reset();
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

protected:
    platform::FormRuntime& createForm(host::FormDocument& document) override
    {
        static const host::Layout* built = nullptr;
        auto& form = shared();
        if (!form || built != &document.layout()) {
            form = std::make_unique<platform::FormRuntime>(document.layout(), *this);
            built = &document.layout();
        } else {
            form->reset();  // a second opening of the same input
            form->setObserver(*this);
        }
        form_ = form.get();
        form->bind(document, *this);
        form->open();
        return *form;
    }

private:
    static std::unique_ptr<platform::FormRuntime>& shared()
    {
        static std::unique_ptr<platform::FormRuntime> form;
        return form;
    }
};

// Runs `commands` as runScenario runs a text, on one form runtime for the process;
// returns the transcript, kept until the next run, whose room (and the writer's) it
// serves again.
inline const std::string& run(const std::vector<sim::Command>& commands, const sim::SimConfig& config, int& status)
{
    static std::string text;
    static std::ostringstream stream;
    static sim::Transcript transcript(stream);
    text.clear();
    stream.str(std::move(text));
    {
        Host host(config, transcript);
        status = host.run(commands);
    }
    text = std::move(stream).str();
    return text;
}

// Where the first line of kind `ev` starts in the transcript, from `from` on; npos when
// there is none. Transcript lines are compact JSON, so a kind of line is found by its
// start. The searcher skips ahead by the key's length, where a plain find compares the
// key at every line's '{' through memcmp, which libFuzzer records each time.
inline std::size_t findLine(std::string_view transcript, std::string_view ev, std::size_t from = 0)
{
    char key[64];
    const int n = std::snprintf(key, sizeof key, "{\"ev\":\"%.*s\"", static_cast<int>(ev.size()), ev.data());
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof key || from >= transcript.size())
        return std::string_view::npos;
    const auto at = std::search(transcript.begin() + static_cast<std::ptrdiff_t>(from), transcript.end(),
                                std::boyer_moore_horspool_searcher(key, key + n));
    return at == transcript.end() ? std::string_view::npos : static_cast<std::size_t>(at - transcript.begin());
}

inline std::size_t countLines(std::string_view transcript, std::string_view ev,
                              std::size_t until = std::string_view::npos)
{
    std::size_t n = 0;
    for (std::size_t at = findLine(transcript, ev); at < until && at != std::string_view::npos;
         at = findLine(transcript, ev, at + 1))
        ++n;
    return n;
}

// A settings file as the bar writes it, every button unprogrammed.
inline std::string plainSettings()
{
    std::string s;
    for (int i = 1; i <= 16; ++i)
        s += "ZENTRKEY" + std::to_string(i) + "|N||||\n";
    return s + "RECORDER|Recorder.exe|%FO^{DELETE}PDOXWIN.REC~";
}

// A 2 × 2 picture in a 24-bit BMP file, for records that name "pic.bmp".
inline std::string tinyBmp()
{
    const unsigned char bytes[] = {
        'B', 'M', 70, 0, 0,  0, 0, 0, 0,   0, 54,  0, 0, 0, 40,   0,    0, 0, 2,    0,    0,   0, 2, 0,
        0,   0,   1,  0, 24, 0, 0, 0, 0,   0, 16,  0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0,   0, 0, 0,
        0,   0,   0,  0, 0,  0, 0, 0, 255, 0, 255, 0, 0, 0, 255,  0,    0, 0, 255,  255,  255, 0,
    };
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace zent_fuzz

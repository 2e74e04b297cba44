// SPDX-License-Identifier: MIT
// Runs scenarios through the scripted host in process, in a private directory of
// the test's own, and reads back transcript lines and files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bar/Bar.h"
#include "platform/sim/SimHost.h"
#include "tests/common/SettingsFile.h"
#include "tests/common/TempFolder.h"
#include "tests/common/Watching.h"

namespace zent_test {

using Json = nlohmann::ordered_json;

struct Transcript {
    int status = 0;
    std::vector<Json> lines;

    // Lines of one kind, such as "box".
    std::vector<Json> of(const std::string& ev) const
    {
        std::vector<Json> out;
        for (const Json& l : lines)
            if (l["ev"] == ev)
                out.push_back(l);
        return out;
    }
    // Only the lines from `from` on: what the latest commands added.
    Transcript since(std::size_t from) const
    {
        return Transcript{status, std::vector<Json>(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end())};
    }
    // The value of the n-th inspect line.
    Json inspected(std::size_t n = 0) const { return of("inspect").at(n)["value"]; }
    std::string text() const
    {
        std::string s;
        for (const Json& l : lines)
            s += l.dump() + "\n";
        return s;
    }
};

// Whether every key of `part` has the same value in `line`.
inline bool matches(const Json& line, const Json& part)
{
    for (auto it = part.begin(); it != part.end(); ++it)
        if (!line.contains(it.key()) || line[it.key()] != it.value())
            return false;
    return true;
}

// Each expected line, given by some of its keys, appears in this order (others may lie between).
inline ::testing::AssertionResult inOrder(const Transcript& t, const std::vector<Json>& expected)
{
    std::size_t at = 0;
    for (const Json& e : expected) {
        while (at < t.lines.size() && !matches(t.lines[at], e))
            ++at;
        if (at == t.lines.size())
            return ::testing::AssertionFailure() << "missing, in order: " << e.dump() << "\ntranscript:\n" << t.text();
        ++at;
    }
    return ::testing::AssertionSuccess();
}

class ScenarioTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(priv.empty()); }

    void put(const std::string& name, const std::string& content)
    {
        std::ofstream(priv + "/" + name, std::ios::binary) << content;
    }
    std::string read(const std::string& name) const { return readFile(priv + "/" + name); }
    bool exists(const std::string& name) const { return std::filesystem::exists(priv + "/" + name); }

    // A scenario through the plug-ins, as zentsim runs it; with ZENT_SCENARIO_HOST set to
    // zenthost, played on that host's real widgets instead, which must give the same transcript.
    Transcript run(const std::string& scenario)
    {
        std::stringstream out;
        Transcript t;
        if (const char* other = std::getenv("ZENT_SCENARIO_HOST"))
            t.status = runElsewhere(other, scenario, out);
        else
            t.status = sim::runScenario(scenario, sim::SimConfig{priv, ZENT_PLUGIN_DIR}, out);
        std::string line;
        while (std::getline(out, line))
            t.lines.push_back(Json::parse(line));
        return t;
    }

    TempFolder folder_{"zenttest"};
    const std::string& priv = folder_.path();

private:
    int runElsewhere(const std::string& program, const std::string& scenario, std::ostream& out)
    {
        std::string file = priv + ".zs";
        std::ofstream(file, std::ios::binary) << scenario;
        ProgramRun r = runProgram(program + " --priv '" + priv + "' --scenario '" + file + "' 2>/dev/null");
        std::filesystem::remove(file);
        out << r.out;
        return r.status;
    }
};

// The bar linked into the test, so that a test can reach its objects between commands.
class LiveBar {
public:
    // `config` may bring hooks such as writeOps; the directories and the form are set here.
    explicit LiveBar(const std::string& priv, sim::SimConfig config = {})
    {
        config.privDir = priv;
        config.pluginDir = ZENT_PLUGIN_DIR;
        config.formFactory = [this] {
            auto form = std::make_unique<bar::ZentForm>();
            form_ = form.get();
            return form;
        };
        host_ = std::make_unique<sim::SimHost>(config, transcript_);
    }
    // Runs more commands; the transcript so far is kept in `lines`.
    int run(const std::string& scenario) { return host_->run(sim::parseScenario(scenario)); }
    // Runs more commands and returns only what they added to the transcript.
    Transcript step(const std::string& scenario)
    {
        std::size_t from = transcript().lines.size();
        int status = run(scenario);
        Transcript t = transcript().since(from);
        t.status = status;
        return t;
    }
    bar::Bar& bar() { return *form_->bar(); }
    Transcript transcript() const
    {
        Transcript t;
        std::stringstream s(out_.str());
        std::string line;
        while (std::getline(s, line))
            t.lines.push_back(Json::parse(line));
        return t;
    }

private:
    std::stringstream out_;
    sim::Transcript transcript_{out_};
    std::unique_ptr<sim::SimHost> host_;
    bar::ZentForm* form_ = nullptr;
};

// A 2 × 2 picture in a 24-bit BMP file.
inline std::string tinyBmp()
{
    const unsigned char bytes[] = {
        'B', 'M', 70,  0, 0,    0,    0, 0, 0,    0,    54, 0, 0,   0,  // file header
        40,  0,   0,   0, 2,    0,    0, 0, 2,    0,    0,  0, 1,   0,   24,  0, 0, 0, 0, 0,
        16,  0,   0,   0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0,  0, 0,   0,   0,   0, 0, 0, 0, 0,  // info header
        0,   0,   255, 0, 255,  0,    0, 0, 255,  0,    0,  0, 255, 255, 255, 0,  // two rows, padded to 8 bytes
    };
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace zent_test

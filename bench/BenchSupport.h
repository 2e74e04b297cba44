// SPDX-License-Identifier: MIT
// What the in-process benchmarks share: a private directory of their own, the
// files a well-used bar has, and a bar opened by the scripted host with the bar
// linked in, so that its operations can be called directly.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>

#include "bar/Bar.h"
#include "platform/sim/SimHost.h"

namespace bench {

class PrivDir {
public:
    PrivDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zentbench.XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("cannot make a private directory");
        path_ = tmpl;
    }
    ~PrivDir() { std::filesystem::remove_all(path_); }
    PrivDir(const PrivDir&) = delete;
    PrivDir& operator=(const PrivDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void put(const std::string& name, const std::string& content) const
    {
        std::ofstream(file(name), std::ios::binary | std::ios::trunc) << content;
    }
    std::string read(const std::string& name) const
    {
        std::ifstream in(file(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::string path_;
};

// A w × h picture in a 24-bit BMP file.
inline std::string bmp24(int w, int h)
{
    const int row = (w * 3 + 3) / 4 * 4;
    const std::uint32_t pixels = static_cast<std::uint32_t>(row * h);
    const std::uint32_t size = 54 + pixels;
    std::string b(size, '\0');
    auto put16 = [&](std::size_t at, std::uint32_t v) {
        b[at] = static_cast<char>(v & 0xff);
        b[at + 1] = static_cast<char>((v >> 8) & 0xff);
    };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        put16(at, v & 0xffff);
        put16(at + 2, v >> 16);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(w));
    put32(22, static_cast<std::uint32_t>(h));
    put16(26, 1);
    put16(28, 24);
    put32(34, pixels);
    for (std::uint32_t i = 0; i < pixels; ++i)
        b[54 + i] = static_cast<char>((i * 37) & 0xff);
    return b;
}

// Every button programmed, with a message; the first four with a picture of their
// own, as the layout has them; the recorder line at its defaults.
inline std::string fullSettings(const std::string& picture)
{
    static const char* codes = "MESP";
    std::string s;
    for (int i = 1; i <= 16; ++i) {
        const std::string n = std::to_string(i);
        const char code = codes[(i - 1) % 4];
        std::string command = code == 'S'   ? "editor --new file" + n + ".txt]%FO~" + n
                              : code == 'M' ? "%FO^{DELETE}Report" + n + "~"
                              : code == 'E' ? "calc --mode " + n
                                            : "Script" + n;
        s += "ZENTRKEY" + n + "|" + code + "|" + command + "|" + (i <= 4 ? picture : "") + "|Button " + n +
             ": what it does, in a line|\n";
    }
    return s + "RECORDER|Recorder.exe|%FO^{DELETE}PDOXWIN.REC~";
}

// n items as the bar adds them: key name, " = ", description.
inline std::string macroFile(std::size_t n)
{
    std::string s;
    for (std::size_t i = 1; i <= n; ++i)
        s += "Ctrl+Shift+F" + std::to_string(i % 12 + 1) + " = Macro number " + std::to_string(i) +
             ": fills in the monthly report\n";
    return s;
}

// Swallows the transcript: the benchmarks look at the bar, not at what is logged.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The bar opened by the scripted host on the files in `priv`, as a person would open it.
class OpenBar {
public:
    explicit OpenBar(const std::string& priv)
    {
        sim::SimConfig config{priv, ZENT_PLUGIN_DIR};
        config.formFactory = [this] {
            auto form = std::make_unique<bar::ZentForm>();
            form_ = form.get();
            return form;
        };
        host_ = std::make_unique<sim::SimHost>(config, transcript_);
        status_ = host_->run(sim::parseScenario("open\n"));
    }
    bool ok() const { return status_ == 0 && form_ && form_->bar(); }
    int run(const std::string& scenario) { return host_->run(sim::parseScenario(scenario)); }
    bar::Bar& bar() { return *form_->bar(); }

private:
    NullBuffer buffer_;
    std::ostream out_{&buffer_};
    sim::Transcript transcript_{out_};
    std::unique_ptr<sim::SimHost> host_;
    bar::ZentForm* form_ = nullptr;
    int status_ = -1;
};

}  // namespace bench

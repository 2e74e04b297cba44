// SPDX-License-Identifier: MIT
#include "platform/sim/ScenarioInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <vector>

#include "platform/sim/Scenario.h"
#include "platform/sim/Transcript.h"

namespace sim {

namespace {

// Reads a scenario from a file or standard input into memory, up to a limit. readScenario opens
// and examines the source, readAll collects its bytes, and loadScenario adds the reporting that a
// command line needs.
std::string limitText(std::size_t limit)
{
    // 67108864 is shown as "64 MiB", 1000 as "1000 bytes".
    return limit % (1 << 20) == 0 ? std::to_string(limit >> 20) + " MiB" : std::to_string(limit) + " bytes";
}

// Blocks of a fixed size, joined once at the end: reading never holds more than the limit
// and one block, where a growing string would hold its old and new copies at once.
bool readAll(int fd, std::string& text, std::string& error, std::size_t limit)
{
    constexpr std::size_t blockSize = std::size_t{1} << 20;
    std::vector<std::string> blocks;
    std::size_t total = 0;
    for (;;) {
        // A new block is begun only when the last one is full; short reads, as from a pipe, go on
        // filling the same block.
        if (blocks.empty() || blocks.back().size() == blockSize) {
            blocks.emplace_back();
            blocks.back().reserve(blockSize);
        }
        std::string& block = blocks.back();
        std::size_t at = block.size();
        // Widened to its full size to give read its room, then trimmed to what arrived. The
        // reserve above means neither step reallocates.
        block.resize(blockSize);
        ssize_t n = ::read(fd, block.data() + at, blockSize - at);
        block.resize(at + static_cast<std::size_t>(n < 0 ? 0 : n));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (n == 0)
            break;
        total += static_cast<std::size_t>(n);
        // Exactly `limit` bytes pass; the next read then finds the end. One byte more is refused.
        if (total > limit) {
            error = "larger than the input limit of " + limitText(limit);
            return false;
        }
    }
    // `text` is changed only from here on, so a failed read leaves it as it was.
    text.clear();
    text.reserve(total);
    for (const std::string& block : blocks)
        text += block;
    return true;
}

}  // namespace

bool readScenario(const std::string& file, std::string& text, std::string& error, std::size_t limit)
{
    const bool input = file == "-";
    const std::string name = input ? std::string("standard input") : file;
    int fd = input ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + excerpt(name) + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = false;
    // A folder can be opened for reading, so it is caught here with a plainer reason than read
    // would give. The size counts only for a regular file; a pipe has none to go by, and a file
    // may still grow, so readAll keeps its own count.
    if (::fstat(fd, &st) != 0) {
        error = "cannot read " + excerpt(name) + ": " + std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        error = "cannot read " + excerpt(name) + ": it is a folder, not a scenario file";
    } else if (S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) > limit) {
        // Known too large before a byte is read.
        error = "cannot read " + excerpt(name) + ": larger than the input limit of " + limitText(limit);
    } else if (!readAll(fd, text, error, limit)) {
        // readAll leaves the bare reason in `error`, and the name is put in front of it here.
        error = "cannot read " + excerpt(name) + ": " + error;
    } else {
        ok = true;
    }
    // Standard input was not opened here and stays open for the process.
    if (!input)
        ::close(fd);
    return ok;
}

std::optional<std::string> loadScenario(const std::string& file, const char* program, std::ostream& out)
{
    std::string text, error;
    // An empty scenario is a success and gives an empty string, not the absence of one.
    if (readScenario(file, text, error))
        return text;
    std::cerr << program << ": " << error << "\n";
    Transcript(out).write("error", {{"text", error}});
    return std::nullopt;
}

}  // namespace sim

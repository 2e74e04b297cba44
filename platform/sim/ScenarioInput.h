// SPDX-License-Identifier: MIT
// Reading a scenario: whole, in bounded chunks, and never more than the input limit.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

namespace sim {

// Far above any scenario a person or a test writes, small enough to hold in memory at once.
constexpr std::size_t scenarioLimit = std::size_t{64} << 20;

// Reads FILE ("-" is standard input). False, with the reason in `error`, when it cannot be
// read or holds more than `limit` bytes; then at most `limit` + one chunk was read.
bool readScenario(const std::string& file, std::string& text, std::string& error, std::size_t limit = scenarioLimit);

// readScenario for a host's command line: on failure the reason goes to standard error,
// after `program`, and into an error line of the transcript `out`, and nothing is returned.
std::optional<std::string> loadScenario(const std::string& file, const char* program, std::ostream& out);

}  // namespace sim

// SPDX-License-Identifier: MIT
// Scenario files: one command a line, words and double-quoted texts.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

struct Command {
    int line = 0;
    std::string name;
    std::vector<std::string> args;
    std::vector<bool> quoted;  // per argument: written as a quoted text
};

// A fault in the scenario itself; the run stops with exit status 2.
class ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A piece of the scenario as an error message quotes it: at most `most` bytes, cut at a
// character, with an ellipsis and the whole size when it was longer.
std::string excerpt(const std::string& input, std::size_t most = 200);

// Hands each command to `each` as its line is read; throws ScenarioError on a malformed
// line. Holds one line at a time, however many commands the text has.
void forEachCommand(const std::string& text, const std::function<void(Command&&)>& each);

// Splits a scenario into commands; throws ScenarioError on a malformed line.
std::vector<Command> parseScenario(const std::string& text);

}  // namespace sim

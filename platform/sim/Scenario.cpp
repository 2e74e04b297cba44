// SPDX-License-Identifier: MIT
#include "platform/sim/Scenario.h"

namespace sim {

namespace {

// Splits scenario text into commands, one line at a time, and hands each on before the next line
// is read. A malformed line throws with its number, by which time the commands above it have
// already been handed out; a caller that wants none of them to run must go through the text once
// beforehand. parseScenario collects the same commands in a list.
std::string where(int line) { return "line " + std::to_string(line) + ": "; }

// Reads a quoted text starting after its opening quote; `i` ends after the closing one.
std::string readQuoted(const std::string& s, std::size_t& i, int line)
{
    std::string out;
    while (i < s.size()) {
        char c = s[i++];
        if (c == '"')
            return out;
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last character has nothing to escape and ends as an unterminated
        // text.
        if (i >= s.size())
            break;
        char e = s[i++];
        switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        default: throw ScenarioError(where(line) + "unknown escape \\" + std::string(1, e));
        }
    }
    throw ScenarioError(where(line) + "unterminated text");
}

}  // namespace

std::string excerpt(const std::string& input, std::size_t most)
{
    if (input.size() <= most)
        return input;
    std::size_t cut = most;
    // With `most` 200 and a three-byte character at bytes 199 to 201, the cut moves from 200 back
    // to 199 and drops the whole character. The index is in range, since the input is longer than
    // `most`.
    while (cut > 0 && (static_cast<unsigned char>(input[cut]) & 0xC0) == 0x80)
        --cut;  // not inside a UTF-8 sequence
    return input.substr(0, cut) + "\u2026 (" + std::to_string(input.size()) + " bytes)";
}

void forEachCommand(const std::string& text, const std::function<void(Command&&)>& each)
{
    int lineNo = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        // Lets files with CR LF line ends read the same as those with LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();

        Command cmd;
        cmd.line = lineNo;
        std::size_t i = 0;
        while (i < line.size()) {
            char c = line[i];
            if (c == ' ' || c == '\t') {
                ++i;
            } else if (c == '#') {
                // A comment starts only where a word could: in "a#b" the sign belongs to the word.
                break;
            } else if (c == '"') {
                ++i;
                cmd.args.push_back(readQuoted(line, i, lineNo));
                cmd.quoted.push_back(true);
                // `"a"b` is refused, and so is a comment sign right after the closing quote.
                if (i < line.size() && line[i] != ' ' && line[i] != '\t')
                    throw ScenarioError(where(lineNo) + "a text must be followed by a blank");
            } else {
                std::size_t j = i;
                // A quote ends the word, so `ab"cd"` gives two arguments, "ab" and "cd".
                while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '"')
                    ++j;
                cmd.args.push_back(line.substr(i, j - i));
                cmd.quoted.push_back(false);
                i = j;
            }
        }
        // Blank lines and comments give no command but still count in the line numbers.
        if (cmd.args.empty())
            continue;
        if (cmd.quoted.front())
            throw ScenarioError(where(lineNo) + "a command must start with its name");
        cmd.name = cmd.args.front();
        // The name is removed from both lists, so that each index in `quoted` keeps matching its
        // argument.
        cmd.args.erase(cmd.args.begin());
        cmd.quoted.erase(cmd.quoted.begin());
        each(std::move(cmd));
        if (end == text.size())
            break;
    }
}

std::vector<Command> parseScenario(const std::string& text)
{
    std::vector<Command> commands;
    forEachCommand(text, [&](Command&& cmd) { commands.push_back(std::move(cmd)); });
    return commands;
}

}  // namespace sim

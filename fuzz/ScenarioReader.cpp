// SPDX-License-Identifier: MIT
// The scenario reader on fuzzed text, and whatever it reads run against the bar
// with its answers. A scenario may be wrong (exit 1 or 2); the bar itself must
// never fail (exit 3) or crash.
#include "fuzz/FuzzBar.h"

namespace {

namespace fs = std::filesystem;

// `put` names with folders, "..", ":PRIV:" and links are fuzzed, so that the scripted
// host's refusals are; but only those that, were a check wrong, would still land in the
// fuzzer's own folder one above the private one. Every link in there leads no higher
// than that, so one ".." may climb out and no more; an absolute name, or a second "..",
// could reach the machine's files and is left out. `browse` names are pictures read
// from anywhere, so they stay plain names.
bool staysInside(const std::vector<sim::Command>& commands)
{
    for (const sim::Command& c : commands) {
        if (c.args.empty())
            continue;
        if (c.name == "browse" && c.args[0].find('/') != std::string::npos)
            return false;
        if (c.name != "put")
            continue;
        std::string name = c.args[0];
        if (name.rfind(":PRIV:", 0) == 0)
            name.erase(0, 6);
        if (!name.empty() && name[0] == '/')
            return false;
        int climbs = 0;
        std::stringstream parts(name);
        for (std::string part; std::getline(parts, part, '/');)
            climbs += part == "..";
        if (climbs > 1)
            return false;
    }
    return true;
}

// The private folder as every input finds it: the picture `browse` names, and links and
// a folder for names to go through: `sub` and `self` stay inside, the others lead out
// into `outside` or nowhere. What an input left is taken away and what it changed of
// these is made again; the rest stays, since making and removing them all for every
// input took half of a run.
void furnish(const fs::path& priv)
{
    const fs::path base = priv.parent_path();
    static const std::string picture = zent_fuzz::tinyBmp();
    const std::pair<const char*, fs::path> links[] = {{"self", "."},
                                                      {"out", base / "outside"},
                                                      {"outfile", base / "outside" / "file"},
                                                      {"dangling", base / "nowhere"}};
    auto asMade = [&](const fs::directory_entry& entry) {
        std::error_code ec;
        const std::string name = entry.path().filename().string();
        const fs::file_type type = entry.symlink_status(ec).type();
        if (name == "sub")
            return type == fs::file_type::directory && fs::is_empty(entry.path(), ec);
        if (name == "pic.bmp") {
            if (type != fs::file_type::regular)
                return false;
            std::ifstream in(entry.path(), std::ios::binary);
            std::string held(picture.size() + 1, '\0');
            in.read(held.data(), static_cast<std::streamsize>(held.size()));
            return in.gcount() == static_cast<std::streamsize>(picture.size()) &&
                   held.compare(0, picture.size(), picture) == 0;
        }
        for (const auto& [link, target] : links)
            if (name == link)
                return type == fs::file_type::symlink && fs::read_symlink(entry.path(), ec) == target;
        return false;
    };
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(priv))
        if (!asMade(entry))
            fs::remove_all(entry.path(), ec);
    fs::create_directories(base / "outside");
    if (!fs::exists(fs::symlink_status(priv / "pic.bmp", ec)))
        std::ofstream(priv / "pic.bmp", std::ios::binary) << picture;
    fs::create_directory(priv / "sub", ec);
    for (const auto& [link, target] : links)
        if (!fs::exists(fs::symlink_status(priv / link, ec)))
            fs::create_symlink(target, priv / link, ec);
}

// Whatever a `put` wrote beside the private folder got past a check that should have
// refused it.
void checkNothingOutside(const fs::path& priv, const std::string& transcript)
{
    const fs::path base = priv.parent_path();
    for (const auto& entry : fs::directory_iterator(base))
        if (entry.path() != priv && entry.path() != base / "outside")
            zent_fuzz::fail("a put wrote outside the private folder: " + entry.path().string(), transcript);
    for (const auto& entry : fs::directory_iterator(base / "outside"))
        zent_fuzz::fail("a put wrote outside the private folder: " + entry.path().string(), transcript);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static zent_fuzz::PrivateDir dir;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<sim::Command> commands;
    try {
        commands = sim::parseScenario(text);
    } catch (const sim::ScenarioError&) {
        return 0;
    }
    if (!staysInside(commands))
        return -1;  // kept out of the corpus
    const fs::path priv = dir.config().privDir;
    furnish(priv);

    std::stringstream out;
    sim::Transcript transcript(out);
    int status;
    {
        zent_fuzz::Host host(dir.config(), transcript);
        status = host.run(commands);
    }
    if (status < 0 || status > 2)
        zent_fuzz::fail("exit status " + std::to_string(status), out.str());
    checkNothingOutside(priv, out.str());
    return 0;
}

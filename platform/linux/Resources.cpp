// SPDX-License-Identifier: MIT
#include "platform/linux/Resources.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace platform::linux_host {

namespace {

// The fields of a meminfo file, in kB.
std::map<std::string, std::int64_t> readMeminfo(const std::string& file)
{
    std::map<std::string, std::int64_t> fields;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // "MemTotal:  16384 kB" gives the key MemTotal and the value 16384, as reading stops at
        // the unit. Lines without a colon or a non-negative number are skipped, and an unreadable
        // file gives an empty map.
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::istringstream rest(line.substr(colon + 1));
        std::int64_t kb = 0;
        if (rest >> kb && kb >= 0)
            fields[line.substr(0, colon)] = kb;
    }
    return fields;
}

int percent(double part, double whole)
{
    // Written as a negation so that NaN is caught along with zero and negatives, before the
    // division.
    if (!(whole > 0))
        return 0;
    return static_cast<int>(std::clamp(std::lround(100.0 * part / whole), 0L, 100L));
}

int memoryPercent(const std::string& file, bool withSwap)
{
    const auto fields = readMeminfo(file);
    // An optional keeps a missing field apart from one that is present and 0.
    const auto get = [&](const char* key) -> std::optional<std::int64_t> {
        const auto it = fields.find(key);
        return it == fields.end() ? std::nullopt : std::optional(it->second);
    };
    const auto total = get("MemTotal");
    auto available = get("MemAvailable");
    if (!available) {
        // Kernels before 3.14 lack MemAvailable; this is what it estimates.
        const auto free = get("MemFree");
        if (!free)
            return 0;
        available = *free + get("Buffers").value_or(0) + get("Cached").value_or(0);
    }
    if (!total)
        return 0;
    double part = static_cast<double>(*available);
    double whole = static_cast<double>(*total);
    // With 4 of 8 GB available and 2 of 2 GB swap free this gives 6 of 10, or 60 percent instead
    // of 50. Missing swap fields add 0 and leave the plain memory figure.
    if (withSwap) {
        part += static_cast<double>(get("SwapFree").value_or(0));
        whole += static_cast<double>(get("SwapTotal").value_or(0));
    }
    return percent(part, whole);
}

int descriptorPercent(const std::string& fdDir)
{
    rlimit limit{};
    // The soft limit is the one in force, so the percentage is measured against it. A failed query
    // yields 0, the same as nothing free.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == 0)
        return 0;
    DIR* dir = ::opendir(fdDir.c_str());
    if (!dir)
        return 0;
    // The listing shows the descriptor that reads it; that one is not in use.
    const std::string own = std::to_string(::dirfd(dir));
    long open = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0 && entry->d_name != own)
            ++open;
    }
    ::closedir(dir);
    // With no limit a huge number takes its place, and the result rounds to 100.
    const double max =
        limit.rlim_cur == RLIM_INFINITY ? static_cast<double>(INT64_MAX) : static_cast<double>(limit.rlim_cur);
    // With a limit of 1024 and 256 open, 768 remain, which is 75 percent. More open than a since
    // lowered limit allows gives a negative part, which percent clamps to 0.
    return percent(max - static_cast<double>(open), max);
}

}  // namespace

int freeResourcePercent(int type, const std::string& meminfo, const std::string& fdDir)
{
    // Type 1 ignores `meminfo`, while 0 and 2 ignore `fdDir`. An unknown type gives 0, which
    // callers cannot tell from an exhausted resource.
    switch (type) {
    case 0: return memoryPercent(meminfo, false);
    case 1: return descriptorPercent(fdDir);
    case 2: return memoryPercent(meminfo, true);
    default: return 0;
    }
}

std::optional<std::string> descriptorShortage(rlim_t needed)
{
    rlimit limit{};
    // A limit that cannot be read is not reported as a shortage.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed)
        return std::nullopt;
    // Raised no further than needed: programs started later inherit the limit.
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= needed) {
        // A process may raise its soft limit up to the hard one without privileges, and the hard
        // limit is passed back unchanged. With 1024 soft, 4096 hard and 2000 needed, the soft
        // limit becomes 2000.
        limit.rlim_cur = needed;
        if (::setrlimit(RLIMIT_NOFILE, &limit) == 0)
            return std::nullopt;
    }
    return "only " + std::to_string(limit.rlim_cur) + " files may be open at once (ulimit -n), and " +
           std::to_string(needed) + " are needed";
}

}  // namespace platform::linux_host

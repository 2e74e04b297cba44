// SPDX-License-Identifier: MIT
// Free memory from meminfo files made for the test; free descriptors of this process.
#include "platform/linux/Resources.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

#include "TempDir.h"

namespace {

using platform::linux_host::freeResourcePercent;

class ResourcesTest : public TempDirTest {};

TEST_F(ResourcesTest, MemoryAndSwapFromMeminfo)
{
    // Type 0 is memory alone, type 2 memory and swap as one pool: (250 + 1000) of (1000 + 1000) is
    // 62.5, rounded to 63. Without MemAvailable the free, buffer and cache figures are added: 100
    // + 50 + 100 of 1000 is 25. Without a usable MemTotal both are 0, even when swap is free.
    const struct {
        const char* what;
        std::string meminfo;
        int memory, memoryAndSwap;
    } cases[] = {
        {"a quarter free, swap unused",
         "MemTotal:        1000 kB\nMemFree:          100 kB\nMemAvailable:     250 kB\n"
         "SwapTotal:       1000 kB\nSwapFree:        1000 kB\n",
         25, 63},
        {"no swap", "MemTotal: 8000000 kB\nMemAvailable: 2000000 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n", 25, 25},
        {"rounded to the nearest", "MemTotal: 3 kB\nMemAvailable: 2 kB\nSwapTotal: 3 kB\nSwapFree: 0 kB\n", 67, 33},
        {"old kernel without MemAvailable", "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 100 kB\n", 25,
         25},
        {"available above total is clamped", "MemTotal: 100 kB\nMemAvailable: 150 kB\n", 100, 100},
        {"no total", "MemAvailable: 150 kB\nSwapTotal: 10 kB\nSwapFree: 10 kB\n", 0, 0},
        {"zero total", "MemTotal: 0 kB\nMemAvailable: 0 kB\n", 0, 0},
        {"damaged", "MemTotal: lots\nMemAvailable: -5 kB\n", 0, 0},
        {"empty", "", 0, 0},
    };
    for (const auto& c : cases) {
        const std::string file = put("meminfo", c.meminfo);
        EXPECT_EQ(freeResourcePercent(0, file), c.memory) << c.what;
        EXPECT_EQ(freeResourcePercent(2, file), c.memoryAndSwap) << c.what;
    }
    EXPECT_EQ(freeResourcePercent(0, path("missing")), 0);
    EXPECT_EQ(freeResourcePercent(2, path("missing")), 0);
}

TEST_F(ResourcesTest, OtherTypesGiveZero)
{
    // This file would give 50 for memory, so a zero below comes from the type and not from the
    // content.
    const std::string file = put("meminfo", "MemTotal: 100 kB\nMemAvailable: 50 kB\n");
    for (int type : {-1, 3, 100})
        EXPECT_EQ(freeResourcePercent(type, file), 0) << type;
}

// Under a soft limit of 100 descriptors each one open is one percent.
TEST_F(ResourcesTest, FreeDescriptorsOfThisProcess)
{
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    int open = 0;
    // Descriptors above a lowered limit stay open and still count.
    for (int fd = 0; fd < 65536; ++fd)
        if (::fcntl(fd, F_GETFD) != -1)
            ++open;
    // A soft limit may not exceed the hard one, so 100 must fit under it. With at most 80 open,
    // the ten extra still leave ten free.
    if (saved.rlim_max < 100 || open > 80)
        GTEST_SKIP() << "too few descriptors to test with";
    rlimit low = saved;
    // Only the soft limit is lowered; an ordinary process could not raise a lowered hard limit
    // again.
    low.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);

    const int before = freeResourcePercent(1);
    std::vector<int> extra;
    extra.reserve(10);
    for (int i = 0; i < 10; ++i)
        extra.push_back(::dup(STDERR_FILENO));
    const int after = freeResourcePercent(1);
    for (int fd : extra)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);

    // With 5 open this expects 95, and 85 after ten more. The match is exact, so a descriptor the
    // measurement opens for itself must not be counted.
    EXPECT_EQ(before, 100 - open);
    EXPECT_EQ(after, 100 - open - 10);
    // A descriptor folder that cannot be read gives 0, not 100.
    EXPECT_EQ(freeResourcePercent(1, "/proc/meminfo", path("no-fd-dir")), 0);
}

}  // namespace

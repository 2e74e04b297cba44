// SPDX-License-Identifier: MIT
// zenthost with no display it can use: one line that says what it needs, and a
// non-zero exit, never Qt's abort.
#include <gtest/gtest.h>

#include <string>

#include "tests/common/Watching.h"

namespace {

// Runs zenthost with an emptied environment, so that it finds no display to use, and checks its
// exit status and output. Each NoDisplay row adds the variables for one way of failing and names
// the reason the message must give. The help test at the end runs the same way but expects
// success.
struct NoDisplay {
    friend void PrintTo(const NoDisplay& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* env;
    const char* detail;
};

class HostWithoutDisplay : public testing::TestWithParam<NoDisplay> {};

TEST_P(HostWithoutDisplay, SaysWhatItNeedsInOneLine)
{
    // env -i drops the caller's variables, so a display on the machine running the tests cannot
    // leak in; 2>&1 makes both streams one text to check.
    const std::string command =
        std::string("env -i PATH=/usr/bin:/bin HOME=/tmp ") + GetParam().env + " " + ZENTHOST + " 2>&1";
    const auto [status, out] = zent_test::runProgram(command);
    ASSERT_NE(status, -1) << "killed by a signal:\n" << out;
    EXPECT_EQ(status, 1) << out;
    // The first line end must be the last character. Empty output also passes here, since npos
    // equals an unsigned 0 - 1; the prefix check after it fails then.
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
    EXPECT_EQ(out.rfind("zenthost: ", 0), 0u) << out;
    EXPECT_NE(out.find("needs an X display or a Wayland session"), std::string::npos) << out;
    EXPECT_NE(out.find(GetParam().detail), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostWithoutDisplay,
    testing::Values(NoDisplay{"Nothing", "", "DISPLAY is not set; WAYLAND_DISPLAY is not set"},
                    NoDisplay{"WaylandNamesNoServer", "XDG_RUNTIME_DIR=/tmp WAYLAND_DISPLAY=zent-no-such-server",
                              "no Wayland compositor answers on WAYLAND_DISPLAY \"zent-no-such-server\""},
                    NoDisplay{"WaylandWithoutRuntimeDir", "WAYLAND_DISPLAY=wayland-0", "XDG_RUNTIME_DIR is not set"},
                    NoDisplay{"XNamesNoServer", "DISPLAY=:4711", "no X server answers on DISPLAY \":4711\""},
                    NoDisplay{"XAskedForWithoutOne", "QT_QPA_PLATFORM=xcb", "DISPLAY is not set"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Without a display there is no key route to name, and nothing is said of one.
TEST(HostHelp, NeedsNoDisplayAndNamesNoKeyRouteWithoutOne)
{
    const auto [status, out] =
        zent_test::runProgram(std::string("env -i PATH=/usr/bin:/bin HOME=/tmp ") + ZENTHOST + " --help 2>&1");
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("usage: zenthost"), std::string::npos) << out;
    EXPECT_EQ(out.find("Keys "), std::string::npos) << out;
}

}  // namespace

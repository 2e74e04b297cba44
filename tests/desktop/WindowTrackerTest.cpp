// SPDX-License-Identifier: MIT
// Who has the X focus, on an Xvfb of the test's own: on XWayland a focus that stands for
// a native program (KWin's 1x1 override-redirect window; a window manager that names no
// active window) is nobody's, so that the keys go the Wayland way; on X11 it stays the
// program's as it always was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/desktop/keys/WindowTracker.h"
#include "platform/desktop/keys/XDisplay.h"
#include "tests/common/XSession.h"

namespace {

using desktop::keys::WindowTracker;
using Focus = WindowTracker::Focus;

struct FocusCase {
    friend void PrintTo(const FocusCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    bool xwayland;
    bool overrideRedirect;             // the focused window is a 1x1 override-redirect one
    bool windowManager;                // a window manager owns WM_S0
    std::optional<bool> activeIsNone;  // _NET_ACTIVE_WINDOW on the root: None, the window, or absent
    Focus expected;
};

class FocusOnXWayland : public testing::TestWithParam<FocusCase>, protected zent_test::XSession {
protected:
    void SetUp() override
    {
        if (!startX("640x480x24"))
            GTEST_SKIP() << "Xvfb did not start (is it installed?)";
    }

    Window window(bool overrideRedirect)
    {
        XSetWindowAttributes a{};
        a.override_redirect = overrideRedirect;
        const int size = overrideRedirect ? 1 : 200;
        Window w = XCreateWindow(dpy, DefaultRootWindow(dpy), overrideRedirect ? -1 : 10, overrideRedirect ? -1 : 10,
                                 size, size, 0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &a);
        XMapWindow(dpy, w);
        XSync(dpy, False);
        return w;
    }
};

TEST_P(FocusOnXWayland, IsNobodysWhereItStandsForANativeProgram)
{
    const FocusCase& c = GetParam();
    const Window program = window(false);
    const Window focused = c.overrideRedirect ? window(true) : program;
    if (c.windowManager) {
        const Window owner = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(dpy, XInternAtom(dpy, "WM_S0", False), owner, CurrentTime);
    }
    if (c.activeIsNone) {
        const Window active = *c.activeIsNone ? None : program;
        XChangeProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&active), 1);
    }
    XSetInputFocus(dpy, focused, RevertToPointerRoot, CurrentTime);
    XSync(dpy, False);

    WindowTracker tracker(std::make_shared<desktop::keys::XDisplay>(display), c.xwayland);
    EXPECT_EQ(tracker.focused(), c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Windows, FocusOnXWayland, testing::Values(
    FocusCase{"KWinsParkedFocus", true, true, true, std::nullopt, Focus::Nobody},
    FocusCase{"ParkedFocusThoughAnXWindowIsNamedActive", true, true, true, false, Focus::Nobody},
    FocusCase{"TheCompositorNamesNoActiveWindow", true, false, true, true, Focus::Nobody},
    FocusCase{"TheCompositorNamesTheXProgram", true, false, true, false, Focus::OtherProgram},
    FocusCase{"AnXProgramWithoutAWindowManager", true, false, false, std::nullopt, Focus::OtherProgram},
    FocusCase{"OnX11AnOverrideRedirectFocusIsAProgramsAsBefore", false, true, false, std::nullopt, Focus::OtherProgram},
    FocusCase{"OnX11AStaleActiveWindowChangesNothing", false, false, true, true, Focus::OtherProgram}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace

// SPDX-License-Identifier: MIT
// The bar's windows leave the keyboard focus with the program the user is in: a click
// on them never takes it, and whoever takes it for a while (a dialog, the command page,
// the keyboard path) gives it back to the window the user was in.
#pragma once

class QWidget;

namespace desktop {

// True in a Wayland session whose host runs on XWayland: a managed window would be
// tiled and focused by the compositor, so the bar's windows bypass the window manager.
bool bypassesWindowManager();

// True where a window of the bar's own could not be kept above the host window, so the
// bar stands inside it: the compositor shows one window only (cage), or the host is a
// native Wayland client, which has no way to ask for a window above another.
bool barInsideHostWindow();

// Makes `window`, a top-level not yet shown, one that a click never focuses: it refuses
// the focus (WM_HINTS input False), stays above the host window and off taskbars and pagers.
void keepOffFocus(QWidget* window);
// Lets `window` take the focus, or refuses it again; it stays shown either way.
void acceptFocus(QWidget* window, bool accept);
// X11 only: asks to stay off taskbars and pagers. Called before every show, since a window
// manager drops the states of a window that is withdrawn (hidden or iconized).
void markSkipTaskbar(QWidget* window);

// Whether the window manager names an active window that is neither `window` nor the
// window it stands on: the focus it was asked for went elsewhere (sway keeps it on a
// Wayland window and names none of XWayland's). False where no active window is named.
bool activeElsewhere(const QWidget* window);

// The window the user is in, remembered so that the focus can go back to it.
class FocusReturn {
public:
    // Notes the window that has the focus now (under a window manager its active window).
    void remember();
    bool remembered() const { return window_ != 0; }
    // Gives the focus back to the remembered window, if it is still there, and forgets it.
    void giveBack();
    void forget() { window_ = 0; }

private:
    unsigned long window_ = 0;
};

}  // namespace desktop

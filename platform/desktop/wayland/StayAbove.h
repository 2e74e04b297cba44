// SPDX-License-Identifier: MIT
// On XWayland the compositor's window manager raises the host window (or the frame it
// put the host window in, as weston does) whenever it maps or activates it, above the bar
// that bypasses it; XWayland then hands a click on the bar to the window below, though
// the compositor may still draw the bar on top. The bar goes back on top each time.
#pragma once

class QWidget;

namespace desktop {

// Keeps `bar` above `host` in the X stacking order, for as long as `bar` lives.
void keepAbove(QWidget& bar, QWidget& host);

}  // namespace desktop

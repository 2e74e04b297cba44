// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

namespace desktop {

// The host window's desktop area, in the desktop's colour, as a child of `parent`.
QWidget* makeDesktopArea(QWidget* parent);

}  // namespace desktop

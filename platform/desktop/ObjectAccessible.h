// SPDX-License-Identifier: MIT
// The bar's objects as a screen reader sees them: what a person can press is a push
// button (or a radio button) with a name and its state; the rest are pictures, texts
// and groups that carry their own words.
#pragma once

namespace desktop {

// The object name of the widget that stacks a form's pages.
inline constexpr const char* formPagesName = "zentPages";

// Makes every ObjectWidget answer through its own accessible interface; once a process.
void installObjectAccessible();

}  // namespace desktop

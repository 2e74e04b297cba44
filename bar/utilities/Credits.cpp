// SPDX-License-Identifier: MIT
#include "bar/state/BarPage.h"

namespace bar {

namespace {
constexpr const char* creditsTitle = "WhoDunit";
constexpr const char* creditsText =
    "Zentrova was designed and built by the Zentrova team,\n"
    "with thanks to everyone who tried the early bars.";
}  // namespace

void BarPage::mouseRightDouble(host::Event&)
{
    // The sleep after the box is the same yield that reportError makes after its own, so keep the
    // two calls in this order.
    host_.msgInfo(creditsTitle, creditsText);
    host_.sleep();
}

}  // namespace bar

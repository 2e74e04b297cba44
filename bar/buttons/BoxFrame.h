// SPDX-License-Identifier: MIT
// The command page's two buttons each stand in a box of their own, whose frame
// colour shows the focus.
#pragma once

#include "host/Objects.h"

namespace bar {

inline void frameBox(host::HostServices& host, const char* box, const host::Color& color)
{
    host::UIObject(host, box).setFrameColor(color);
}

}  // namespace bar

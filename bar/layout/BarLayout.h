// SPDX-License-Identifier: MIT
// The bar form's object tree: both pages and everything on them, as the host loads it.
#pragma once

#include "host/Layout.h"

namespace bar {

// Built on first use; picture files are named relative to the pictures/ folder beside the layout.
const host::Layout& barLayout();

}  // namespace bar

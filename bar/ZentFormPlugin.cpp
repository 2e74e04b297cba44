// SPDX-License-Identifier: MIT
// The plug-in around the bar: hands the host the form document.
#include "bar/Bar.h"

extern "C" __attribute__((visibility("default"))) host::FormDocument* zentCreateForm() { return new bar::ZentForm(); }

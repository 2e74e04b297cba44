// SPDX-License-Identifier: MIT
// The plug-in around the bar: hands the host the form document.
#include "bar/Bar.h"

ZENT_FORM_PLUGIN(bar::ZentForm)

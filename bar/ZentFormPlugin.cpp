// SPDX-License-Identifier: MIT
// The plug-in around the bar: hands the host the form document.
#include "bar/Bar.h"

const int zentInterfaceVersion = host::pluginInterfaceVersion;

host::FormDocument* zentCreateForm() { return new bar::ZentForm(); }

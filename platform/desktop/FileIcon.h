// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QString>
#include <map>

namespace desktop {

// An icon of one picture file per size (the key), each read only when that size is asked
// for; files that do not exist are left out.
QIcon iconFromFiles(std::map<int, QString> files);

}  // namespace desktop

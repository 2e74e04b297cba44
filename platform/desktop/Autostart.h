// SPDX-License-Identifier: MIT
// Starting with the session: the user's XDG autostart entry for zenthost,
// $XDG_CONFIG_HOME/autostart/zentrova.desktop (~/.config when unset or relative).
#pragma once

#include <QString>
#include <QStringList>

namespace desktop {

QString autostartPath();
bool autostartEnabled();
// Writes the entry, starting the program command[0] with the rest as its arguments, or
// removes it; false with a reason in `why`.
bool setAutostart(bool on, const QStringList& command, QString* why);

}  // namespace desktop

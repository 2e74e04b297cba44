// SPDX-License-Identifier: MIT
// Starting with the session: the user's XDG autostart entry for zenthost,
// $XDG_CONFIG_HOME/autostart/zentrova.desktop (~/.config when unset or relative).
#pragma once

#include <QString>

namespace desktop {

QString autostartPath();
bool autostartEnabled();
// Writes the entry, starting `program`, or removes it; false with a reason in `why`.
bool setAutostart(bool on, const QString& program, QString* why);

}  // namespace desktop

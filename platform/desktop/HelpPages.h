// SPDX-License-Identifier: MIT
// The pages of the host window's Help menu: what a new user needs to program the bar,
// reach it by keyboard and find their settings.
#pragma once

#include <QString>

namespace desktop {

QString gettingStartedPage();
// `shortcut` is the key grabbed for the bar, empty when there is none.
QString keyboardPage(const QString& shortcut);
QString settingsPage(const QString& privDir, const QString& autostartEntry);
QString aboutPage();

}  // namespace desktop

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the build needs (Debian packages) and builds into build/.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake make pkg-config libgtest-dev nlohmann-json3-dev libpng-dev qt6-base-dev
          xvfb xauth x11-utils xdotool fonts-liberation fonts-dejavu-core libbenchmark-dev libx11-dev libxtst-dev
          openbox xfwm4 dbus-daemon x11-xkb-utils x11-xserver-utils at-spi2-core python3-pyatspi
          dpkg-dev file lintian desktop-file-utils appstream man-db cnee xdg-utils
          libxi-dev libxkbcommon-dev

          libwayland-dev wayland-protocols
          sway foot grim xwayland wayvnc dbus python3-dbus python3-gi)
scripts/install-packages.sh "${packages[@]}"

cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)"

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the build needs (Debian packages) and builds into build/.
#   scripts/setup.sh          # the product: the programs and plug-ins, and what runs the bar
#   scripts/setup.sh --tests  # with the tests and benchmarks and everything they use
set -euo pipefail
cd "$(dirname "$0")/.."

# What the bar is built from, and what opens it without a display (an X server of its
# own, xauth for xvfb-run, xdpyinfo to see whether there is a display, a font), and Qt's
# Wayland plug-in, on which it opens in a Wayland session without XWayland.
packages=(g++ cmake make pkg-config nlohmann-json3-dev libpng-dev qt6-base-dev libx11-dev libxtst-dev libxi-dev
          libxkbcommon-dev libwayland-dev
          xvfb xauth x11-utils fonts-dejavu-core qt6-wayland)
testing=OFF
if [ "${1:-}" = "--tests" ]; then
  testing=ON
  packages+=(libgtest-dev libbenchmark-dev
             xdotool fonts-liberation openbox xfwm4 dbus-daemon x11-xkb-utils x11-xserver-utils at-spi2-core
             python3-pyatspi dpkg-dev file lintian desktop-file-utils appstream man-db cnee xdg-utils
             wayland-protocols sway foot grim xwayland wayvnc dbus python3-dbus python3-gi)
elif [ -f build/CMakeCache.txt ]; then
  # A tree set up for the tests stays so.
  testing=$(sed -n 's/^BUILD_TESTING:BOOL=//p' build/CMakeCache.txt)
  testing=${testing:-ON}
fi
scripts/install-packages.sh "${packages[@]}"

cmake --preset default -DBUILD_TESTING="$testing" >/dev/null
cmake --build --preset default -j"$(nproc)"

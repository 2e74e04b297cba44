#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The main job: builds Zentrova and opens the desktop host with the bar on the user's
# display. Without a display it starts its own X server, opens the bar there, saves a
# screenshot as a PNG file and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec build/bin/zenthost "$@"
fi

shot="${ZENT_SCREENSHOT:-$PWD/build/zentrova-screenshot.png}"
priv=$(mktemp -d)
trap 'rm -rf "$priv"' EXIT
# The examples' settings, so that the screenshot shows a programmed bar.
cp -r examples/configured/. "$priv/"
xvfb-run -a -s "-screen 0 1024x768x24" build/bin/zenthost --priv "$priv" --screenshot "$shot"

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every test: builds, then runs the whole suite. Without a display the suite runs on an
# X server of its own, so that the desktop host's scenarios play on a real X display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" ctest --preset default -j"$(nproc)"
fi
ctest --preset default -j"$(nproc)"

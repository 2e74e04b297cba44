#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# clang-tidy (.clang-tidy) over the sources of compile_commands.json; fails on any finding.
#   scripts/tidy.sh [BUILD_DIR] [FILE...]   # default build/, every compiled file of the tree
# A build folder without compile_commands.json is configured with the default preset and
# built first (the files include moc's output); Qt's generated sources are left out.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift $(($# > 0 ? 1 : 0))
scripts/install-packages.sh clang-tidy jq >/dev/null
if [ ! -f "$build/compile_commands.json" ]; then
  cmake --preset default -B "$build" >/dev/null
  cmake --build "$build" -j"$(nproc)"
fi
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  mapfile -t files < <(jq -r '.[].file' "$build/compile_commands.json" | grep -v -e '_autogen/' -e "^$PWD/$build/" |
    sort -u)
fi
if ! printf '%s\0' "${files[@]}" | xargs -0 -r -n 4 -P "$(nproc)" clang-tidy -p "$build" --quiet --warnings-as-errors='*' \
  2> >(grep -v ' warnings\? generated\.$' >&2); then
  echo "tidy.sh: clang-tidy found the problems above" >&2
  exit 1
fi
echo "tidy.sh: ${#files[@]} files clean"

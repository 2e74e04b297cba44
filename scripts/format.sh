#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Formats the tree's C++ files with .clang-format, in place.
#   scripts/format.sh [FILE...]          # rewrite the files (all of the tree's by default)
#   scripts/format.sh --check [FILE...]  # change nothing; list what would change and fail
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh clang-format git >/dev/null
mode=(-i)
if [ "${1:-}" = "--check" ]; then
    mode=(--dry-run --Werror)
    shift
fi
if [ $# -gt 0 ]; then
    clang-format --style=file "${mode[@]}" "$@"
else
    git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r clang-format --style=file "${mode[@]}"
fi

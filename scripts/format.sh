#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Formats the tree's C++ files with .clang-format, in place.
#   scripts/format.sh            # rewrite the files
#   scripts/format.sh --check    # change nothing; list what would change and fail
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh clang-format >/dev/null
mode=(-i)
[ "${1:-}" = "--check" ] && mode=(--dry-run --Werror)
git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r clang-format --style=file "${mode[@]}"

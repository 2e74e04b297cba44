#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Puts an SPDX licence line at the top of every source file that has none (after a
# #! line); running it again changes nothing.
#   scripts/add-spdx.sh [--check]    # --check lists the files without one and fails
set -euo pipefail
cd "$(dirname "$0")/.."
licence="SPDX-License-Identifier: MIT"
check=0
[ "${1:-}" = "--check" ] && check=1
missing=0
while IFS= read -r -d '' file; do
  head -5 "$file" | grep -q "SPDX-License-Identifier:" && continue
  case $file in
    *.cpp|*.h) line="// $licence" ;;
    *.py|*.sh|*.cmake|*CMakeLists.txt|.ci/run) line="# $licence" ;;
    *) continue ;;
  esac
  missing=$((missing + 1))
  if ((check)); then
    echo "$file"
    continue
  fi
  if head -1 "$file" | grep -q '^#!'; then
    { head -1 "$file"; echo "$line"; tail -n +2 "$file"; } >"$file.spdx"
  else
    { echo "$line"; cat "$file"; } >"$file.spdx"
  fi
  chmod --reference="$file" "$file.spdx"
  mv "$file.spdx" "$file"
done < <(git ls-files -z -- '*.cpp' '*.h' '*.py' '*.sh' '*.cmake' 'CMakeLists.txt' '*/CMakeLists.txt' '.ci/run')
if ((check && missing)); then
  echo "add-spdx: $missing files without an SPDX line" >&2
  exit 1
fi

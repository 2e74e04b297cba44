#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the example scenarios on the scripted host, each in a fresh private directory
# seeded with the example's files, and shows their transcripts.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

for scenario in examples/*.zs; do
  name=$(basename "$scenario" .zs)
  priv=$(mktemp -d)
  if [ -d "examples/$name" ]; then
    cp -r "examples/$name/." "$priv/"
  fi
  echo "== $name: $(sed -n 's/^# //p;q' "$scenario")"
  status=0
  build/bin/zentsim --priv "$priv" "$scenario" || status=$?
  rm -rf "$priv"
  if [ "$status" -ne 0 ]; then
    echo "zentsim ended with status $status on $scenario" >&2
    exit "$status"
  fi
done

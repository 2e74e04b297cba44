#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang, libFuzzer and the address and undefined-behaviour
# sanitizers, then runs every target for SECONDS (default 20), side by side.
#   scripts/fuzz.sh [SECONDS]
# Inputs found along the way are kept in build-fuzz/corpus/<target> and used again by
# the next run; the seeds in fuzz/corpus/<target> are never written. A finding stops
# its target, keeps its input in build-fuzz/findings/ and fails the script.
# ZENT_FUZZ_BUILD names another build folder. The project's other packages come from
# scripts/setup.sh --tests; this script adds clang and libFuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
build=${ZENT_FUZZ_BUILD:-build-fuzz}

scripts/install-packages.sh clang libclang-rt-dev

cmake --preset fuzz -B "$build" >/dev/null
# The whole tree, as `cmake --build --preset fuzz` builds it: the programs too, so that
# a file only they compile (the generated Wayland code, in C) is built with the same flags.
cmake --build "$build" -j"$(nproc)"
# One target for each seed folder.
targets=()
for dir in fuzz/corpus/*/; do
  targets+=("$(basename "$dir")")
done

mkdir -p "$build/findings" "$build/logs"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  "$build/bin/fuzz_$t" "$build/corpus/$t" "fuzz/corpus/$t" "${dict[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$t-" >"$build/logs/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -aoE 'stat::number_of_executed_units: *[0-9]+' "$build/logs/$t.log" | grep -oE '[0-9]+$' || true)
    cov=$(grep -aoE 'cov: [0-9]+' "$build/logs/$t.log" | tail -1 || true)
    echo "fuzz_$t: no finding in ${seconds}s, ${runs:-?} runs, ${cov:-cov: ?}"
  else
    failed=1
    echo "fuzz_$t: FINDING (log: $build/logs/$t.log)"
    tail -n 60 "$build/logs/$t.log"
  fi
done
exit "$failed"

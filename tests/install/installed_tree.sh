#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The programs installed into a prefix of their own run from there: they find their
# plug-ins and pictures relative to themselves, with nothing of the build or source
# tree compiled in.
# Usage: installed_tree.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAILED: $*"; exit 1; }
cmake --install "$build" --prefix "$work/prefix" --strip >"$work/install.log"
cp -r "$source/examples" "$work/examples"

# The key guardian is the host's helper, not a command: beside the plug-ins, off PATH.
[ -x "$work/prefix/lib/zentrova/zentkeyguard" ] || fail "no lib/zentrova/zentkeyguard"
[ ! -e "$work/prefix/bin/zentkeyguard" ] || fail "zentkeyguard is installed in bin/"
echo "ok: zentkeyguard is in lib/zentrova, not in bin"

# Stripped, the installed files name neither tree. The sanitizers keep the source
# files' paths for their reports, so a sanitized build is not a product to check here.
if grep -q -- "-fsanitize" "$build/CMakeCache.txt"; then
  echo "ok: a sanitized build names its sources for its reports; the tree names are not checked"
else
  for tree in "$(realpath "$build")" "$(realpath "$source")"; do
    if grep -rlaF "$tree" "$work/prefix"; then
      fail "installed files name $tree"
    fi
  done
  echo "ok: the installed files name neither the build nor the source tree"
fi

# The scripted host from the prefix gives the build's transcript.
for scenario in "$work"/examples/*.zs; do
  name=$(basename "$scenario" .zs)
  for tree in build prefix; do
    priv="$work/priv-$tree-$name"
    mkdir "$priv"
    [ -d "$work/examples/$name" ] && cp -r "$work/examples/$name/." "$priv/"
    program="$build/bin/zentsim"
    [ "$tree" = prefix ] && program="$work/prefix/bin/zentsim"
    "$program" --priv "$priv" "$scenario" | sed "s|$priv|PRIV|g" >"$work/$tree-$name.out" ||
      fail "$tree zentsim on $name"
  done
  cmp -s "$work/build-$name.out" "$work/prefix-$name.out" || fail "the installed zentsim differs on $name"
  echo "ok: installed zentsim plays $name"
done

# The desktop host from the prefix opens the bar with its pictures.
if ! command -v xvfb-run >/dev/null; then
  echo "SKIPPED: xvfb-run is not installed"
  exit 0
fi
priv="$work/priv-shot"
mkdir "$priv"
cp -r "$work/examples/configured/." "$priv/"
export XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data"
mkdir -m 700 "$XDG_RUNTIME_DIR"
xvfb-run -a -s "-screen 0 1024x768x24" "$work/prefix/bin/zenthost" --priv "$priv" --screenshot "$work/shot.png" \
  >"$work/host.log" 2>&1 || { cat "$work/host.log"; fail "the installed zenthost did not take its screenshot"; }
if grep -i "cannot\|could not" "$work/host.log"; then
  fail "the installed zenthost reported a problem"
fi
[ -s "$work/shot.png" ] || fail "no screenshot"
echo "ok: installed zenthost opens the bar"

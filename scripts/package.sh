#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from this tree alone (the package preset: no tests, a build tree
# of its own), checks it with lintian and the desktop's own validators, then unpacks it into a
# temporary root and opens the unpacked bar under Xvfb, with the build tree gone.
#   scripts/package.sh [BUILD_DIR]    # default build-package/; the .deb is left there
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-$root/build-package}
scripts/install-packages.sh g++ cmake make pkg-config nlohmann-json3-dev libpng-dev qt6-base-dev \
  libx11-dev libxtst-dev libxi-dev libxkbcommon-dev dpkg-dev file lintian desktop-file-utils appstream man-db xvfb xauth

fail() { echo "package: FAILED: $*" >&2; exit 1; }
rm -rf "$build" "$build.away"
log=$(mktemp)
{ cmake --preset package -B "$build" &&
  cmake --build "$build" -j"$(nproc)" && (cd "$build" && cpack -G DEB); } >"$log" 2>&1 ||
  { tail -40 "$log"; rm -f "$log"; fail "the build"; }
rm -f "$log"
deb=$(ls "$build"/zentrova_*.deb)
echo "package: built $deb"

# lintian: no error (its warnings are listed in the README).
lintian --fail-on error "$deb" 2>&1 | grep -v "running with root privileges" || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports an error"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
usr=$work/root/usr
desktop-file-validate "$usr/share/applications/zentrova.desktop" || fail "the desktop file"
appstreamcli validate --no-net "$usr"/share/metainfo/*.metainfo.xml || fail "the metainfo"
for page in "$usr"/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
  lexgrog "$page" >/dev/null || fail "$(basename "$page") has no NAME line whatis can read"
done
echo "package: desktop file, metainfo and manual pages pass their checks"

# The unpacked programs on their own: no path of this tree in them, the build tree away.
if grep -rlaF "$root" "$work/root"; then
  fail "the package names $root"
fi
mv "$build" "$build.away"
trap 'mv "$build.away" "$build" 2>/dev/null; rm -rf "$work"' EXIT
priv=$work/priv
mkdir "$priv"
cp -r examples/configured/. "$priv/"
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data
mkdir -m 700 "$XDG_RUNTIME_DIR"
status=0
(cd "$work" && xvfb-run -a -s "-screen 0 1024x768x24" "$usr/bin/zenthost" --priv "$priv" \
  --screenshot "$work/bar.png") >"$work/host.log" 2>&1 || status=$?
grep -i "cannot\|could not" "$work/host.log" && fail "the unpacked zenthost reported a problem"
[ "$status" -eq 0 ] || { cat "$work/host.log"; fail "the unpacked zenthost exited with $status"; }
[ -s "$work/bar.png" ] || fail "the unpacked zenthost wrote no screenshot"
cp "$work/bar.png" "$build.away/unpacked-bar.png"
"$usr/bin/zentsim" --priv "$priv" examples/configured.zs >/dev/null || fail "the unpacked zentsim"
echo "package: the unpacked zenthost opened the bar ($build/unpacked-bar.png) and zentsim ran"

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from this tree alone (the package preset: no tests, a build tree
# of its own) with Debian's hardening flags and reproducible timestamps, checks it with
# lintian (every tag it shows must be one the README explains) and the desktop's own
# validators, then unpacks it into a temporary root and opens the unpacked bar under Xvfb,
# with the build tree gone.
#   scripts/package.sh [BUILD_DIR]    # default build-package/; the .deb is left there
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-$root/build-package}
scripts/install-packages.sh g++ cmake make pkg-config nlohmann-json3-dev libpng-dev qt6-base-dev \
  libx11-dev libxtst-dev libxi-dev libxkbcommon-dev libwayland-dev dpkg-dev file lintian desktop-file-utils appstream \
  man-db xvfb xauth git

# Debian's flags: the stack protector, _FORTIFY_SOURCE, read-only relocations bound at
# start (-z relro -z now); the compiler sees CPPFLAGS with the rest, as CMake reads no
# CPPFLAGS. The archive's timestamps are the commit's, so that two builds of one
# commit are the same file.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS CFLAGS LDFLAGS
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
    SOURCE_DATE_EPOCH=$(date -d "$(sed -n 's/^set(ZENT_RELEASE_DATE_RFC "\(.*\)")$/\1/p' packaging/Packaging.cmake)" +%s)
  export SOURCE_DATE_EPOCH
fi

fail() { echo "package: FAILED: $*" >&2; exit 1; }
rm -rf "$build" "$build.away"
log=$(mktemp)
{ cmake --preset package -B "$build" &&
  cmake --build "$build" -j"$(nproc)" && (cd "$build" && cpack -G DEB); } >"$log" 2>&1 ||
  { tail -40 "$log"; rm -f "$log"; fail "the build"; }
rm -f "$log"
deb=$(ls "$build"/zentrova_*.deb)
echo "package: built $deb"

# lintian, with its informational and pedantic tags: nothing at all but the tags the
# README names one by one, each with why it is left.
tags=$(lintian -I -E --pedantic --tag-display-limit 0 "$deb" 2>&1 | grep -v "running with root privileges" || true)
[ -z "$tags" ] || echo "$tags"
while read -r _ _ tag _; do
  [ -n "$tag" ] || continue
  grep -qF -- "\`$tag\`" README.md || fail "lintian's tag $tag is not one the README explains"
done <<<"$tags"
lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || fail "lintian reports an error or a warning"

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

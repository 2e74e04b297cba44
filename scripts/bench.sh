#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The performance figures, each against its baseline, taken side by side in one run
# and printed as one table. Builds a Release tree in build-bench/, runs its own X
# server (Xvfb on display :74 unless ZENT_BENCH_DISPLAY says otherwise) and exits 0
# whatever the figures are; a figure that cannot be taken says so in its row.
#
#   scripts/bench.sh              # every figure, RUNS=9 of each
#   RUNS=21 scripts/bench.sh
#   scripts/bench.sh startup save # some of: startup screenshot pictures maclists save fuzz keys wayland bigmaclist maclistsave
set -o pipefail
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
root=$PWD
build=${ZENT_BENCH_BUILD:-$root/build-bench}
display=${ZENT_BENCH_DISPLAY:-:74}
jobs=${ZENT_BENCH_JOBS:-$(nproc)}
runs=${RUNS:-9}
((runs >= 7)) || runs=7

# tools: Debian's packages, installed when missing
scripts/install-packages.sh time jq xvfb x11-utils xdotool libbenchmark-dev >&2 ||
  echo "bench: could not install every tool" >&2

# build
echo "bench: building in $build" >&2
mkdir -p "$build"
log=$build/bench-build.log
# A machine without the project's own packages gets them from the install step first.
cmake --preset bench -B "$build" >"$log" 2>&1 ||
  { scripts/setup.sh >>"$log" 2>&1 && cmake --preset bench -B "$build" >>"$log" 2>&1; } &&
  cmake --build "$build" -j"$jobs" --target zenthost zentform zentlist zent_bench minimal_bar key_logger zent_wltype \
    >>"$log" 2>&1 || { echo "bench: the build failed, see $log" >&2; exit 0; }
# The sender of the key figures exists once the desktop host delivers keys.
cmake --build "$build" -j"$jobs" --target send_keys >>"$log" 2>&1 || rm -f "$build/bin/send_keys"
bin=$build/bin

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# the X server
export DISPLAY=$display
if ! xdpyinfo >/dev/null 2>&1; then
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi
have_x=1
xdpyinfo >/dev/null 2>&1 || { have_x=0; echo "bench: no X server on $display" >&2; }
export XDG_RUNTIME_DIR=$work/xdg
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

# a well-used bar's files: every button programmed, and a macro list
priv=$work/priv
mkdir -p "$priv"
codes=(M E S P)
for i in $(seq 16); do
  c=${codes[$(((i - 1) % 4))]}
  case $c in
    M) cmd="%FO^{DELETE}Report$i~" ;;
    E) cmd="xterm -title t$i" ;;
    S) cmd="editor file$i.txt]%FO~" ;;
    P) cmd="Script$i" ;;
  esac
  printf 'ZENTRKEY%d|%s|%s||Button %d: what it does, in a line|\n' "$i" "$c" "$cmd" "$i"
done >"$priv/Zentrova.ini"
printf 'RECORDER|Recorder.exe|%%FO^{DELETE}PDOXWIN.REC~' >>"$priv/Zentrova.ini"
for i in $(seq 200); do
  echo "Ctrl+F$((i % 12 + 1)) = Macro number $i: fills in the monthly report"
done >"$priv/Mcrolist.txt"

rows=()
row() { rows+=("$(printf '%s\t' "$@")"); }
median() {
  sort -g | awk '{a[NR] = $1} END {if (NR == 0) exit 1; print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a + 0 == 0 || b + 0 == 0) print "n/a"; else printf "%.2f", a / b}'; }
verdict() {
  [ "$1" = n/a ] && return
  awk -v r="$1" -v op="$2" -v t="$3" 'BEGIN {print ((op == "<=" ? r <= t : r >= t) ? "holds" : "does not hold")}'
}

# Wall time of one run in ms, the program's output dropped.
wall_ms() {
  local t0=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  local t1=$EPOCHREALTIME
  awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f\n", (b - a) * 1000}'
}
peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
ms() { printf '%.1f ms' "$1"; }
kib_mib() { awk -v k="$1" 'BEGIN {printf "%.1f MiB", k / 1024}'; }

# Start to the bar's first paint and peak memory, against bench/minimal_bar (20 push
# buttons in a frameless 1024 x 30 window, quitting on the loop turn after its first
# paint). Runs of the two alternate, after 3 warm-ups of each.
startup() {
  local bar=("$bin/zenthost" --priv "$priv" --exit-after-paint) base=("$bin/minimal_bar")
  if ((!have_x)); then
    row "start to first paint, Xvfb" "not measured: no X server" "" "" "<= 1.10 x" ""
  elif ! "${bar[@]}" >/dev/null 2>&1; then
    row "start to first paint, Xvfb" "not measured: zenthost did not open the bar" "" "" "<= 1.10 x" ""
    return
  fi
  local platform label goal
  for platform in xcb offscreen; do
    [ $platform = xcb ] && { ((have_x)) || continue; label=Xvfb goal=1.10; }
    [ $platform = offscreen ] && label=offscreen goal=1.15
    local t0=() t1=() m0=() m1=() a b r
    for _ in 1 2 3; do
      QT_QPA_PLATFORM=$platform "${bar[@]}" >/dev/null 2>&1
      QT_QPA_PLATFORM=$platform "${base[@]}" >/dev/null 2>&1
    done
    for _ in $(seq "$runs"); do
      t0+=("$(QT_QPA_PLATFORM=$platform wall_ms "${bar[@]}")")
      t1+=("$(QT_QPA_PLATFORM=$platform wall_ms "${base[@]}")")
    done
    a=$(printf '%s\n' "${t0[@]}" | median)
    b=$(printf '%s\n' "${t1[@]}" | median)
    r=$(ratio "$a" "$b")
    row "start to first paint, $label (median of $runs)" "$(ms "$a")" "$(ms "$b")" "$r x" "<= $goal x" \
      "$(verdict "$r" "<=" "$goal")"
    [ $platform = xcb ] || continue
    for _ in $(seq "$runs"); do
      m0+=("$(peak_kib "${bar[@]}")")
      m1+=("$(peak_kib "${base[@]}")")
    done
    a=$(printf '%s\n' "${m0[@]}" | median)
    b=$(printf '%s\n' "${m1[@]}" | median)
    r=$(ratio "$a" "$b")
    row "peak RSS at first paint, Xvfb (median of $runs)" "$(kib_mib "$a")" "$(kib_mib "$b")" "$r x" "<= 1.10 x" \
      "$(verdict "$r" "<=" 1.10)"
  done
}

# zenthost --screenshot from start to exit, over the same start to its first paint.
screenshot() {
  if ((!have_x)); then
    row "--screenshot, start to exit" "not measured: no X server" "" "" "<= + 250 ms" ""
    return
  fi
  local shot=$work/shot.png t0=() t1=() a b d
  for _ in $(seq "$runs"); do
    t0+=("$(wall_ms "$bin/zenthost" --priv "$priv" --screenshot "$shot")")
    t1+=("$(wall_ms "$bin/zenthost" --priv "$priv" --exit-after-paint)")
  done
  if [ ! -s "$shot" ]; then
    row "--screenshot, start to exit" "not measured: no screenshot was written" "" "" "<= + 250 ms" ""
    return
  fi
  a=$(printf '%s\n' "${t0[@]}" | median)
  b=$(printf '%s\n' "${t1[@]}" | median)
  d=$(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.0f", a - b}')
  row "--screenshot, start to exit (median of $runs)" "$(ms "$a")" "$(ms "$b") (to first paint)" "+ $d ms" \
    "<= + 250 ms" "$( ((d <= 250)) && echo holds || echo "does not hold")"
}

# Rows whose benchmarks are still to come say so; each becomes a function of its own.
pending() {
  row "$1" "not measured yet: no benchmark" "" "" "$2" ""
}
fuzz() {
  pending "fuzz targets, settings / macro list" ">= 2,000 exec/s each"
}

# keys into a real X client
# Letters, digits, symbols, upper case and characters that the US layout lacks.
keys_text() {
  local base='The quick brown fox jumps over the lazy dog 0123456789 !@#$%^&*()_+-=[]{};:,.<>/?|~ '
  base+='QWERTY Zentrova 42 é ü ß ñ ç ø å € λ ж '
  local s=""
  while ((${#s} < 500)); do s+=$base; done
  printf '%s' "${s:0:500}"
}

# One run: the logger takes the focus, the sender types, the logger's text is compared.
# Prints "KEYS_PER_SECOND EXACT", the rate as the logger read the keys.
type_once() {
  local text=$1 out=$work/typed.txt log=$work/logger.out
  shift
  rm -f "$out" "$log"
  "$bin/key_logger" "$out" 10 >"$log" 2>/dev/null &
  local logger=$!
  for _ in $(seq 50); do grep -q ready "$log" 2>/dev/null && break; sleep 0.1; done
  if ! grep -q ready "$log" 2>/dev/null; then
    kill "$logger" 2>/dev/null
    wait "$logger" 2>/dev/null
    echo "0 0"
    return
  fi
  "$@" >/dev/null 2>&1
  sleep 0.3
  kill "$logger" 2>/dev/null
  wait "$logger" 2>/dev/null
  local exact=0 us
  [ "$(cat "$out")" = "$text" ] && exact=1
  us=$(awk '$1 == "keys" {print $4}' "$log")
  awk -v n="${#text}" -v us="${us:-0}" -v e="$exact" 'BEGIN {printf "%.0f %d\n", (us > 0 ? n / (us / 1e6) : 0), e}'
}

keys() {
  local text n
  text=$(keys_text)
  n=${#text}
  if ((!have_x)); then
    row "sendKeys, keys per second" "not measured: no X server" "" "" ">= 1.0 x, exact 10/10" ""
    return
  fi
  if [ ! -x "$bin/send_keys" ]; then
    row "sendKeys, $n characters" "not measured: keys delivery not built yet" "" "" ">= 1.0 x, exact 10/10" ""
    return
  fi
  # The same text in the key notation: its special characters in braces.
  local escaped
  escaped=$(printf '%s' "$text" | sed -e 's/[][+^%~(){}]/{&}/g')
  local bs=() be=0 xs=() xe=0 k e
  for _ in $(seq 10); do
    read -r k e < <(type_once "$text" "$bin/send_keys" "$escaped")
    bs+=("$k")
    be=$((be + e))
    read -r k e < <(type_once "$text" xdotool type --delay 0 -- "$text")
    xs+=("$k")
    xe=$((xe + e))
  done
  local bk xk r holds="does not hold"
  bk=$(printf '%s\n' "${bs[@]}" | median)
  xk=$(printf '%s\n' "${xs[@]}" | median)
  r=$(ratio "$bk" "$xk")
  if [ "$(verdict "$r" ">=" 1.0)" = holds ] && ((be == 10)); then holds=holds; fi
  row "sendKeys, $n characters (median of 10)" "$(printf '%.0f' "$bk") keys/s, exact $be/10" \
    "$(printf '%.0f' "$xk") keys/s, exact $xe/10" "$r x" ">= 1.0 x, exact 10/10" "$holds"
}

# The same text through the Wayland virtual keyboard into foot under a headless sway
# (tests/wayland/rig.sh): the rate as the sender timed it, from its first key to the
# compositor's answer after the last; exact when foot's `cat` wrote the whole text.
wayland_keys() {
  local text n rig
  rig=$(mktemp -d /tmp/zent-bench-wayland.XXXXXX)  # reachable by the session's user
  text=$(keys_text)
  n=${#text}
  if ! tests/wayland/rig.sh start "$rig" 2>"$work/rig.err"; then
    row "sendKeys on Wayland, $n characters" "not measured: $(cat "$work/rig.err")" "" "" ">= 10000 keys/s, exact 10/10" ""
    return
  fi
  mkdir -p "$rig/bin" && cp "$bin/zent_wltype" "$rig/bin/" && chmod -R a+rX "$rig/bin"
  local rates=() exact=0
  for i in $(seq 10); do
    local out=$rig/files/typed$i
    tests/wayland/rig.sh run "$rig" swaymsg exec "foot sh -c 'stty raw -echo; echo > $out.ready; exec cat > $out'" >/dev/null
    for _ in $(seq 100); do [ -f "$out.ready" ] && break; sleep 0.05; done
    sleep 0.3
    local us
    us=$(tests/wayland/rig.sh run "$rig" "$rig/bin/zent_wltype" "$(printf '%s' "$text" | sed -e 's/[][+^%~(){}]/{&}/g')" |
      awk '$1 == "keys" {print $4}')
    for _ in $(seq 100); do [ "$(wc -c <"$out")" -ge "$(printf '%s' "$text" | wc -c)" ] && break; sleep 0.02; done
    [ "$(cat "$out")" = "$text" ] && exact=$((exact + 1))
    rates+=("$(awk -v n="$n" -v us="${us:-0}" 'BEGIN {printf "%.0f", (us > 0 ? n / (us / 1e6) : 0)}')")
    tests/wayland/rig.sh run "$rig" swaymsg '[app_id=foot] kill' >/dev/null
  done
  tests/wayland/rig.sh stop "$rig"
  rm -rf "$rig"
  local k holds="does not hold"
  k=$(printf '%s\n' "${rates[@]}" | median)
  awk -v k="$k" 'BEGIN {exit !(k >= 10000)}' && ((exact == 10)) && holds=holds
  row "sendKeys on Wayland, $n characters (median of 10)" "$k keys/s, exact $exact/10" "" "" \
    ">= 10000 keys/s, exact 10/10" "$holds"
}

# in-process figures through Google Benchmark
gbench() {
  "$bin/zent_bench" --benchmark_filter="$1" --benchmark_repetitions="$2" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_format=json --benchmark_out_format=json \
    --benchmark_out="$3" >/dev/null 2>"$work/gbench.log"
}
# Median real time of one benchmark, in ms.
gmedian() {
  jq -r --arg n "$2" '.benchmarks[] | select(.run_name == $n and .aggregate_name == "median")
    | .real_time * ({"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}[.time_unit])' "$1" | head -1
}

save() {
  local f=$work/save.json
  if ! gbench '^BM_(SaveSettings|RawAtomicWrite)/' "$runs" "$f"; then
    row "one save" "not measured: $(tail -1 "$work/gbench.log")" "" "" "<= 1.5 x" ""
    return
  fi
  local b r0 r1
  b=$(gmedian "$f" BM_SaveSettings/real_time)
  r0=$(gmedian "$f" BM_RawAtomicWrite/syncdir:0/real_time)
  r1=$(gmedian "$f" BM_RawAtomicWrite/syncdir:1/real_time)
  local r
  r=$(ratio "$b" "$r0")
  row "one save of the settings (median of $runs)" "$(printf '%.2f ms' "$b")" \
    "$(printf '%.2f ms' "$r0") (write, fsync, rename)" "$r x" "<= 1.5 x" "$(verdict "$r" "<=" 1.5)"
  r=$(ratio "$b" "$r1")
  row "  the same, baseline also syncing the folder" "$(printf '%.2f ms' "$b")" \
    "$(printf '%.2f ms' "$r1") (+ fsync of the folder)" "$r x" "<= 1.5 x" "$(verdict "$r" "<=" 1.5)"
}

maclists() {
  local f=$work/maclist.json
  if ! gbench '^BM_(GetMacList|SaveMacList|FillMacList)/items:(10000|100000)' "$runs" "$f"; then
    row "macro list of 100,000 items" "not measured: $(tail -1 "$work/gbench.log")" "" "" "<= 50 ms, 10x <= 12x" ""
    return
  fi
  local what name suffix t1 t0 r ok
  for what in "read:GetMacList:" "write:SaveMacList:/real_time" "build the view:FillMacList:"; do
    IFS=: read -r label name suffix <<<"$what"
    t1=$(gmedian "$f" "BM_$name/items:100000$suffix")
    t0=$(gmedian "$f" "BM_$name/items:10000$suffix")
    r=$(ratio "$t1" "$t0")
    ok=$(awk -v t="$t1" -v r="$r" 'BEGIN {print (t <= 50 && r <= 12) ? "holds" : "does not hold"}')
    row "macro list, $label: 100,000 items (10,000)" "$(printf '%.2f ms' "$t1")" "$(printf '%.2f ms' "$t0")" \
      "$r x for 10x" "<= 50 ms, <= 12 x" "$ok"
  done
}

# pictures: a bar whose buttons show large pictures, against the same bar with none
# (zentsim runs open and close; zenthost runs to its first paint)
pictures() {
  local pics=$work/pictures
  mkdir -p "$pics"
  cmake --build "$build" -j"$(nproc)" --target zentsim make_picture >>"$log" 2>&1 ||
    { row "pictures" "not measured: zentsim or make_picture did not build" "" "" "" ""; return; }
  local i
  for i in $(seq 16); do "$bin/make_picture" 4000 4000 photo "$i" "$pics/photo$i.png" || return; done
  "$bin/make_picture" 8000 8000 flat 1 "$pics/flat.png" && "$bin/make_picture" 24 24 photo 1 "$pics/small.png" ||
    return
  # a settings file whose buttons name the given pictures
  bar_with() {
    local dir=$1
    shift
    mkdir -p "$dir"
    for i in $(seq 16); do
      printf 'ZENTRKEY%d|M|Report%d~|%s|Button %d|\n' "$i" "$i" "${1:-}" "$i"
      [ $# -gt 1 ] && shift
    done >"$dir/Zentrova.ini"
    printf 'RECORDER|Recorder.exe|%%FO~' >>"$dir/Zentrova.ini"
  }
  bar_with "$work/p-none" ""
  local photos=()
  for i in $(seq 16); do photos+=("$pics/photo$i.png"); done
  bar_with "$work/p-photos" "${photos[@]}"
  bar_with "$work/p-flat" "$pics/flat.png"
  printf 'open\nclose\n' >"$work/open.zs"
  # peak RSS in KiB and wall seconds, median of the runs
  measure() {
    local out=$1
    shift
    for _ in $(seq "$runs"); do
      /usr/bin/time -v "$@" 2>&1 >/dev/null |
        awk -F': ' '/Maximum resident set size/ {m = $2} /Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = 0
          for (k = 1; k <= n; k++) s = s * 60 + t[k]} END {print m, s}'
    done >"$out"
  }
  mib() { awk '{print $1}' "$1" | median | awk '{printf "%.1f", $1 / 1024}'; }
  secs() { awk '{print $2}' "$1" | median; }
  local host label
  for host in zentsim zenthost; do
    run_bar() {
      if [ "$host" = zentsim ]; then "$bin/zentsim" --priv "$1" "$work/open.zs"; else
        "$bin/zenthost" --priv "$1" --exit-after-paint; fi
    }
    if [ "$host" = zenthost ] && ((!have_x)); then
      row "pictures, zenthost" "not measured: no X server" "" "" "" ""
      continue
    fi
    measure "$work/m-none" run_bar "$work/p-none"
    measure "$work/m-photos" run_bar "$work/p-photos"
    measure "$work/m-flat" run_bar "$work/p-flat"
    local base photos flat t
    base=$(mib "$work/m-none")
    photos=$(mib "$work/m-photos")
    flat=$(mib "$work/m-flat")
    t=$(secs "$work/m-flat")
    local grow
    grow=$(awk -v a="$photos" -v b="$base" 'BEGIN {printf "%.1f", a - b}')
    row "16 buttons, 16 pictures of 4000x4000, $host" "+$grow MiB ($photos MiB)" "$base MiB, no pictures" "" \
      "<= +120 MiB" "$(awk -v g="$grow" 'BEGIN {print g <= 120 ? "holds" : "does not hold"}')"
    row "16 buttons naming one $(($(stat -c %s "$pics/flat.png") / 1024)) KB 8000x8000 PNG, $host" \
      "$flat MiB, $t s" "$base MiB, $(secs "$work/m-none") s" "" "<= 450 MiB, <= 5 s" \
      "$(awk -v m="$flat" -v t="$t" 'BEGIN {print (m <= 450 && t <= 5) ? "holds" : "does not hold"}')"
  done
  # presses: the button repaints its picture each time; the same run without presses,
  # which reads the picture once, is taken off
  presses() {
    bar_with "$work/p-press" "$1"
    {
      echo open
      for _ in $(seq "$2"); do echo "click ZENTRKEY1"; done
      echo close
    } >"$work/press.zs"
    for _ in $(seq "$runs"); do
      /usr/bin/time -o "$work/cpu" -f '%U %S' "$bin/zenthost" --priv "$work/p-press" --scenario "$work/press.zs" \
        >/dev/null 2>&1
      awk '{print ($1 + $2) * 1000}' "$work/cpu"
    done | median
  }
  if ((have_x)); then
    local big small big0 small0 extra
    big=$(presses "$pics/photo1.png" 20)
    big0=$(presses "$pics/photo1.png" 0)
    small=$(presses "$pics/small.png" 20)
    small0=$(presses "$pics/small.png" 0)
    extra=$(awk -v a="$big" -v a0="$big0" -v b="$small" -v b0="$small0" 'BEGIN {printf "%.0f", (a - a0) - (b - b0)}')
    row "20 presses of a button with a 4000x4000 picture, zenthost CPU" "+$extra ms ($big ms, $big0 ms unpressed)" \
      "$small ms, $small0 ms unpressed, 24x24" "" "<= +300 ms" \
      "$(awk -v e="$extra" 'BEGIN {print e <= 300 ? "holds" : "does not hold"}')"
  fi
}

# A million-item macro list opened, viewed and closed: peak memory and time, on the
# scripted host and on the desktop host's real widgets.
bigmaclist() {
  local dir=$work/big scen=$work/big.zs n=1000000
  cmake --build "$build" -j"$(nproc)" --target zentsim >>"$log" 2>&1 ||
    { row "1,000,000-item macro list" "not measured: zentsim did not build" "" "" "" ""; return; }
  mkdir -p "$dir"
  cp "$priv/Zentrova.ini" "$dir/"
  awk -v n=$n 'BEGIN {for (i = 1; i <= n; i++) printf "Ctrl+Shift+F%d = Macro number %d: fills in the monthly report\n", i % 12 + 1, i}' \
    >"$dir/Mcrolist.txt"
  printf 'open\nrclick RECORDER\nclose\n' >"$scen"
  # "SECONDS KIB" of one run, or nothing when it failed.
  one() { /usr/bin/time -f '%e %M' "$@" 2>&1 >/dev/null | tail -1 | awk 'NF == 2 && $2 > 0'; }
  local host res t m k=3
  for host in zentsim zenthost; do
    local cmd=("$bin/$host" --priv "$dir")
    [ $host = zenthost ] && cmd+=(--scenario)
    if [ $host = zenthost ] && ((!have_x)); then
      row "1,000,000-item macro list, $host" "not measured: no X server" "" "" "" ""
      continue
    fi
    res=$(for _ in $(seq $k); do one "${cmd[@]}" "$scen"; done)
    if [ -z "$res" ]; then
      row "1,000,000-item macro list, $host" "not measured: the run failed" "" "" "" ""
      continue
    fi
    t=$(awk '{print $1}' <<<"$res" | median)
    m=$(awk '{print $2 / 1024}' <<<"$res" | median)
    if [ $host = zentsim ]; then
      row "1,000,000-item macro list, open + view + close, zentsim (median of $k)" "$(printf '%.0f MiB, %.2f s' "$m" "$t")" \
        "" "" "<= 200 MiB" "$(awk -v m="$m" 'BEGIN {print (m <= 200) ? "holds" : "does not hold"}')"
    else
      row "1,000,000-item macro list, open + view + close, zenthost (median of $k)" "$(printf '%.0f MiB, %.2f s' "$m" "$t")" \
        "" "" "<= 260 MiB, <= 2.5 s" "$(awk -v m="$m" -v t="$t" 'BEGIN {print (m <= 260 && t <= 2.5) ? "holds" : "does not hold"}')"
    fi
  done
}

# A save of a 100,000-item macro list against a plain write of the same bytes.
maclistsave() {
  local f=$work/maclistsave.json
  if ! gbench '^BM_(SaveMacList/items:100000|RawMacListWrite/)' "$runs" "$f"; then
    row "macro list save, 100,000 items" "not measured: $(tail -1 "$work/gbench.log")" "" "" "<= 1.2 x" ""
    return
  fi
  local b r0 r1 r
  b=$(gmedian "$f" BM_SaveMacList/items:100000/real_time)
  r0=$(gmedian "$f" BM_RawMacListWrite/items:100000/syncdir:0/real_time)
  r1=$(gmedian "$f" BM_RawMacListWrite/items:100000/syncdir:1/real_time)
  r=$(ratio "$b" "$r0")
  row "macro list save, 100,000 items (median of $runs)" "$(printf '%.2f ms' "$b")" \
    "$(printf '%.2f ms' "$r0") (write, fsync, rename)" "$r x" "<= 1.2 x" "$(verdict "$r" "<=" 1.2)"
  r=$(ratio "$b" "$r1")
  row "  the same, baseline also syncing the folder" "$(printf '%.2f ms' "$b")" \
    "$(printf '%.2f ms' "$r1") (+ fsync of the folder)" "$r x" "<= 1.2 x" "$(verdict "$r" "<=" 1.2)"
}

for part in ${*:-startup screenshot pictures maclists save bigmaclist maclistsave fuzz keys wayland}; do
  case $part in
    startup | screenshot | pictures | maclists | save | bigmaclist | maclistsave | fuzz | keys) echo "bench: $part" >&2; $part ;;
    wayland) echo "bench: $part" >&2; wayland_keys ;;
    *) echo "bench: no figure \"$part\"" >&2 ;;
  esac
done

{
  printf 'figure\tZentrova\tbaseline\tratio\ttarget\tresult\n'
  printf '%s\n' "${rows[@]}"
} | awk -F'\t' '
  { for (i = 1; i <= 6; i++) { c[NR, i] = $i; if (length($i) > w[i]) w[i] = length($i) } n = NR }
  END {
    for (r = 1; r <= n; r++) {
      line = "|"
      for (i = 1; i <= 6; i++) line = line sprintf(" %-" w[i] "s |", c[r, i])
      print line
      if (r > 1) continue
      line = "|"
      for (i = 1; i <= 6; i++) { d = ""; for (k = 0; k < w[i] + 2; k++) d = d "-"; line = line d "|" }
      print line
    }
  }'
exit 0

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The performance figures, each against its baseline, taken side by side in one run
# and printed as one table. Builds a Release tree in build-bench/ (and, for the fuzz
# figures, the fuzz tree scripts/fuzz.sh builds, in build-fuzz/), runs its own X
# server (Xvfb on display :74 unless ZENT_BENCH_DISPLAY says otherwise) and exits 0
# whatever the figures are; a figure that cannot be taken says so in its row.
#
#   scripts/bench.sh              # every figure, RUNS=9 of each
#   RUNS=21 scripts/bench.sh
#   FUZZ_SECONDS=30 scripts/bench.sh fuzz   # longer fuzz runs (15 s each by default)
#   scripts/bench.sh startup save # some of: startup coldstart running screenshot pictures refused photos maclists
#                                 # save fuzz keys wayland bigmaclist maclistsave coldsaves portal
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
  { scripts/setup.sh --tests >>"$log" 2>&1 && cmake --preset bench -B "$build" >>"$log" 2>&1; } &&
  cmake --build "$build" -j"$jobs" --target zenthost zentform zentlist zent_bench minimal_bar key_logger zent_wltype zent_portaltype \
    >>"$log" 2>&1 || { echo "bench: the build failed, see $log" >&2; exit 0; }
# The sender of the key figures exists once the desktop host delivers keys.
cmake --build "$build" -j"$jobs" --target send_keys >>"$log" 2>&1 || rm -f "$build/bin/send_keys"
cmake --build "$build" -j"$jobs" --target raw_keys >>"$log" 2>&1 || rm -f "$build/bin/raw_keys"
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
ms() { printf '%.1f ms' "$1"; }
kib_mib() { awk -v k="$1" 'BEGIN {printf "%.1f MiB", k / 1024}'; }

# Measures: each runs one program once, its output dropped, and prints the figures of
# that run; nothing, and a failure, when the program fails.
wall_ms() {
  local t0=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || return
  local t1=$EPOCHREALTIME
  awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f\n", (b - a) * 1000}'
}
# /usr/bin/time's figures of one run ("%M" peak KiB, "%e" wall seconds, "%U %S" CPU).
timed() {
  local format=$1
  shift
  /usr/bin/time -o "$work/time" -f "$format" "$@" >/dev/null 2>&1 || return
  tail -1 "$work/time"
}
peak_kib() { timed %M "$@"; }
peak_kib_secs() { timed '%M %e' "$@"; }
cpu_ms() { timed '%U %S' "$@" | awk '{printf "%.0f\n", ($1 + $2) * 1000}'; }

# Runs the commands held in the arrays NAME..., one run of each a round, $runs rounds,
# through MEASURE; each one's figures go to $work/fig.NAME, one run a line ("fail" for a
# run that failed).
run_named() {
  local -n command=$2
  "$1" "${command[@]}"
}
alternate() {
  local measure=$1 name
  shift
  for name in "$@"; do : >"$work/fig.$name"; done
  for _ in $(seq "$runs"); do
    for name in "$@"; do
      run_named "$measure" "$name" >>"$work/fig.$name" || echo fail >>"$work/fig.$name"
    done
  done
}
# The median of column COL (1 unless given) of NAME's figures; fails when a run failed.
fig_median() {
  local f=$work/fig.$1
  ! grep -q fail "$f" && awk -v c="${2:-1}" '{print $c}' "$f" | median
}

# One row of a figure taken side by side: the medians of the figures of BAR and BASE
# (arrays run by alternate), shown through FORMAT, and how they compare against LIMIT:
# "1.10x", at most 1.10 times the baseline, or "+250", at most 250 more (in the measure's
# unit). NOTE follows the baseline's figure.
compare_row() {
  local label=$1 format=$2 limit=$3 bar=$4 base=$5 note=${6:-} target a b
  case $limit in
    *x) target="<= ${limit%x} x" ;;
    +*) target="<= + $($format "${limit#+}")" ;;
  esac
  if ! a=$(fig_median "$bar") || ! b=$(fig_median "$base"); then
    row "$label" "not measured: a run of $bar or $base failed" "" "" "$target" ""
    return
  fi
  local compared result d
  case $limit in
    *x)
      compared="$(ratio "$a" "$b") x"
      result=$(verdict "${compared% x}" "<=" "${limit%x}")
      ;;
    +*)
      d=$(awk -v a="$a" -v b="$b" 'BEGIN {print a - b}')
      compared="$(awk -v d="$d" 'BEGIN {print d < 0 ? "-" : "+"}') $($format "${d#-}")"
      result=$(verdict "$d" "<=" "${limit#+}")
      ;;
  esac
  row "$label (median of $runs)" "$($format "$a")" "$($format "$b")${note:+ $note}" "$compared" "$target" "$result"
}

# Start to the bar's first paint and peak memory, against bench/minimal_bar (20 push
# buttons in a frameless 1024 x 30 window, quitting on the loop turn after its first
# paint). Runs of the two alternate, after 3 warm-ups of each.
startup() {
  local bar=("$bin/zenthost" --priv "$priv" --exit-after-paint) minimal=("$bin/minimal_bar")
  if ((!have_x)); then
    row "start to first paint, Xvfb" "not measured: no X server" "" "" "<= 1.10 x" ""
  elif ! "${bar[@]}" >/dev/null 2>&1; then
    row "start to first paint, Xvfb" "not measured: zenthost did not open the bar" "" "" "<= 1.10 x" ""
    return
  fi
  local platform label limit
  for platform in xcb offscreen; do
    [ $platform = xcb ] && { ((have_x)) || continue; label=Xvfb limit=1.10x; }
    [ $platform = offscreen ] && label=offscreen limit=1.15x
    export QT_QPA_PLATFORM=$platform
    for _ in 1 2 3; do
      "${bar[@]}" >/dev/null 2>&1
      "${minimal[@]}" >/dev/null 2>&1
    done
    alternate wall_ms bar minimal
    compare_row "start to first paint, $label" ms $limit bar minimal "(minimal bar)"
    if [ $platform = xcb ]; then
      alternate peak_kib bar minimal
      compare_row "peak RSS at first paint, Xvfb" kib_mib 1.10x bar minimal "(minimal bar)"
    fi
  done
  unset QT_QPA_PLATFORM
}

# Start to first paint as in startup, on two cores (taskset -c 0,1), with the page cache
# warm and, as root, dropped before each run of either (sync, then drop_caches), so
# that Qt, its plug-ins, the fonts and the bar's own files come from the disk; cold on
# every core as well.
coldstart() {
  local bar=("$bin/zenthost" --priv "$priv" --exit-after-paint) minimal=("$bin/minimal_bar")
  local two=(taskset -c 0,1) label="start to first paint, Xvfb, 2 cores"
  if ((!have_x)); then
    row "$label" "not measured: no X server" "" "" "<= 1.10 x" ""
    return
  fi
  if (($(nproc) < 2)) || ! command -v taskset >/dev/null; then
    row "$label" "not measured: fewer than 2 cores, or no taskset" "" "" "<= 1.10 x" ""
    return
  fi
  local bar2=("${two[@]}" "${bar[@]}") minimal2=("${two[@]}" "${minimal[@]}")
  for _ in 1 2 3; do
    "${bar2[@]}" >/dev/null 2>&1
    "${minimal2[@]}" >/dev/null 2>&1
  done
  alternate wall_ms bar2 minimal2
  compare_row "$label" ms 1.10x bar2 minimal2 "(minimal bar)"
  if ((EUID != 0)) || ! sync_drop; then
    row "start to first paint, Xvfb, cold files" "not measured: dropping the page cache needs root" "" "" "<= 1.10 x" ""
    return
  fi
  alternate cold_wall_ms bar2 minimal2
  compare_row "start to first paint, Xvfb, 2 cores, cold files" ms 1.10x bar2 minimal2 "(minimal bar)"
  alternate cold_wall_ms bar minimal
  compare_row "start to first paint, Xvfb, $(nproc) cores, cold files" ms 1.10x bar minimal "(minimal bar)"
}
sync_drop() { sync && echo 3 >/proc/sys/vm/drop_caches; }
cold_wall_ms() {
  sync_drop || return
  wall_ms "$@"
}

# The memory of a running bar: zenthost on the well-used bar's files, 3 s after its start
# and 1 s after a click on ZentroKey 1 (which sends its keys), the resident set of the
# host and of its children (the key guardian) from /proc/PID/smaps_rollup, against
# bench/minimal_bar --stay treated the same (its first button clicked). Prints
# "TOTAL HOST CHILDREN" in KiB.
rss_tree_kib() {
  local pid=$1 kids k host children=0
  host=$(awk '/^Rss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null) || return
  kids=$(pgrep -P "$pid")
  for k in $kids; do
    children=$((children + $(awk '/^Rss:/ {print $2}' "/proc/$k/smaps_rollup" 2>/dev/null || echo 0)))
  done
  echo "$((host + children)) $host $children"
}
running_kib() {
  "$@" >/dev/null 2>&1 &
  local pid=$! w win="" X="" Y="" fig=""
  sleep 3
  for w in $(xdotool search --pid "$pid" 2>/dev/null); do
    case $(xdotool getwindowname "$w" 2>/dev/null) in Zentrova | minimal_bar) win=$w ;; esac
  done
  if [ -n "$win" ] && eval "$(xdotool getwindowgeometry --shell "$win" | grep -E '^[XY]=')" && [ -n "$X" ]; then
    xdotool mousemove $((X + 23)) $((Y + 15)) click 1
    sleep 1
    fig=$(rss_tree_kib "$pid")
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  [ -n "$fig" ] && echo "$fig"
}
running() {
  local label="RSS of the running bar, host + guardian, Xvfb"
  if ((!have_x)) || ! command -v xdotool >/dev/null; then
    row "$label" "not measured: no X server or xdotool" "" "" "<= 1.20 x" ""
    return
  fi
  local bar=("$bin/zenthost" --priv "$priv") minimal=("$bin/minimal_bar" --stay)
  alternate running_kib bar minimal
  compare_row "$label" kib_mib 1.20x bar minimal "(minimal bar)"
  local h g
  h=$(fig_median bar 2) && g=$(fig_median bar 3) &&
    row "  of which the host, the guardian" "$(kib_mib "$h"), $(kib_mib "$g")" "" "" "" ""
}

# zenthost --screenshot from start to exit, over the same start to its first paint.
screenshot() {
  if ((!have_x)); then
    row "--screenshot, start to exit" "not measured: no X server" "" "" "<= + 250 ms" ""
    return
  fi
  local shot=$work/shot.png
  local screenshot=("$bin/zenthost" --priv "$priv" --screenshot "$shot")
  local paint=("$bin/zenthost" --priv "$priv" --exit-after-paint)
  alternate wall_ms screenshot paint
  if [ ! -s "$shot" ]; then
    row "--screenshot, start to exit" "not measured: no screenshot was written" "" "" "<= + 250 ms" ""
    return
  fi
  compare_row "--screenshot, start to exit" ms +250 screenshot paint "(to first paint)"
}

# The start-up fuzz targets as scripts/fuzz.sh builds and runs them (clang, libFuzzer,
# the sanitizers; in $ZENT_FUZZ_BUILD or build-fuzz/): each fuzzes for FUZZ_SECONDS
# (15) from its seeds alone, with its dictionary, the two in turn, three runs of each;
# the figure is libFuzzer's own average of runs a second, median.
fuzz_rate() {
  local corpus=$work/fuzz-corpus out
  rm -rf "$corpus" && mkdir -p "$corpus" || return
  out=$("$1" "$corpus" "${@:2}" -max_total_time="${FUZZ_SECONDS:-15}" -print_final_stats=1 \
    -artifact_prefix="$work/finding-" 2>&1) || return
  awk '/stat::average_exec_per_sec:/ {print $2}' <<<"$out"
}
fuzz() {
  local fbuild=${ZENT_FUZZ_BUILD:-$root/build-fuzz} goal=">= 2,000 exec/s"
  if ! { scripts/install-packages.sh clang libclang-rt-dev >>"$log" 2>&1 &&
    cmake --preset fuzz -B "$fbuild" >>"$log" 2>&1 && cmake --build "$fbuild" -j"$jobs" >>"$log" 2>&1; }; then
    row "fuzz targets" "not measured: the fuzz tree did not build, see $log" "" "" "$goal" ""
    return
  fi
  local t targets=(settings maclist scenario keys picture)
  for t in "${targets[@]}"; do
    local -a "fz_$t"
    local -n cmd="fz_$t"
    cmd=("$fbuild/bin/fuzz_$t" "fuzz/corpus/$t")
    [ -f "fuzz/$t.dict" ] && cmd+=(-dict="fuzz/$t.dict")
    unset -n cmd
  done
  runs=3 alternate fuzz_rate "${targets[@]/#/fz_}"
  local r
  for t in "${targets[@]}"; do
    if ! r=$(fig_median "fz_$t"); then
      row "fuzz_$t" "not measured: it stopped on a finding (run it with scripts/fuzz.sh)" "" "" "$goal" ""
      continue
    fi
    row "fuzz_$t (median of 3 runs of ${FUZZ_SECONDS:-15} s)" "$r exec/s" "" "" "$goal" "$(verdict "$r" ">=" 2000)"
  done
  fuzz_slow "$fbuild/bin/fuzz_picture"
}

# The picture target on the slowest inputs of its size that a run finds: a 4096x1000
# flat PNG of 5 KB, and an 8-bit run-length BMP of 60 bytes claiming 4096x4096, each
# run 30 times in one process; the figure is runs a second over each input's runs.
fuzz_slow() {
  local target=$1 dir=$work/slow f args=() i
  mkdir -p "$dir"
  "$bin/make_picture" 4096 1000 flat 7 "$dir/flat.png" || return
  # header, 40-byte info (4096x4096, 8 bits, RLE8), one palette colour, end of picture
  printf 'BM<\0\0\0\0\0\0\0:\0\0\0(\0\0\0\0\020\0\0\0\020\0\0\001\0\010\0\001\0\0\0\002\0\0\0\023\013\0\0\023\013\0\0\001\0\0\0\0\0\0\0\0\0\377\0\0\001' \
    >"$dir/rle.bmp"
  for f in flat.png rle.bmp; do
    args=()
    for i in $(seq 30); do args+=("$dir/$f"); done
    r=$("$target" "${args[@]}" 2>&1 | awk '/^Executed/ {t += $(NF - 1); n++} END {if (n && t) printf "%.0f", 1000 * n / t}')
    row "  fuzz_picture on its slow input $f (30 runs)" "${r:-?} exec/s" "" "" "(no goal: the figure of the input)" ""
  done
}
# keys into a real X client
# Letters, digits, symbols, upper case and characters that the US layout lacks, to
# LENGTH characters.
keys_text() {
  local base='The quick brown fox jumps over the lazy dog 0123456789 !@#$%^&*()_+-=[]{};:,.<>/?|~ '
  base+='QWERTY Zentrova 42 é ü ß ñ ç ø å € λ ж '
  local s=""
  while ((${#s} < $1)); do s+=$base; done
  printf '%s' "${s:0:$1}"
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
  host_keys
  host_keys wide
  host_keys wide silent
  local text n
  text=$(keys_text 10000)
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

# LENGTH characters, 15 % of them from 20 the US layout lacks (with "wide", from 55: more
# than the 19 spare key codes hold, two to a key code), the same every run; no "|", which
# ends a field of the settings file.
keys_mixed_text() {
  local off="é ü ß ñ ç ø å € λ ж œ æ đ ł š ž č ř π Ω"
  [ "${2:-}" = wide ] && off+=" α β γ δ ε ζ η θ ι κ μ ν ξ ο ρ σ τ υ φ χ ψ ω б в г д з и к л м н п т ф"
  awk -v n="$1" -v off="$off" 'BEGIN {
    srand(7)
    nplain = split("T h e q u i c k b r o w n f o x j u m p s v e r l a z y d g 0 1 2 3 4 5 6 7 8 9 ! @ # $ % ^ & * ( ) _ + - = ; : , . / ? ~ Q W E R T Y", p, " ")
    p[++nplain] = " "
    noff = split(off, o, " ")
    for (i = 0; i < n; i++) printf "%s", (rand() < 0.15 ? o[int(rand() * noff) + 1] : p[int(rand() * nplain) + 1])
  }'
}

# The path a user clicks: zenthost's ZentroKey 1 holds the mixed text, xdotool clicks
# it, the logger has the focus; beside it raw_keys sends the same presses, releases and
# key code changes with nothing in between, the ceiling for that text. With "wide" the
# text needs the key codes lent again and again: the logger answers pings, as toolkits
# do, and with "wide silent" it does not, as xterm does not.
host_keys() {
  local n=10000 text what="15 % off the layout" goal=">= 0.9 x, exact 10/10"
  [ "${1:-}" = wide ] && what="15 % off the layout from 55 characters" goal="exact 10/10"
  [ "${2:-}" = silent ] && what+=", the program not answering pings"
  if ((!have_x)) || [ ! -x "$bin/raw_keys" ] || ! command -v xdotool >/dev/null; then
    row "ZentroKey click, $n characters, $what" "not measured: no X server, raw_keys or xdotool" "" "" "$goal" ""
    return
  fi
  text=$(keys_mixed_text $n "${1:-}")
  printf '%s' "$text" >"$work/mixed.txt"
  local hk=$work/hostkeys
  mkdir -p "$hk"
  {
    printf 'ZENTRKEY1|M|%s|||\n' "$(printf '%s' "$text" | sed -e 's/[][+^%~(){}]/{&}/g')"
    for i in $(seq 2 16); do printf 'ZENTRKEY%d|N||||\n' "$i"; done
    printf 'RECORDER|Recorder.exe|%%FO^{DELETE}PDOXWIN.REC~'
  } >"$hk/Zentrova.ini"
  : >"$hk/Mcrolist.txt"
  "$bin/zenthost" --priv "$hk" >"$work/hostkeys.log" 2>&1 &
  local host=$! bar="" x y
  for _ in $(seq 100); do
    bar=$(xdotool search --onlyvisible --name '^Zentrova$' 2>/dev/null | head -1)
    [ -n "$bar" ] && break
    sleep 0.1
  done
  if [ -z "$bar" ]; then
    kill "$host" 2>/dev/null
    wait "$host" 2>/dev/null
    row "ZentroKey click, $n characters, $what" "not measured: the bar did not show" "" "" "$goal" ""
    return
  fi
  eval "$(xdotool getwindowgeometry --shell "$bar" | grep -E '^[XY]=')"
  # The middle of ZentroKey 1 as laid out (twips / 15 = pixels); the typing ends well
  # inside the wait, and lent key codes are given back before the next run.
  x=$((X + (150 + 195) / 15)) y=$((Y + (45 + 187) / 15))
  local hs=() he=0 rs=() re=0 k e typing=4
  [ "${2:-}" = silent ] && typing=12 && export KEY_LOGGER_NO_PING=1
  for _ in $(seq 10); do
    read -r k e < <(type_once "$text" sh -c "xdotool mousemove $x $y click 1; sleep $typing")
    hs+=("$k")
    he=$((he + e))
    read -r k e < <(type_once "$text" "$bin/raw_keys" "$work/mixed.txt")
    rs+=("$k")
    re=$((re + e))
  done
  unset KEY_LOGGER_NO_PING
  kill "$host" 2>/dev/null
  wait "$host" 2>/dev/null
  local hk2 rk r holds="does not hold"
  hk2=$(printf '%s\n' "${hs[@]}" | median)
  rk=$(printf '%s\n' "${rs[@]}" | median)
  r=$(ratio "$hk2" "$rk")
  if { [ "${1:-}" = wide ] || [ "$(verdict "$r" ">=" 0.9)" = holds ]; } && ((he == 10)); then holds=holds; fi
  row "ZentroKey click, $n characters, $what (median of 10)" \
    "$(printf '%.0f' "$hk2") chars/s, exact $he/10" "$(printf '%.0f' "$rk") chars/s, exact $re/10 (raw X Test)" \
    "$r x" "$goal" "$holds"
}

# The same text through the Wayland virtual keyboard into foot under a headless sway
# (tests/wayland/rig.sh): the rate as the sender timed it, from its first key to the
# compositor's answer after the last; exact when foot's `cat` wrote the whole text.
wayland_keys() {
  local text n rig
  rig=$(mktemp -d /tmp/zent-bench-wayland.XXXXXX)  # reachable by the session's user
  text=$(keys_text 500)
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

# The same kind of text through the desktop's RemoteDesktop portal into a native terminal
# on each big desktop's headless session (tests/desktops/kde.sh: KWin with Konsole;
# gnome.sh: mutter with foot; the portal's question answered over the accessibility bus
# on GNOME). zent_portaltype types as the host does; beside it, in turns, the baseline
# gnome_probe.py sends the same characters as key symbols (Shift around the shifted
# ones) and waits for the portal's answer to each call before the next. Each rate is
# the sender's own, from its first key to the answer after its last, over the
# characters on the layout (the host leaves the others out and says so); exact when the
# terminal's `cat` wrote exactly those.
portal_keys() {
  local desk=$1 label script terminal
  case $desk in
    kde) label="KDE Plasma (kwin_wayland --virtual), Konsole" script=tests/desktops/kde.sh terminal="konsole --nofork -e" ;;
    gnome) label="GNOME (mutter --headless), foot" script=tests/desktops/gnome.sh terminal=foot ;;
  esac
  local n=2500 text keep target=">= 1000 chars/s, exact $runs/$runs"
  text=$(keys_mixed_text $n)
  # What a US layout has: the text less the characters it lacks.
  keep=$(printf '%s' "$text" | LC_ALL=C.UTF-8 sed 's/[^ -~]//g')
  local what="portal typing, $label, $n characters, 15 % off the layout"
  if [ ! -x "$bin/zent_portaltype" ]; then
    row "$what" "not measured: zent_portaltype was not built" "" "" "$target" ""
    return
  fi
  local rig
  rig=$(mktemp -d "/tmp/zent-bench-$desk.XXXXXX")  # reachable by the session's user
  chmod 755 "$rig"
  if ! taskset -c 2-14 "$script" start "$rig" 2>"$work/rig.err"; then
    row "$what" "not measured: $(tr '\n' ' ' <"$work/rig.err")" "" "" "$target" ""
    rm -rf "$rig"
    return
  fi
  local app=$rig/app
  mkdir -p "$app"
  cp "$bin/zent_portaltype" tests/desktops/gnome_probe.py tests/desktops/kde_probe.py "$app/"
  printf '%s' "$text" | sed -e 's/[][+^%~(){}]/{&}/g' >"$app/text.keys"
  printf '%s' "$keep" >"$app/text.want"
  # The baseline's calls: a Control tap (the new keyboard's first key), then each character.
  printf '%s' "$keep" | od -An -v -tu1 | tr -s ' ' '\n' | awk -v shifted='~!@#$%^&*()_+{}|:"<>?' '
    BEGIN { printf "k:Control_L s:0.15" }
    NF { c = sprintf("%c", $1); s = sprintf("k:0x%x", $1)
         if (c ~ /[A-Z]/ || index(shifted, c)) s = "d:Shift_L " s " u:Shift_L"
         printf " %s", s }' >"$app/text.steps"
  chmod -R a+rX "$app"
  local answer=(--answer none)
  [ "$desk" = gnome ] && answer=(--answer allow)
  local ours=() base=() oe=0 be=0 i who
  for i in $(seq "$runs"); do
    for who in ours base; do
      local out=$rig/files/typed-$who-$i seconds=""
      # shellcheck disable=SC2016
      taskset -c 2-14 "$script" run "$rig" sh -c \
        "setsid $terminal sh -c 'stty -icanon -echo -isig; echo > $out.ready; exec cat > $out' \
         >/dev/null 2>&1 </dev/null & echo \$! > $out.pid" >/dev/null 2>&1
      for _ in $(seq 100); do [ -f "$out.ready" ] && break; sleep 0.1; done
      [ "$desk" = kde ] && "$script" run "$rig" python3 "$app/kde_probe.py" activate "$(cat "$out.pid")" >/dev/null 2>&1
      sleep 0.5
      if [ $who = ours ]; then
        local answering=""
        if [ "$desk" = gnome ]; then
          "$script" run "$rig" python3 "$app/gnome_probe.py" answer allow --timeout 20 >/dev/null 2>&1 &
          answering=$!
        fi
        seconds=$("$script" run "$rig" "$app/zent_portaltype" "$app/text.keys" 2>/dev/null | awk '$1 == "keys" {print $4 / 1e6}')
        [ -n "$answering" ] && wait "$answering"
      else
        # shellcheck disable=SC2046
        seconds=$("$script" run "$rig" python3 "$app/gnome_probe.py" keys --mode block "${answer[@]}" $(cat "$app/text.steps") 2>/dev/null |
          jq -r 'select(.event == "keys") | .seconds')
      fi
      for _ in $(seq 200); do [ "$(wc -c <"$out")" -ge "${#keep}" ] && break; sleep 0.05; done
      sleep 0.3
      if cmp -s "$out" "$app/text.want"; then
        [ $who = ours ] && oe=$((oe + 1)) || be=$((be + 1))
      else
        echo "bench: portal $desk, run $i of $who: not exact, $(cmp "$out" "$app/text.want" 2>&1 | head -1)" >&2
      fi
      local rate
      rate=$(awk -v n="${#keep}" -v s="${seconds:-0}" 'BEGIN {printf "%.0f", (s > 0 ? n / s : 0)}')
      [ $who = ours ] && ours+=("$rate") || base+=("$rate")
      "$script" run "$rig" kill "$(cat "$out.pid")" >/dev/null 2>&1
    done
  done
  "$script" stop "$rig"
  rm -rf "$rig"
  local o b r holds="does not hold"
  o=$(printf '%s\n' "${ours[@]}" | median)
  b=$(printf '%s\n' "${base[@]}" | median)
  r=$(ratio "$o" "$b")
  awk -v k="$o" 'BEGIN {exit !(k >= 1000)}' && ((oe == runs)) && holds=holds
  row "$what (median of $runs)" "$o chars/s, exact $oe/$runs" \
    "$b chars/s, exact $be/$runs (waits for each reply)" "$r x" "$target" "$holds"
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

# A private folder DIR whose sixteen buttons name the pictures given, in turn (the last
# one for the rest; none when there is none), with the well-used bar's macro list, so
# that no box comes up at start.
bar_with() {
  local dir=$1 i
  shift
  mkdir -p "$dir"
  cp "$priv/Mcrolist.txt" "$dir/"
  for i in $(seq 16); do
    printf 'ZENTRKEY%d|M|Report%d~|%s|Button %d|\n' "$i" "$i" "${1:-}" "$i"
    [ $# -gt 1 ] && shift
  done >"$dir/Zentrova.ini"
  printf 'RECORDER|Recorder.exe|%%FO~' >>"$dir/Zentrova.ini"
}

# pictures: a bar whose buttons show large pictures, against the same bar with none
# (zentsim runs open and close; zenthost runs to its first paint)
pictures() {
  local pics=$work/pictures i
  mkdir -p "$pics"
  cmake --build "$build" -j"$jobs" --target zentsim make_picture >>"$log" 2>&1 ||
    { row "pictures" "not measured: zentsim or make_picture did not build" "" "" "" ""; return; }
  local photos=()
  for i in $(seq 16); do
    "$bin/make_picture" 4000 4000 photo "$i" "$pics/photo$i.png" || return
    photos+=("$pics/photo$i.png")
  done
  "$bin/make_picture" 8000 8000 flat 1 "$pics/flat.png" && "$bin/make_picture" 24 24 photo 1 "$pics/small.png" ||
    return
  bar_with "$work/p-none"
  bar_with "$work/p-photos" "${photos[@]}"
  bar_with "$work/p-flat" "$pics/flat.png"
  printf 'open\nclose\n' >"$work/open.zs"
  local host kb
  kb=$(($(stat -c %s "$pics/flat.png") / 1024))
  for host in zentsim zenthost; do
    if [ $host = zenthost ] && ((!have_x)); then
      row "pictures, zenthost" "not measured: no X server" "" "" "" ""
      continue
    fi
    local none photo flat
    if [ $host = zentsim ]; then
      none=("$bin/zentsim" --priv "$work/p-none" "$work/open.zs")
      photo=("$bin/zentsim" --priv "$work/p-photos" "$work/open.zs")
      flat=("$bin/zentsim" --priv "$work/p-flat" "$work/open.zs")
    else
      none=("$bin/zenthost" --priv "$work/p-none" --exit-after-paint)
      photo=("$bin/zenthost" --priv "$work/p-photos" --exit-after-paint)
      flat=("$bin/zenthost" --priv "$work/p-flat" --exit-after-paint)
    fi
    alternate peak_kib_secs photo flat none
    compare_row "16 buttons, 16 pictures of 4000x4000, $host: peak RSS" kib_mib +122880 photo none "(no pictures)"
    local m t
    if ! m=$(fig_median flat 1) || ! t=$(fig_median flat 2); then
      row "16 buttons naming one $kb KB 8000x8000 PNG, $host" "not measured: a run failed" "" "" "<= 450 MiB, <= 5 s" ""
      continue
    fi
    row "16 buttons naming one $kb KB 8000x8000 PNG, $host (median of $runs)" "$(kib_mib "$m"), $t s" \
      "$(kib_mib "$(fig_median none 1)"), $(fig_median none 2) s (no pictures)" "" "<= 450 MiB, <= 5 s" \
      "$(awk -v m="$m" -v t="$t" 'BEGIN {print (m <= 450 * 1024 && t <= 5) ? "holds" : "does not hold"}')"
  done
  ((have_x)) && presses "$pics/photo1.png" "$pics/small.png"
}

# 20 presses of a button showing a 4000x4000 picture, against the same over a 24x24 one:
# zenthost's CPU time for a scenario of the presses, less that of the same scenario
# without them, which reads and decodes the picture once at start-up.
presses() {
  local big=$1 small=$2 n
  for n in 0 20; do
    {
      echo open
      for _ in $(seq $n); do echo "click ZENTRKEY1"; done
      echo close
    } >"$work/press$n.zs"
  done
  bar_with "$work/p-big" "$big"
  bar_with "$work/p-small" "$small"
  local big20=("$bin/zenthost" --priv "$work/p-big" --scenario "$work/press20.zs")
  local big0=("$bin/zenthost" --priv "$work/p-big" --scenario "$work/press0.zs")
  local small20=("$bin/zenthost" --priv "$work/p-small" --scenario "$work/press20.zs")
  local small0=("$bin/zenthost" --priv "$work/p-small" --scenario "$work/press0.zs")
  local label="20 presses of a button with a 4000x4000 picture, zenthost CPU"
  alternate cpu_ms big20 big0 small20 small0
  local b20 b0 s20 s0
  if ! b20=$(fig_median big20) || ! b0=$(fig_median big0) || ! s20=$(fig_median small20) || ! s0=$(fig_median small0); then
    row "$label" "not measured: a scenario failed" "" "" "<= + 300 ms" ""
    return
  fi
  local extra
  extra=$(awk -v a="$b20" -v a0="$b0" -v b="$s20" -v b0="$s0" 'BEGIN {printf "%.0f", (a - a0) - (b - b0)}')
  row "$label (median of $runs)" "$(awk -v a="$b20" -v b="$b0" 'BEGIN {print a - b}') ms ($b20 - $b0 ms)" \
    "$(awk -v a="$s20" -v b="$s0" 'BEGIN {print a - b}') ms over 24x24 ($s20 - $s0 ms)" \
    "$(awk -v e="$extra" 'BEGIN {print e < 0 ? "- " (-e) : "+ " e}') ms" "<= + 300 ms" \
    "$(awk -v e="$extra" 'BEGIN {print e <= 300 ? "holds" : "does not hold"}')"
}

# The sixteen 4000x4000 photos and the 8000x8000 flat PNG of the picture figures, made
# once a run in $work/pictures.
make_pictures() {
  local pics=$work/pictures i
  [ -s "$pics/flat.png" ] && return
  mkdir -p "$pics"
  cmake --build "$build" -j"$jobs" --target make_picture >>"$log" 2>&1 || return
  for i in $(seq 16); do
    "$bin/make_picture" 4000 4000 photo "$i" "$pics/photo$i.png" || return
  done
  "$bin/make_picture" 8000 8000 flat 1 "$pics/flat.png"
}

# A private folder DIR whose first button names PICTURE and the others none.
bar_with_one() {
  local dir=$1 pic=$2 i
  mkdir -p "$dir"
  cp "$priv/Mcrolist.txt" "$dir/"
  for i in $(seq 16); do
    printf 'ZENTRKEY%d|M|Report%d~|%s|Button %d|\n' "$i" "$i" "$( ((i == 1)) && echo "$pic")" "$i"
  done >"$dir/Zentrova.ini"
  printf 'RECORDER|Recorder.exe|%%FO~' >>"$dir/Zentrova.ini"
}

# refused: start to first paint of a bar whose 16 buttons name one PNG the reader
# refuses late (cut 40 bytes short, or with a wrong last CRC), against the same bar
# with one button naming it.
refused() {
  if ((!have_x)); then
    row "16 buttons naming one refused PNG" "not measured: no X server" "" "" "<= 1.2 x, <= 1 s" ""
    return
  fi
  make_pictures || { row "16 buttons naming one refused PNG" "not measured: make_picture failed" "" "" "" ""; return; }
  local pics=$work/pictures size kind
  size=$(stat -c %s "$pics/flat.png")
  head -c $((size - 40)) "$pics/flat.png" >"$pics/cut.png"
  [ -s "$pics/big.png" ] || "$bin/make_picture" 16384 16384 flat 1 "$pics/big.png" || return
  cp "$pics/big.png" "$pics/bigcrc.png"
  printf '\xff' | dd of="$pics/bigcrc.png" bs=1 seek=$(($(stat -c %s "$pics/big.png") - 1)) conv=notrunc status=none
  for kind in cut bigcrc; do
    bar_with "$work/r-$kind-16" "$pics/$kind.png"
    bar_with_one "$work/r-$kind-1" "$pics/$kind.png"
  done
  local cut16=("$bin/zenthost" --priv "$work/r-cut-16" --exit-after-paint)
  local cut1=("$bin/zenthost" --priv "$work/r-cut-1" --exit-after-paint)
  local crc16=("$bin/zenthost" --priv "$work/r-bigcrc-16" --exit-after-paint)
  local crc1=("$bin/zenthost" --priv "$work/r-bigcrc-1" --exit-after-paint)
  alternate wall_ms cut16 cut1 crc16 crc1
  local kb=$((size / 1024)) bkb=$(($(stat -c %s "$pics/big.png") / 1024))
  compare_row "16 buttons naming one $kb KB 8000x8000 PNG cut 40 bytes short, start to first paint" ms 1.2x \
    cut16 cut1 "(1 button)"
  local t
  t=$(fig_median cut16) && row "  the same, against 1 s" "$(ms "$t")" "" "" "<= 1000 ms" "$(verdict "$t" "<=" 1000)"
  compare_row "16 buttons naming one $bkb KB 16384x16384 PNG with a wrong last CRC, start to first paint" ms \
    1.2x crc16 crc1 "(1 button)"
}

# photos: start to first paint of a bar whose 16 buttons show 16 photo-like 4000x4000
# PNGs, on every core against one core (where the decodes run one after another, as
# they did before they were read together), and on two cores against one.
photos() {
  if ((!have_x)); then
    row "16 photos of 4000x4000, start to first paint" "not measured: no X server" "" "" "<= 0.25 x" ""
    return
  fi
  command -v taskset >/dev/null || { row "16 photos of 4000x4000" "not measured: no taskset" "" "" "" ""; return; }
  make_pictures || { row "16 photos of 4000x4000" "not measured: make_picture failed" "" "" "" ""; return; }
  local i photos=()
  for i in $(seq 16); do photos+=("$work/pictures/photo$i.png"); done
  bar_with "$work/photos" "${photos[@]}"
  local all=("$bin/zenthost" --priv "$work/photos" --exit-after-paint)
  local one=(taskset -c 0 "$bin/zenthost" --priv "$work/photos" --exit-after-paint)
  local two=(taskset -c 0,1 "$bin/zenthost" --priv "$work/photos" --exit-after-paint)
  alternate wall_ms all one two
  compare_row "16 photos of 4000x4000, start to first paint, $(nproc) cores" ms 0.25x all one "(1 core)"
  compare_row "  the same, 2 cores" ms 1.0x two one "(1 core)"
}

# A million-item macro list opened, viewed and closed: peak memory and time, on the
# scripted host and on the desktop host's real widgets, three runs of each in turn.
bigmaclist() {
  local dir=$work/big scen=$work/big.zs n=1000000
  cmake --build "$build" -j"$jobs" --target zentsim >>"$log" 2>&1 ||
    { row "1,000,000-item macro list" "not measured: zentsim did not build" "" "" "" ""; return; }
  mkdir -p "$dir"
  cp "$priv/Zentrova.ini" "$dir/"
  awk -v n=$n 'BEGIN {for (i = 1; i <= n; i++) printf "Ctrl+Shift+F%d = Macro number %d: fills in the monthly report\n", i % 12 + 1, i}' \
    >"$dir/Mcrolist.txt"
  printf 'open\nrclick RECORDER\nclose\n' >"$scen"
  local zentsim=("$bin/zentsim" --priv "$dir" "$scen") zenthost=("$bin/zenthost" --priv "$dir" --scenario "$scen")
  local hosts=(zentsim)
  if ((have_x)); then
    hosts+=(zenthost)
  else
    row "1,000,000-item macro list, zenthost" "not measured: no X server" "" "" "<= 260 MiB, <= 2.5 s" ""
  fi
  runs=3 alternate peak_kib_secs "${hosts[@]}"
  local host m t goal
  for host in "${hosts[@]}"; do
    goal="<= 200 MiB"
    [ $host = zenthost ] && goal="<= 260 MiB, <= 2.5 s"
    if ! m=$(fig_median $host 1) || ! t=$(fig_median $host 2); then
      row "1,000,000-item macro list, $host" "not measured: the run failed" "" "" "$goal" ""
      continue
    fi
    row "1,000,000-item macro list, open + view + close, $host (median of 3)" "$(kib_mib "$m"), $t s" "" "" "$goal" \
      "$(awk -v m="$m" -v t="$t" -v h=$host 'BEGIN {ok = h == "zentsim" ? m <= 200 * 1024 : m <= 260 * 1024 && t <= 2.5
        print ok ? "holds" : "does not hold"}')"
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

# Saves from a clean page cache (a sync before each), against the plain write, fsync,
# rename and folder fsync of the very same bytes: the settings, and 100,000 short (24
# bytes) and long (400 bytes) macro list items. As root, ZENT_BENCH_DROP_CACHES=1 also
# drops the cache before each.
coldsaves() {
  local f=$work/coldsaves.json
  if ! gbench '^BM_Cold' "$runs" "$f"; then
    row "saves from a clean page cache" "not measured: $(tail -1 "$work/gbench.log")" "" "" "<= 1.1 x" ""
    return
  fi
  local what label bar raw b r x
  for what in "the settings|ColdSaveSettings|ColdRawSettings" \
    "100,000 short items|ColdSaveMacList/items:100000/length:24|ColdRawMacList/items:100000/length:24" \
    "100,000 long items|ColdSaveMacList/items:100000/length:400|ColdRawMacList/items:100000/length:400"; do
    IFS='|' read -r label bar raw <<<"$what"
    b=$(gmedian "$f" "BM_$bar/real_time")
    r=$(gmedian "$f" "BM_$raw/real_time")
    x=$(ratio "$b" "$r")
    row "save from a clean cache, $label (median of $runs)" "$(printf '%.2f ms' "$b")" \
      "$(printf '%.2f ms' "$r") (write, fsync, rename, folder fsync)" "$x x" "<= 1.1 x" "$(verdict "$x" "<=" 1.1)"
  done
}

# The machine's load as each part starts, said under the table: the figures of a loaded
# machine are noisier.
loads=()
started=$(date '+%Y-%m-%d %H:%M')
for part in ${*:-startup coldstart running screenshot pictures refused photos maclists save bigmaclist maclistsave coldsaves fuzz keys wayland portal}; do
  loads+=("$part $(cut -d' ' -f1 /proc/loadavg)")
  case $part in
    startup | coldstart | running | screenshot | pictures | refused | photos | maclists | save | bigmaclist | maclistsave | coldsaves | fuzz | keys)
      echo "bench: $part" >&2
      $part
      ;;
    wayland) echo "bench: $part" >&2; wayland_keys ;;
    portal) echo "bench: $part" >&2; portal_keys kde; portal_keys gnome ;;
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
echo
echo "Run of $started on $(nproc) processors ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')," \
  "$(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)), Linux $(uname -r), at commit $(git rev-parse --short HEAD 2>/dev/null)."
echo "Load average (1 minute) as each part started: $(printf '%s, ' "${loads[@]}" | sed 's/, $//')."
exit 0

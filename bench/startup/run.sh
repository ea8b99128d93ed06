#!/usr/bin/env bash
# Start-up of the strip beside a bare Qt program that shows one empty frameless window of
# the same size: the time from exec to the window on the screen, and the peak resident
# memory, on one virtual X server with no window manager. Measure a Release build.
#
#   bench/startup/run.sh BUILD_DIR [RUNS]      (RUNS: 10 unless given)
#
# Aims: start-up within 1.5 times the bare program's, memory within 5 MiB of it. The strip
# plays the virtual drive unless CDAUDIO_DEVICE says otherwise; a disc file with "state
# open" shows the start-up without the wait for a ready drive.
set -euo pipefail

build=${1:?usage: run.sh BUILD_DIR [RUNS]}
runs=${2:-10}
# shellcheck source=/dev/null
source "$build/bench/startup_programs.sh"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tivral-startup.XXXXXX")
xvfb_pid=
cleanup() {
  [[ -n $xvfb_pid ]] && { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
  rm -rf "$tmp"
}
trap cleanup EXIT

# Nothing of the user's: settings, caches and the display are all our own.
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_CACHE_HOME=$tmp/cache XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb CDAUDIO_DEVICE=${CDAUDIO_DEVICE:-virtual} XAUTHORITY=$tmp/xauth

cookie=$(mcookie)
: >"$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add :65535 . "$cookie"
mkfifo "$tmp/displayfd"
Xvfb -displayfd 3 -auth "$XAUTHORITY" -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/displayfd" \
  >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
display=
read -r -t 10 display <"$tmp/displayfd" || true
[[ $display =~ ^[0-9]+$ ]] || { cat "$tmp/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
xauth -q -f "$XAUTHORITY" add ":$display" . "$cookie"
export DISPLAY=:$display

# A first run of each warms the caches and is not counted; the strip's tells the size.
read -r _ w h _ < <("$map_timer" "$tivral" | tr '=' ' ' | awk '{print $2, $4, $6, $8}')
[[ -n ${h-} ]] || { echo "the strip did not start" >&2; exit 1; }
"$map_timer" "$bare_qt" "$w" "$h" >/dev/null

strip() { "$map_timer" "$tivral" >>"$tmp/strip.txt"; }
bare() { "$map_timer" "$bare_qt" "$w" "$h" >>"$tmp/bare.txt"; }
for ((i = 0; i < runs; i++)); do
  # Each goes first half of the time, so neither gains from the other's warm caches.
  if ((i % 2 == 0)); then strip; bare; else bare; strip; fi
done
if [[ -n $(ls -A "$XDG_CONFIG_HOME") ]]; then echo "note: the strip wrote settings" >&2; fi

# "median min max" of the values of `$2` in file `$1`, divided by `$3`.
stats() {
  sed -n "s/.*$2=\([0-9.]*\).*/\1/p" "$1" | sort -g |
    awk -v div="$3" '{v[NR] = $1 / div} END {
      m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%.2f %.2f %.2f\n", m, v[1], v[NR]}'
}
read -r st_med st_min st_max < <(stats "$tmp/strip.txt" map_ms 1)
read -r bt_med bt_min bt_max < <(stats "$tmp/bare.txt" map_ms 1)
read -r sm_med sm_min sm_max < <(stats "$tmp/strip.txt" hwm_kib 1024)
read -r bm_med bm_min bm_max < <(stats "$tmp/bare.txt" hwm_kib 1024)

echo "$runs runs each, alternating; window ${w}x${h}; drive $CDAUDIO_DEVICE; Xvfb :$display, no window manager"
row() { printf '%-8s %10s (%6s-%6s)   %10s (%6s-%6s)\n' "$@"; }
printf '%-8s %-27s %s\n' "" "start-up, ms" "peak RSS, MiB"
row "" median min max median min max
row strip "$st_med" "$st_min" "$st_max" "$sm_med" "$sm_min" "$sm_max"
row "bare Qt" "$bt_med" "$bt_min" "$bt_max" "$bm_med" "$bm_min" "$bm_max"
awk -v st="$st_med" -v bt="$bt_med" -v sm="$sm_med" -v bm="$bm_med" 'BEGIN {
  tr = st / bt; dm = sm - bm
  printf "strip/bare: start-up x%.2f (aim <= 1.5: %s); memory %+.2f MiB, x%.2f (aim <= +5 MiB: %s)\n",
    tr, tr <= 1.5 ? "met" : "missed", dm, sm / bm, dm <= 5 ? "met" : "missed"}'

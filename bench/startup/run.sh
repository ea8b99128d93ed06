#!/usr/bin/env bash
# Start-up of the strip beside a plain Qt program that shows what the strip shows at start
# (tivral_bare_qt): the time from exec to the window on the screen, and the peak resident
# memory, on one virtual X server with no window manager. The strip is timed twice: with
# a drive that is ready, where opening it includes the readiness pause of 64 ms, and with
# a drive whose door is open, where there is no pause; and on a cue image, which names
# itself in CD-TEXT (a disc without is looked up on MusicBrainz's web service). Measure a
# Release build.
#
#   bench/startup/run.sh BUILD_DIR [RUNS]      (RUNS: 10 unless given)
#
# With BENCH_RESULTS=FILE, the medians are also appended to FILE as key=value lines. With
# BENCH_SMAPS=1, every run's /proc/PID/smaps is kept, read when its peak is, and a table of
# where the strip's memory differs from the plain program's follows (smaps_table.py).
# Aims: start-up without the pause at most the plain program's, memory at most 1 MiB over
# it.
set -euo pipefail

build=${1:?usage: run.sh BUILD_DIR [RUNS]}
runs=${2:-10}
# shellcheck source=/dev/null
source "$build/bench/bench_programs.sh"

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
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM=xcb
# The built-in disc, ready at once; and the same drive with its door open.
ready=virtual
printf 'state open\naudio 03:00:00\n' >"$tmp/open.disc"
open=virtual:$tmp/open.disc
# Three tracks of silence, named in CD-TEXT.
truncate -s $((3 * 2 * 60 * 75 * 2352)) "$tmp/disc.bin"
{
  printf 'TITLE "Start-up"\nPERFORMER "Bench"\nFILE "disc.bin" BINARY\n'
  for n in 1 2 3; do printf '  TRACK %02d AUDIO\n    TITLE "Track %d"\n    INDEX 01 %02d:00:00\n' $n $n $((2 * n - 2)); done
} >"$tmp/disc.cue"
cue=$tmp/disc.cue

# shellcheck source=bench/xvfb.sh
source "$(dirname "$0")/../xvfb.sh"
xvfb_start "$tmp"

# A first run of each warms the caches and is not counted.
size() { "$map_timer" "$@" | sed -n 's/.*width=\([0-9]*\) height=\([0-9]*\).*/\1x\2/p'; }
strip_size=$(CDAUDIO_DEVICE=$ready size "$tivral")
[[ -n $strip_size ]] || { echo "the strip did not start" >&2; exit 1; }
bare_size=$(size "$bare_qt")
CDAUDIO_DEVICE=$open "$map_timer" "$tivral" >/dev/null
CDAUDIO_DEVICE=$cue "$map_timer" "$tivral" >/dev/null

# `timed NAME PROGRAM [ARG...]`: one run into NAME.txt, and with BENCH_SMAPS its smaps into NAME/.
timed() {
  local smaps=()
  if [[ -n ${BENCH_SMAPS-} ]]; then
    mkdir -p "$tmp/$1"
    realpath "$2" >"$tmp/$1/program"
    smaps=(--smaps "$tmp/$1/$i.smaps")
  fi
  "$map_timer" "${smaps[@]}" "${@:2}" >>"$tmp/$1.txt"
}
strip() { CDAUDIO_DEVICE=$ready timed strip "$tivral"; }
open() { CDAUDIO_DEVICE=$open timed open "$tivral"; }
image() { CDAUDIO_DEVICE=$cue timed cue "$tivral"; }
bare() { timed bare "$bare_qt"; }
# The plain program taking its icon from the theme too, as the strip does.
themed() { timed themed "$bare_qt" --theme-icon; }
order=(strip open image bare themed)
for ((i = 0; i < runs; i++)); do
  # Each goes first as often as the others, so none gains from another's warm caches.
  for ((k = 0; k < ${#order[@]}; k++)); do "${order[(i + k) % ${#order[@]}]}"; done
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
read -r ot_med ot_min ot_max < <(stats "$tmp/open.txt" map_ms 1)
read -r ct_med ct_min ct_max < <(stats "$tmp/cue.txt" map_ms 1)
read -r bt_med bt_min bt_max < <(stats "$tmp/bare.txt" map_ms 1)
read -r tt_med tt_min tt_max < <(stats "$tmp/themed.txt" map_ms 1)
read -r sm_med sm_min sm_max < <(stats "$tmp/strip.txt" hwm_kib 1024)
read -r om_med om_min om_max < <(stats "$tmp/open.txt" hwm_kib 1024)
read -r cm_med cm_min cm_max < <(stats "$tmp/cue.txt" hwm_kib 1024)
read -r bm_med bm_min bm_max < <(stats "$tmp/bare.txt" hwm_kib 1024)
read -r tm_med tm_min tm_max < <(stats "$tmp/themed.txt" hwm_kib 1024)

echo "$runs runs each, in turn; strip ${strip_size}, plain Qt ${bare_size}; Xvfb $DISPLAY, no window manager"
row() { printf '%-24s %8s (%7s-%7s)   %7s (%6s-%6s)\n' "$@"; }
printf '%-24s %-28s %s\n' "" "start-up, ms" "peak RSS, MiB"
row "" median min max median min max
row "strip, drive ready" "$st_med" "$st_min" "$st_max" "$sm_med" "$sm_min" "$sm_max"
row "strip, door open" "$ot_med" "$ot_min" "$ot_max" "$om_med" "$om_min" "$om_max"
row "strip, cue image" "$ct_med" "$ct_min" "$ct_max" "$cm_med" "$cm_min" "$cm_max"
row "plain Qt, same widgets" "$bt_med" "$bt_min" "$bt_max" "$bm_med" "$bm_min" "$bm_max"
row "  and the theme's icon" "$tt_med" "$tt_min" "$tt_max" "$tm_med" "$tm_min" "$tm_max"
awk -v st="$st_med" -v ot="$ot_med" -v ct="$ct_med" -v bt="$bt_med" -v om="$om_med" -v cm="$cm_med" \
  -v bm="$bm_med" -v tm="$tm_med" 'BEGIN {
  # A disc that is there is waited for once by the open sequence: the readiness pause.
  pause = 64
  tr = ot / bt; cr = (ct - pause) / bt; dm = om - bm; dc = cm - bm
  printf "strip/plain: start-up x%.2f door open, x%.2f cue image less the pause (aim <= 1.0: %s), ready drive %+.1f ms over the door open; ",
    tr, cr, tr <= 1 && cr <= 1 ? "met" : "missed", st - ot
  printf "memory %+.2f MiB door open, %+.2f MiB cue image (aim <= +1 MiB: %s); ", dm, dc,
    dm <= 1 && dc <= 1 ? "met" : "missed"
  printf "beside the plain program with the theme'"'"'s icon %+.2f, %+.2f MiB\n", om - tm, cm - tm}'
if [[ -n ${BENCH_RESULTS-} ]]; then
  printf 'startup_ready_ms=%s\nstartup_open_ms=%s\nstartup_cue_ms=%s\nstartup_bare_ms=%s\n' \
    "$st_med" "$ot_med" "$ct_med" "$bt_med"
  printf 'startup_ready_mib=%s\nstartup_open_mib=%s\nstartup_cue_mib=%s\nstartup_bare_mib=%s\nstartup_themed_mib=%s\n' \
    "$sm_med" "$om_med" "$cm_med" "$bm_med" "$tm_med"
fi >>"${BENCH_RESULTS:-/dev/null}"
if [[ -n ${BENCH_SMAPS-} ]]; then
  echo
  python3 "$(dirname "$0")/smaps_table.py" "$tmp/bare" "$tmp/strip" "$tmp/open" "$tmp/cue" "$tmp/themed"
fi

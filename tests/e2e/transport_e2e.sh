#!/usr/bin/env bash
# The real player's buttons on a virtual X server under a window manager, seen through the
# commands it sends to the virtual drive (CDAUDIO_TRACE: command TAB reply TAB code).
#
#   transport_e2e.sh WM TIVRAL STRIP_GEOMETRY OUTDIR play|scan
#
# play: ">" then ">>" send their commands in order, and the display's time moves on while
#       the disc plays; the two screenshots of the display are left in OUTDIR.
# scan: holding the right button on ">>" jumps 4 s on at once and at most once every 400 ms
#       tick, and the jumps stop with the release.
# Exits 77 (skipped) when an X tool is missing.
set -euo pipefail

wm=$1 tivral=$2 strip_geometry=$3 outdir=$4 mode=$5

label="transport, $mode"
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
require_tools compare convert
load_geometry "$strip_geometry"

# shellcheck source=tests/e2e/strip_trace.sh
source "$(dirname "$0")/strip_trace.sh"

# The display's pixels now, in file `$1`.
shoot_display() {
  rect_of $IDC_DISPLAY
  timeout 30 import -window "$win" "$tmp/strip-now.png" 2>>"$tmp/import.log" || fail "no screenshot"
  convert "$tmp/strip-now.png" -crop "${rw}x${rh}+${rl}+${rt}" +repage "$1"
}

# The last position the poll read, tt:mm:ss:ff.
last_position() { awk -F'\t' '$1 == "status cdaudio position wait" {p = $2} END {print p}' "$trace"; }

start_strip "$tmp/config"
# The poll runs: a whole tick after the open sequence's own position read.
await_line 0 '$1 == "status cdaudio mode" && ++m == 3' "the poll did not start"

# ">" checks the drive is ready, then resumes it: the drive is stopped and no track was picked.
n0=$(lines)
pointer_to $IDC_PLAY
click 1
await_line "$n0" '$1 ~ /^play cdaudio/' "\">\" sent no play command"
expected=$'status cdaudio mode\nstatus cdaudio ready\nplay cdaudio'
sent=$(sent_between "$n0" "$found")
[[ $sent == "$expected" ]] || fail_trace "\">\" sent"$'\n'"$sent"$'\n'"expected"$'\n'"$expected"
await_line "$found" '$1 == "status cdaudio mode" && $2 ~ /^play/' "the drive does not play after \">\""
expect_all_succeeded "$n0"

if [[ $mode == play ]]; then
  # ">>" while playing: ready, the place, then track 2 from its start.
  n0=$(lines)
  pointer_to $IDC_NEXT
  click 1
  await_line "$n0" '$1 ~ /^(play|seek) cdaudio/' "\">>\" sent no play command"
  expected=$'status cdaudio mode\nstatus cdaudio ready\nstatus cdaudio current track wait\nstatus cdaudio position wait\nplay cdaudio from 2'
  sent=$(sent_between "$n0" "$found")
  [[ $sent == "$expected" ]] || fail_trace "\">>\" sent"$'\n'"$sent"$'\n'"expected"$'\n'"$expected"
  expect_all_succeeded "$n0"

  # Once the poll shows track 2 playing, the display's time moves on as the drive's does.
  await_line "$found" '$1 == "status cdaudio position wait" && $2 ~ /^02:/' "the poll never read track 2"
  await_line "$found" '$1 == "status cdaudio mode" && $2 ~ /^play/' "track 2 does not play"
  shoot_display "$tmp/display-a.png"
  position_a=$(last_position)
  display_moved() {
    [[ $(last_position) > $position_a ]] || return 1
    shoot_display "$tmp/display-b.png"
    ! compare -metric AE "$tmp/display-a.png" "$tmp/display-b.png" null: 2>/dev/null
  }
  poll 20000 display_moved ||
    fail_trace "the display did not change while the drive went from $position_a to $(last_position)"
  cp "$tmp/display-a.png" "$outdir/transport-display-a.png"
  cp "$tmp/display-b.png" "$outdir/transport-display-b.png"
  end_with Escape
  echo "PASS (transport, play): \">\" and \">>\" sent their commands in order; the display went on from $position_a"
  exit 0
fi

# A scan held on ">>" until it has jumped four times. Then, after the release, a click on the
# stop button, whose command shows that the program has taken the release (it takes input
# in order): from there on no tick may jump.
jumps_since() { awk -v from="$1" -F'\t' 'NR > from && $1 ~ /^play cdaudio from / {n++} END {print n + 0}' "$trace"; }
jumped() { (($(jumps_since "$1") >= $2)); }
n0=$(lines)
pointer_to $IDC_NEXT
down_us=$(now_us)
xdotool mousedown 3
poll 20000 jumped "$n0" 4 || fail_trace "holding the right button on \">>\" did not jump four times"
n_up=$(lines)
xdotool mouseup 3
pointer_to $IDC_STOP
click 1
await_line "$n_up" '$1 == "stop cdaudio wait"' "the stop button after the scan sent no stop command"
n_taken=$found
hold_ms=$((($(now_us) - down_us) / 1000))
# Two ticks after that, which would have jumped had the scan gone on.
await_line "$n_taken" '$1 == "status cdaudio mode" && ++m == 2' "the poll stopped after the scan"

# Each jump plays from the place just read, 4 s further into the same track, frames kept.
# Jumps come at most one a tick of 400 ms (a busy program's late ticks come as one).
read -r held later bad < <(awk -v from="$n0" -v up="$n_taken" -F'\t' '
  function seconds(p) { return substr(p, 4, 2) * 60 + substr(p, 7, 2) }
  NR > from && $1 ~ /^play cdaudio from / {
    place = $1; sub(/^play cdaudio from /, "", place)
    t = (seconds(prev) + 4) % 3600
    want = sprintf("%s%02d:%02d%s", substr(prev, 1, 3), int(t / 60), t % 60, substr(prev, 9))
    if (prevcmd != "status cdaudio position wait" || place != want) bad++
    if (NR <= up) held++; else later++
  }
  NR > from {prev = $2; prevcmd = $1}
  END {print held + 0, later + 0, bad + 0}' "$trace")
((bad == 0)) || fail_trace "$bad jumps did not go 4 s on from the place read just before"
max=$((1 + (hold_ms + 2) / 400))
((held >= 4 && held <= max)) || fail_trace "$held jumps in a hold of $hold_ms ms, expected 4 to $max"
((later == 0)) || fail_trace "$later jumps once the release had been taken"
expect_all_succeeded "$n0"

# A right press on a button opens no menu: no window of the program stands on its own.
for w in $(xdotool search --all --onlyvisible --pid "$strip_pid" 2>/dev/null); do
  parent=$(xwininfo -children -id "$w" 2>/dev/null | awk '/Parent window id/ {print $4}')
  root=$(xwininfo -root | awk '/Window id/ {print $4; exit}')
  [[ $parent != "$root" ]] || fail "a window of the program opened: $(xwininfo -id "$w" | grep geometry)"
done

end_with Escape
echo "PASS (transport, scan): $held jumps of 4 s in $hold_ms ms, none once the release was taken"

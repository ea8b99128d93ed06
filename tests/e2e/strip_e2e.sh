#!/usr/bin/env bash
# The real strip on a virtual X server, driven through the server's own input: where it
# appears, that it drags by its surface and not by a button, and what Escape and Enter
# leave in the settings file.
#
#   strip_e2e.sh icewm|none TIVRAL STRIP_GEOMETRY OUTDIR [busy|limit]
#
# With "none" no window manager runs and the strip moves itself. A screenshot of the strip
# is left in OUTDIR. "busy" checks only that a drag begun while the program is busy still
# moves the strip as far as the pointer went; "limit" that a save beyond the file-size limit
# (ulimit -f) fails in one line and the program ends well. Exits 77 (skipped) when an X tool
# is missing.
set -euo pipefail

wm=$1 tivral=$2 strip_geometry=$3 outdir=$4 mode=${5-}

label="$wm${mode:+, $mode}"
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
load_geometry "$strip_geometry"

# Sets `seen` to "x y width height" of the strip on the screen; true when that is `$1`.
seen=
strip_at() {
  seen=$(xwininfo -id "$win" 2>/dev/null | awk '
    /Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
    /Width:/ {w = $2} /Height:/ {h = $2} END {print x, y, w, h}')
  [[ $seen == "$1" ]]
}
expect_at() { poll 20000 strip_at "$1" || fail "$2: the strip is at ($seen), expected ($1)"; }

# With the left button down at (x, y) over the strip at (left, top): rocks the pointer a
# pixel down and back until the strip starts to follow. Sets ref_y to the pointer's y as
# its move began: the move starts from wherever the pointer is by then, y or y + 1.
rock=0
rocked_and_left() {
  rock=$((1 - rock))
  xdotool mousemove --sync "$1" $(($2 + rock))
  poll_quiet=1 poll 250 strip_left "$2" "$3" "$4"
}
await_move() {
  poll 30000 rocked_and_left "$@" || fail "the strip did not follow the pointer from ($1, $2)"
}
strip_left() {
  strip_at "" || true
  case $seen in
    "$2 $(($3 + 1)) $width $height") ref_y=$1 ;;
    "$2 $(($3 - 1)) $width $height") ref_y=$(($1 + 1)) ;;
    "$2 $3 $width $height") return 1 ;;
    *) fail "as the drag began the strip was at ($seen), expected ($2 $3 $width $height)" ;;
  esac
}

# True when the strip is at "$3"; else moves the pointer to (x, y) again, by way of a pixel
# beside it, so that a move that has just begun sees the pointer where it is.
strip_follows() {
  strip_at "$3" && return 0
  xdotool mousemove --sync "$1" $(($2 + 1)) mousemove --sync "$1" "$2"
  return 1
}

settings=$tmp/config-drag
mkdir -p "$settings"
printf '[Tivral]\nWindow.Left=50\nWindow.Top=60\nText.Color=16776960\nBackground.Color=8388608\n' \
  >"$settings/cdplayer.ini"

if [[ $mode == busy ]]; then
  # The user presses on the display and moves on while the program is held up (a handler
  # may pause for a quarter of a second): the strip still follows from the press.
  start_strip "$settings"
  expect_at "50 60 $width $height" "at start-up"
  centre_of $IDC_DISPLAY
  x=$((50 + cx)) y=$((60 + cy))
  pointer_at "$x" "$y"
  kill -STOP "$strip_pid"
  xdotool mousedown 1 mousemove --sync $((x + 10)) $((y + 8))
  kill -CONT "$strip_pid"
  for step in 2 3 4; do
    dx=$((10 * step)) dy=$((30 * step / 4))
    poll 20000 strip_follows $((x + dx)) $((y + dy)) "$((50 + dx)) $((60 + dy)) $width $height" ||
      fail "step $step of a drag begun while busy: the strip is at ($seen), expected ($((50 + dx)) $((60 + dy)))"
  done
  xdotool mouseup 1
  end_with Escape
  echo "PASS ($wm, busy): the strip followed a drag begun while the program was busy"
  exit 0
fi

if [[ $mode == limit ]]; then
  # The settings file is longer than the limit: the save's copy of it cannot be written.
  settings=$tmp/config-limit
  mkdir -p "$settings"
  { printf '; %.0s' {1..1100}; printf '\n[Tivral]\nWindow.Left=50\nWindow.Top=60\n'; } >"$settings/cdplayer.ini"
  cp "$settings/cdplayer.ini" "$tmp/before.ini"
  # Standard error through a pipe, which has no size limit; 1 is 1024 bytes.
  (
    ulimit -f 1
    XDG_CONFIG_HOME=$settings LSAN_OPTIONS=$qt_lsan_options exec "$tivral"
  ) 2> >(cat >"$tmp/limit.log") &
  strip_pid=$!
  started+=("$strip_pid")
  poll 30000 strip_mapped || fail "the strip did not appear"
  end_with Escape
  said=$(grep -c 'settings' "$tmp/limit.log" || true)
  expected="tivral: the settings could not be saved in $settings/cdplayer.ini (File too large); the file is left as it was"
  grep -qxF "$expected" "$tmp/limit.log" && ((said == 1)) || fail "at the limit the save said"$'\n'"$(cat "$tmp/limit.log")"
  cmp -s "$settings/cdplayer.ini" "$tmp/before.ini" || fail "the settings file changed"
  leftover=$(find "$settings" -mindepth 1 ! -name cdplayer.ini)
  [[ -z $leftover ]] || fail "the failed save left behind: $leftover"
  echo "PASS ($wm, limit): a save beyond the file-size limit said so in one line, and the program ended well"
  exit 0
fi

# The stored place, the template's size.
start_strip "$settings"
expect_at "50 60 $width $height" "at start-up"

# A press on ">" belongs to the button: the strip stays. The drag below starts from (50, 60)
# and checks where the strip is as it begins, so a move here would show there.
centre_of $IDC_PLAY
x=$((50 + cx)) y=$((60 + cy))
pointer_at "$x" "$y"
xdotool mousedown 1
for step in 1 2 3 4; do xdotool mousemove --sync $((x + 10 * step)) $((y + 30 * step / 4)); done
xdotool mouseup 1

# A press on the display drags the strip along by as far as the pointer goes.
centre_of $IDC_DISPLAY
x=$((50 + cx)) y=$((60 + cy))
pointer_at "$x" "$y"
xdotool mousedown 1
await_move "$x" "$y" 50 60
for step in 1 2 3 4; do
  dx=$((10 * step)) dy=$((30 * step / 4))
  xdotool mousemove --sync $((x + dx)) $((ref_y + dy))
  expect_at "$((50 + dx)) $((60 + dy)) $width $height" "step $step of the drag from ($x, $y)"
done
xdotool mouseup 1
# The release ended the move: the pointer goes on and the strip stays where it was let go,
# as the settings written at Escape show (the program takes the motion before the key).
pointer_at 600 500

# For people to look at.
import -window "$win" "$outdir/strip-$wm.png" 2>"$tmp/import.log" || fail "no screenshot"

end_with Escape
expect_settings "$settings" Window.Left=90 Window.Top=90 AlwaysOnTop=1 Text.Color=16776960 Background.Color=8388608

# Enter ends the strip and writes nothing; with no settings the strip starts at (0, 0).
settings=$tmp/config-enter
mkdir -p "$settings"
start_strip "$settings"
expect_at "0 0 $width $height" "with no settings"
end_with Return
leftover=$(find "$settings" -mindepth 1)
[[ -z $leftover ]] || fail "Enter left behind: $leftover"

echo "PASS ($wm): strip ${width}x${height}, placed, dragged by the display, not by a button; Escape saved, Enter did not"

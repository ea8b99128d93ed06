#!/usr/bin/env bash
# The real strip on a virtual X server, driven through the server's own input: where it
# appears, that it drags by its surface and not by a button, and what Escape and Enter
# leave in the settings file.
#
#   strip_e2e.sh icewm|none TIVRAL STRIP_GEOMETRY OUTDIR [busy]
#
# With "none" no window manager runs and the strip moves itself. A screenshot of the strip
# is left in OUTDIR. "busy" checks only that a drag begun while the program is busy still
# moves the strip as far as the pointer went. Exits 77 (skipped) when an X tool is missing.
set -euo pipefail

wm=$1 tivral=$2 strip_geometry=$3 outdir=$4 mode=${5-}

for tool in Xvfb xauth mcookie xdotool xwininfo xprop import; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
if [[ $wm != none ]] && ! command -v "$wm" >/dev/null; then
  echo "SKIP: $wm is not installed"
  exit 77
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tivral-e2e.XXXXXX")
started=()

now_us() { echo "${EPOCHREALTIME//[!0-9]/}"; }

# Runs "$@" until it succeeds; fails after `ms` milliseconds. The only waits here are for
# the real windows, which take their own time.
poll() {
  local ms=$1
  shift
  local end=$(($(now_us) + ms * 1000))
  until "$@"; do
    (($(now_us) < end)) || return 1
    sleep 0.02
  done
}

# True once `pid` has ended (a zombie counts: only `wait` reaps it).
exited() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 0
  [[ -z $state || $state == Z ]]
}

# Ends `pid` if it still runs: politely, then for good.
stop() {
  local pid=$1
  kill -CONT "$pid" 2>/dev/null || true
  kill "$pid" 2>/dev/null || return 0
  poll 3000 exited "$pid" || kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

cleanup() {
  local i
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do stop "${started[i]}"; done
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($wm${mode:+, $mode}): $*" >&2
  local log
  for log in "$tmp"/*.log; do
    [[ -s $log ]] && { echo "--- ${log##*/}" >&2; cat "$log" >&2; }
  done
  exit 1
}

# The program and everything it reads stay inside $tmp.
export HOME=$tmp/home XDG_CACHE_HOME=$tmp/cache XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb CDAUDIO_DEVICE=virtual

# A server of our own on whichever display is free, so that parallel runs never meet. While
# looking for a free number, other servers may remove our socket's name in /tmp/.X11-unix;
# clients still reach the server by its abstract socket, but a server that resets (when its
# last client leaves) makes its listeners anew and can lose them, hence -noreset. Its own
# cookie keeps our clients off any other server, and it is started again if unreachable.
server_answers() { xwininfo -root >/dev/null 2>&1; }
start_server() {
  local attempt cookie xvfb_pid
  export XAUTHORITY=$tmp/xauth
  for attempt in 1 2 3; do
    rm -f "$tmp/displayfd"
    mkfifo "$tmp/displayfd"
    cookie=$(mcookie)
    # The server takes every cookie in the file, whatever display it names.
    : >"$XAUTHORITY"
    xauth -q -f "$XAUTHORITY" add :65535 . "$cookie"
    Xvfb -displayfd 3 -auth "$XAUTHORITY" -noreset -screen 0 1024x768x24 -nolisten tcp \
      3>"$tmp/displayfd" >"$tmp/xvfb.log" 2>&1 &
    xvfb_pid=$!
    started+=("$xvfb_pid")
    display=
    read -r -t 10 display <"$tmp/displayfd" || true
    if [[ $display =~ ^[0-9]+$ ]]; then
      xauth -q -f "$XAUTHORITY" add ":$display" . "$cookie"
      export DISPLAY=:$display
      poll 3000 server_answers && return 0
    fi
    echo "attempt $attempt: no X server on display :$display" >&2
    stop "$xvfb_pid"
  done
  fail "Xvfb did not start"
}
start_server

if [[ $wm != none ]]; then
  "$wm" >"$tmp/wm.log" 2>&1 &
  started+=($!)
  wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  poll 10000 wm_ready || fail "$wm did not take the display"
fi

# Sanitizer builds check our Qt programs for leaks at exit; our suppressions join whatever
# the caller already suppresses (the last suppressions= given is the one that counts).
qt_lsan=$tmp/lsan.supp
cat "$(dirname "$0")/lsan.supp" >"$qt_lsan"
if [[ ${LSAN_OPTIONS-} =~ (^|:)suppressions=([^:]*) ]]; then cat "${BASH_REMATCH[2]}" >>"$qt_lsan"; fi
qt_lsan_options=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$qt_lsan

# Where the strip and its controls should be on this display.
timeout 20 env LSAN_OPTIONS="$qt_lsan_options" "$strip_geometry" >"$tmp/geometry.txt" 2>"$tmp/geometry.log" ||
  fail "strip_geometry failed"
read -r _ width height < <(grep '^window ' "$tmp/geometry.txt")
# Sets cx, cy to the centre of control `$1`, relative to the strip's top-left corner.
centre_of() {
  local l t r b
  read -r _ _ l t r b < <(grep "^control $1 " "$tmp/geometry.txt")
  cx=$(((l + r) / 2)) cy=$(((t + b) / 2))
}
readonly IDC_DISPLAY=1002 IDC_PLAY=7

strip_mapped() {
  exited "$strip_pid" && fail "the program ended before its strip appeared"
  # The program's other window, where a notification area runs, is its tray icon: the
  # strip is the one far wider than high.
  local w width height
  win=
  for w in $(xdotool search --all --onlyvisible --pid "$strip_pid" --class '^tivral$' 2>/dev/null); do
    read -r width height < <(xwininfo -id "$w" 2>/dev/null | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w + 0, h + 0}')
    if ((width > 3 * height)); then
      win=$w
      break
    fi
  done
  [[ -n $win ]]
}

# Starts the strip with settings folder `$1`; sets strip_pid and win once it is mapped.
start_strip() {
  XDG_CONFIG_HOME=$1 LSAN_OPTIONS=$qt_lsan_options "$tivral" >"$tmp/strip.log" 2>&1 &
  strip_pid=$!
  started+=("$strip_pid")
  win=
  poll 10000 strip_mapped || fail "the strip did not appear"
}

# Sets `seen` to "x y width height" of the strip on the screen; true when that is `$1`.
seen=
strip_at() {
  seen=$(xwininfo -id "$win" 2>/dev/null | awk '
    /Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
    /Width:/ {w = $2} /Height:/ {h = $2} END {print x, y, w, h}')
  [[ $seen == "$1" ]]
}
expect_at() { poll 5000 strip_at "$1" || fail "$2: the strip is at ($seen), expected ($1)"; }

# Sends `key` to the strip and checks that the program ends well.
end_with() {
  # Only the press: the strip is gone before a release could reach it.
  xdotool keydown --window "$win" "$1"
  poll 10000 exited "$strip_pid" || fail "$1 did not end the program"
  local status=0
  wait "$strip_pid" || status=$?
  ((status == 0)) || fail "the program ended with status $status after $1"
}

# With the left button down at (x, y) over the strip at (left, top): rocks the pointer a
# pixel down and back until the strip starts to follow. Sets ref_y to the pointer's y as
# its move began: the move starts from wherever the pointer is by then, y or y + 1.
await_move() {
  local i
  for ((i = 0; i < 20; i++)); do
    xdotool mousemove --sync "$1" $(($2 + (i % 2 == 0)))
    poll 250 strip_left "$2" "$3" "$4" && return 0
  done
  fail "the strip did not follow the pointer from ($1, $2)"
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

# The settings file in folder `$1` holds exactly the "key=value" pairs that follow, in any
# order: one section, and a key the file lacked is added wherever the store puts it.
expect_settings() {
  local dir=$1 actual expected
  shift
  actual=$(head -n1 "$dir/cdplayer.ini"; tail -n +2 "$dir/cdplayer.ini" | LC_ALL=C sort)
  expected=$(printf '[Tivral]\n'; printf '%s\n' "$@" | LC_ALL=C sort)
  [[ $actual == "$expected" ]] || fail "the settings read"$'\n'"$(cat "$dir/cdplayer.ini")"$'\n'"expected $*"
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
  xdotool mousemove --sync "$x" "$y"
  kill -STOP "$strip_pid"
  xdotool mousedown 1 mousemove --sync $((x + 10)) $((y + 8))
  kill -CONT "$strip_pid"
  for step in 2 3 4; do
    dx=$((10 * step)) dy=$((30 * step / 4))
    poll 5000 strip_follows $((x + dx)) $((y + dy)) "$((50 + dx)) $((60 + dy)) $width $height" ||
      fail "step $step of a drag begun while busy: the strip is at ($seen), expected ($((50 + dx)) $((60 + dy)))"
  done
  xdotool mouseup 1
  end_with Escape
  echo "PASS ($wm, busy): the strip followed a drag begun while the program was busy"
  exit 0
fi

# The stored place, the template's size.
start_strip "$settings"
expect_at "50 60 $width $height" "at start-up"

# A press on ">" belongs to the button: the strip stays. The drag below starts from (50, 60)
# and checks where the strip is as it begins, so a move here would show there.
centre_of $IDC_PLAY
x=$((50 + cx)) y=$((60 + cy))
xdotool mousemove --sync "$x" "$y" mousedown 1
for step in 1 2 3 4; do xdotool mousemove --sync $((x + 10 * step)) $((y + 30 * step / 4)); done
xdotool mouseup 1

# A press on the display drags the strip along by as far as the pointer goes.
centre_of $IDC_DISPLAY
x=$((50 + cx)) y=$((60 + cy))
xdotool mousemove --sync "$x" "$y" mousedown 1
await_move "$x" "$y" 50 60
for step in 1 2 3 4; do
  dx=$((10 * step)) dy=$((30 * step / 4))
  xdotool mousemove --sync $((x + dx)) $((ref_y + dy))
  expect_at "$((50 + dx)) $((60 + dy)) $width $height" "step $step of the drag from ($x, $y)"
done
xdotool mouseup 1
# The release ended the move: the pointer goes on and the strip stays where it was let go,
# as the settings written at Escape show (the program takes the motion before the key).
xdotool mousemove --sync 600 500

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

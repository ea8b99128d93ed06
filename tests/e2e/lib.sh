# Shared by the end-to-end scripts: a virtual X server of the test's own, an optional window
# manager, the real program started and ended, bounded waits. Sourced after the script has
# set `wm` (a window manager's command, or "none") and `label` (what a failure names).
#
# The caller's own environment stays out: the program and everything it reads live in $tmp.

# shellcheck source=tests/e2e/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
require_tools Xvfb xauth mcookie xdotool xwininfo xprop xset import
[[ $wm == none ]] || require_tools "$wm"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tivral-e2e.XXXXXX")
started=()
trap cleanup EXIT

export HOME=$tmp/home XDG_CACHE_HOME=$tmp/cache XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# No message bus: Qt then shows the tray icon through the X notification area. The address
# leads nowhere, whatever the caller's session has: unset, libdbus would look for a bus of
# its own (in XDG_RUNTIME_DIR, or one dbus-launch starts for the display). The player then
# says its one MPRIS2 line (bus_line); a script that needs a bus starts its own.
unset WAYLAND_DISPLAY
export DBUS_SESSION_BUS_ADDRESS=unix:path=$tmp/no-bus
bus_line='^tivral: MPRIS2: cannot reach the session bus \(.*\); media keys and playerctl will not reach the player$'
export QT_QPA_PLATFORM=xcb CDAUDIO_DEVICE=virtual

# A server of our own on whichever display is free, so that parallel runs never meet. While
# looking for a free number, other servers may remove our socket's name in /tmp/.X11-unix;
# clients still reach the server by its abstract socket, but a server that resets (when its
# last client leaves) makes its listeners anew and can lose them, hence -noreset. Its own
# cookie keeps our clients off any other server, and it is started again if unreachable.
# Keys do not repeat on it: a press whose release comes late on a busy machine must not
# reach the program (or the next one) again.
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
    # A script about such resets sets server_resets=yes before sourcing this file (and
    # presses no key: a reset turns key repeat on again).
    Xvfb -displayfd 3 -auth "$XAUTHORITY" $([[ ${server_resets-} == yes ]] || echo -noreset) -screen 0 1024x768x24 -nolisten tcp \
      3>"$tmp/displayfd" >"$tmp/xvfb.log" 2>&1 &
    xvfb_pid=$!
    started+=("$xvfb_pid")
    display=
    read -r -t 10 display <"$tmp/displayfd" || true
    if [[ $display =~ ^[0-9]+$ ]]; then
      xauth -q -f "$XAUTHORITY" add ":$display" . "$cookie"
      export DISPLAY=:$display
      if poll 20000 server_answers; then
        xset r off || fail "key repeat could not be turned off on display :$display"
        return 0
      fi
    fi
    echo "attempt $attempt: no X server on display :$display" >&2
    stop "$xvfb_pid"
  done
  fail "Xvfb did not start"
}
start_server

wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
if [[ $wm != none ]]; then
  "$wm" >"$tmp/wm.log" 2>&1 &
  started+=($!)
  poll 30000 wm_ready || fail "$wm did not take the display"
fi

# Sanitizer builds check our Qt programs for leaks at exit.
qt_lsan_setup

# Where the strip and its controls should be on this display, from STRIP_GEOMETRY's output;
# sets width and height.
load_geometry() {
  timeout 60 env LSAN_OPTIONS="$qt_lsan_options" "$1" >"$tmp/geometry.txt" 2>"$tmp/geometry.log" ||
    fail "strip_geometry failed"
  read -r _ width height < <(grep '^window ' "$tmp/geometry.txt")
}
# Sets cx, cy to the centre of control `$1`, relative to the strip's top-left corner.
centre_of() {
  local l t r b
  read -r _ _ l t r b < <(grep "^control $1 " "$tmp/geometry.txt")
  cx=$(((l + r) / 2)) cy=$(((t + b) / 2))
}
# Sets rl, rt, rw, rh to control `$1`'s rectangle, relative to the strip's top-left corner.
rect_of() {
  local r b
  read -r _ _ rl rt r b < <(grep "^control $1 " "$tmp/geometry.txt")
  rw=$((r - rl)) rh=$((b - rt))
}
readonly IDC_NEXT=5 IDC_PLAY=7 IDC_STOP=8 IDC_DISPLAY=1002

strip_mapped() {
  exited "$strip_pid" && fail "the program ended before its strip appeared"
  # The program's other window, where a notification area runs, is its tray icon: the
  # strip is the one far wider than high.
  local w width height
  win=
  for w in $(xdotool search --all --onlyvisible --pid "$strip_pid" --class '^org\.tivral\.Tivral$' 2>/dev/null); do
    read -r width height < <(xwininfo -id "$w" 2>/dev/null | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w + 0, h + 0}')
    if ((width > 3 * height)); then
      win=$w
      break
    fi
  done
  [[ -n $win ]]
}

# Starts the strip with settings folder `$1` (and arguments, if any follow); sets strip_pid
# and win once it is mapped.
start_strip() {
  XDG_CONFIG_HOME=$1 LSAN_OPTIONS=$qt_lsan_options "$tivral" "${@:2}" >>"$tmp/strip.log" 2>&1 &
  strip_pid=$!
  started+=("$strip_pid")
  win=
  poll 30000 strip_mapped || fail "the strip did not appear"
}

# Gives the strip the keyboard, so that the server's own input (XTEST) reaches it.
strip_focused() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$win" ]] || { xdotool windowfocus "$win" 2>/dev/null; false; }; }
focus_strip() { poll 20000 strip_focused || fail "the strip did not take the keyboard focus"; }

# Presses and releases `key` on the strip and checks that the program ends well. The release
# goes to whatever has the focus then: the strip may be gone already.
end_with() {
  focus_strip
  xdotool key "$1"
  expect_exit "$1"
}

# The program ends, and well, after `$1` (what ended it).
expect_exit() {
  poll 30000 exited "$strip_pid" || fail "$1 did not end the program"
  local status=0
  wait "$strip_pid" || status=$?
  ((status == 0)) || fail "the program ended with status $status after $1"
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

# A click as a hand makes one, button `$1` held down for a moment (a press and a release
# with the same timestamp are not a click); held longer on a busy machine, it is the same.
click() { xdotool mousedown "$1" sleep 0.05 mouseup "$1"; }

# Moves the pointer to (x, y) and waits until it is there. xdotool's own wait would hang on a
# pointer that is there already, since no move then comes.
pointer_at() {
  local at
  at=$(xdotool getmouselocation 2>/dev/null | awk '{print $1, $2}')
  [[ $at == "x:$1 y:$2" ]] || xdotool mousemove --sync "$1" "$2"
}

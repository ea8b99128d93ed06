#!/usr/bin/env bash
# The strip on a Wayland desktop: sway's headless mode, with XWayland or without.
#
#   wayland_e2e.sh TIVRAL WM_REQUESTS VIRTUAL_POINTER native|sway|xwayland
#
# native:   without an X server the strip runs on Wayland itself, where a client cannot learn
#           where its window is: the stored position is written back as it was, the window's
#           app_id is the desktop entry's, and Always On Top stays chosen and says once that
#           the desktop does not grant it, without sending the user to XWayland, which does
#           not help on sway.
# sway:     XWayland runs too, but on sway (XDG_CURRENT_DESKTOP, or SWAYSOCK) the strip still
#           runs natively, at its own size; a virtual pointer drags it, and the stored place
#           stays.
# xwayland: on a desktop named GNOME the strip is an X11 client of XWayland and asks for
#           its stored position (its size hints) and to stay on top (_NET_WM_STATE) as it
#           does on X11; sway centres it instead, and the quit keeps the stored place. Made
#           an X11 client on sway by QT_QPA_PLATFORM=xcb, the strip dragged by the virtual
#           pointer stores where it was dropped.
# sway refuses to run as root: as root, everything runs as nobody. Exits 77 (skipped) when a
# tool is missing or nobody cannot run the program where it was built.
set -euo pipefail

tivral=$1 wm_requests=$2 virtual_pointer=$3 mode=$4

label="wayland, $mode"
# shellcheck source=tests/e2e/common.sh
source "$(dirname "$0")/common.sh"
require_tools sway swaymsg Xwayland xprop xdotool xwininfo /usr/bin/python3

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tivral-wayland.XXXXXX")
started=()
trap cleanup EXIT
qt_lsan_setup

as=()
if (($(id -u) == 0)); then
  require_tools setpriv
  as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  chmod 755 "$tmp"
  for f in "$tivral" "$wm_requests" "$virtual_pointer"; do
    "${as[@]}" test -x "$f" || { echo "SKIP: nobody cannot run $f"; exit 77; }
  done
fi
mkdir -p "$tmp/home" "$tmp/run" "$tmp/config"
chmod 700 "$tmp/run"
chmod 644 "$tmp/lsan.supp"
((${#as[@]} == 0)) || chown nobody:nogroup "$tmp/home" "$tmp/run" "$tmp/config"

# The desktop's environment and nothing of the caller's but the sanitizers' settings, with
# `session` (SWAYSOCK unless emptied, XDG_CURRENT_DESKTOP, QT_QPA_PLATFORM). No message bus:
# nothing else is started behind our back.
session=(sway)
desktop_env() {
  env=(PATH="$PATH" HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run" XDG_CONFIG_HOME="$tmp/config"
    DBUS_SESSION_BUS_ADDRESS=disabled: CDAUDIO_DEVICE=virtual LSAN_OPTIONS="$qt_lsan_options:fast_unwind_on_malloc=0")
  local name
  for name in ASAN_OPTIONS UBSAN_OPTIONS; do [[ -n ${!name-} ]] && env+=("$name=${!name}"); done
  [[ -n $wayland ]] && env+=(WAYLAND_DISPLAY="$wayland")
  [[ -n $display ]] && env+=(DISPLAY="$display")
  for name in "${session[@]}"; do
    if [[ $name != sway ]]; then
      env+=("$name")
    elif [[ -n $sway_socket ]]; then
      env+=(SWAYSOCK="$sway_socket")
    fi
  done
  return 0
}
# Runs "$@" as the desktop's user there.
as_user() {
  desktop_env
  "${as[@]}" env -i "${env[@]}" "$@"
}
# The same in the background, as "spawn ... &": $! is then the program's own PID.
spawn() {
  desktop_env
  exec "${as[@]}" env -i "${env[@]}" "$@"
}

# sway's commands, whatever the strip is told of the session.
swaymsg_() { as_user swaymsg -s "$sway_socket" "$@"; }

wayland= sway_socket= display=
if [[ $mode != native ]]; then
  # Sway's clients learn XWayland's display; ours reads it from the file.
  printf 'xwayland enable\nexec sh -c '\''echo "$DISPLAY" >%s/run/x-display'\''\n' "$tmp" >"$tmp/sway.conf"
else
  echo 'xwayland disable' >"$tmp/sway.conf"
fi
chmod 644 "$tmp/sway.conf"
spawn env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman sway -c "$tmp/sway.conf" \
  >"$tmp/sway.log" 2>&1 &
started+=($!)
sway_up() {
  local s
  for s in "$tmp"/run/sway-ipc.*.sock; do [[ -S $s ]] && sway_socket=$s; done
  for s in "$tmp"/run/wayland-*; do [[ -S $s ]] && wayland=${s##*/}; done
  [[ -n $sway_socket && -n $wayland ]] && swaymsg_ -t get_version >/dev/null 2>&1
}
poll 30000 sway_up || fail "sway did not start"
if [[ $mode != native ]]; then
  xwayland_named() { [[ -s $tmp/run/x-display ]]; }
  poll 30000 xwayland_named || fail "sway named no XWayland display"
  display=$(cat "$tmp/run/x-display")
fi

# The windows sway shows, one a line: shell, app_id (Wayland) or class (X11), and where its
# content is: x y width height.
windows() {
  swaymsg_ -t get_tree | /usr/bin/python3 -c '
import json, sys
def walk(node):
    if node.get("shell"):
        r, w = node["rect"], node["window_rect"]
        print(node["shell"], node.get("app_id") or (node.get("window_properties") or {}).get("class"),
              r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"])
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))'
}
shown_as() { [[ $(windows) == *"$1"* ]]; }
# Where sway shows the strip: x y width height.
strip_place() { windows | awk '$2 == "org.tivral.Tivral" { print $3, $4, $5, $6; exit }'; }

# The virtual pointer, fed one command a line (see virtual_pointer.py).
start_pointer() {
  local size
  size=$(swaymsg_ -t get_outputs | /usr/bin/python3 -c '
import json, sys
r = json.load(sys.stdin)[0]["rect"]
print(r["x"] + r["width"], r["y"] + r["height"])')
  mkfifo "$tmp/pointer.in"
  chmod 666 "$tmp/pointer.in"
  # shellcheck disable=SC2086 # the two numbers of the size
  spawn /usr/bin/python3 "$virtual_pointer" $size <"$tmp/pointer.in" >"$tmp/pointer.out" 2>"$tmp/pointer.log" &
  started+=($!)
  exec 3>"$tmp/pointer.in"
  pointer_ready() { grep -qx ready "$tmp/pointer.out"; }
  poll 30000 pointer_ready || fail "no virtual pointer: $(cat "$tmp/pointer.log")"
}
pointer_said=0
pointer() {
  echo "$*" >&3
  pointer_said=$((pointer_said + 1))
  pointer_took() { (($(grep -cx 'done' "$tmp/pointer.out") >= pointer_said)); }
  poll 30000 pointer_took || fail "the virtual pointer did not take '$*': $(cat "$tmp/pointer.log")"
}
# Presses on the strip's display (left of the middle of its first 17 rows: sway may make an
# X11 strip taller) and moves the pointer until the compositor carries the strip along, then
# a little further, and releases.
drag_strip() {
  local x y w h moved=0 i
  read -r x y w h < <(strip_place)
  pointer to $((x + w / 2)) $((y + 8))
  pointer press
  for ((i = 1; i <= 100; i++)); do
    pointer to $((x + w / 2 + 3 * i)) $((y + 8 + 2 * i))
    if [[ $(strip_place) != "$x $y $w $h" ]]; then
      moved=1
      break
    fi
  done
  ((moved)) || fail "the strip did not follow the pointer from $x,$y"
  pointer to $((x + w / 2 + 3 * i + 30)) $((y + 8 + 2 * i + 20))
  pointer release
}

ini=$tmp/config/cdplayer.ini
stored=$'[Tivral]\nWindow.Left=-40\nWindow.Top=123\nAlwaysOnTop=1\nText.Color=255\nBackground.Color=0'
echo "$stored" >"$ini"
((${#as[@]} == 0)) || chown nobody:nogroup "$ini"

start_strip() {
  spawn "$tivral" >>"$tmp/strip.log" 2>&1 &
  strip_pid=$!
  started+=("$strip_pid")
}
# Quits through the desktop, as its close button would, and waits for a good end.
quit_strip() {
  swaymsg_ "$1 kill" >/dev/null || fail "sway could not close the strip"
  poll 30000 exited "$strip_pid" || fail "closing did not end the program"
  local status=0
  wait "$strip_pid" || status=$?
  ((status == 0)) || fail "the program ended with status $status"
}
on_top_notices() { grep -c 'Always On Top:' "$tmp/strip.log" || true; }

case $mode in
  native)
    start_strip
    poll 30000 shown_as "xdg_shell org.tivral.Tivral" || fail "no Wayland window with the app_id org.tivral.Tivral: $(windows)"
    said() { (($(on_top_notices) > 0)); }
    poll 30000 said || fail "nothing said that Always On Top is not granted"
    quit_strip '[app_id="org.tivral.Tivral"]'
    [[ $(cat "$ini") == "$stored" ]] || fail "the settings changed:"$'\n'"$(cat "$ini")"
    (($(on_top_notices) == 1)) || fail "Always On Top was said $(on_top_notices) times"
    # XWayland keeps nothing on top on sway either: the line does not send the user there.
    ! grep 'Always On Top:' "$tmp/strip.log" | grep -q XWayland ||
      fail "the notice sends a sway user to XWayland: $(grep 'Always On Top:' "$tmp/strip.log")"
    echo "PASS (wayland, native): app_id org.tivral.Tivral, the stored place kept, on-top said once"
    ;;

  sway)
    # Named by the desktop alone, as a session without sway's socket says it.
    session=(XDG_CURRENT_DESKTOP=sway)
    start_strip
    poll 30000 shown_as "xdg_shell org.tivral.Tivral" ||
      fail "on a desktop named sway, no Wayland window with the app_id org.tivral.Tivral: $(windows)"
    quit_strip '[app_id="org.tivral.Tivral"]'
    session=(sway)
    start_pointer
    start_strip
    poll 30000 shown_as "xdg_shell org.tivral.Tivral" ||
      fail "with XWayland there, no Wayland window with the app_id org.tivral.Tivral: $(windows)"
    read -r _ _ w h < <(strip_place)
    ((w == 160 && h == 17)) || fail "the strip is ${w}x$h, not at its own size 160x17"
    drag_strip
    quit_strip '[app_id="org.tivral.Tivral"]'
    [[ $(cat "$ini") == "$stored" ]] || fail "the settings changed:"$'\n'"$(cat "$ini")"
    echo "PASS (wayland, sway): native beside XWayland, 160x17, dragged, the stored place kept"
    ;;

  xwayland)
    # What the strip asks of the window manager, from before it maps.
    spawn "$wm_requests" >"$tmp/requests.txt" 2>"$tmp/requests.log" &
    started+=($!)
    listening() { grep -qx ready "$tmp/requests.txt"; }
    poll 30000 listening || fail "the request watcher did not start"
    session=(XDG_CURRENT_DESKTOP=GNOME)
    start_strip
    poll 30000 shown_as "xwayland org.tivral.Tivral" || fail "on GNOME, no XWayland window of class org.tivral.Tivral: $(windows)"
    win=$(as_user xdotool search --class '^org\.tivral\.Tivral$' | head -n1)
    [[ -n $win ]] || fail "the strip is not on XWayland's display"
    hints=$(as_user xprop -id "$win" WM_NORMAL_HINTS)
    [[ $hints == *"specified location: -40, 123"* ]] || fail "the strip asked for no place, or another:"$'\n'"$hints"
    above_asked() { grep -q "^_NET_WM_STATE $(printf '0x%x' "$win") add _NET_WM_STATE_ABOVE" "$tmp/requests.txt"; }
    poll 30000 above_asked || fail "the strip did not ask to stay on top:"$'\n'"$(cat "$tmp/requests.txt")"
    # Sway centres it; that place is sway's, not the user's.
    [[ $(strip_place) != "-40 123 "* ]] || fail "sway left the strip where it asked to be"
    quit_strip '[class="org.tivral.Tivral"]'
    (($(on_top_notices) == 0)) || fail "on XWayland the strip said on-top is not granted"
    [[ $(cat "$ini") == "$stored" ]] || fail "sway's centring was stored:"$'\n'"$(cat "$ini")"

    # QT_QPA_PLATFORM chooses over sway's own choice; a place the user drags to is stored.
    session=(sway QT_QPA_PLATFORM=xcb)
    start_pointer
    start_strip
    poll 30000 shown_as "xwayland org.tivral.Tivral" || fail "with xcb chosen, no XWayland window: $(windows)"
    win=$(as_user xdotool search --class '^org\.tivral\.Tivral$' | head -n1)
    drag_strip
    x_corner() { as_user xwininfo -id "$win" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { print x, $4 }'; }
    read -r x y < <(x_corner)
    quit_strip '[class="org.tivral.Tivral"]'
    if ! grep -qx "Window.Left=$x" "$ini" || ! grep -qx "Window.Top=$y" "$ini"; then
      fail "the strip was dropped at $x,$y; stored:"$'\n'"$(cat "$ini")"
    fi
    echo "PASS (wayland, xwayland): asks for -40,123 and to stay on top, sway's centring not stored, a drop at $x,$y is"
    ;;
esac

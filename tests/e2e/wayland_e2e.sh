#!/usr/bin/env bash
# The strip on a Wayland desktop: sway's headless mode, with XWayland or without.
#
#   wayland_e2e.sh TIVRAL WM_REQUESTS native|xwayland
#
# native:   without an X server the strip runs on Wayland itself, where a client cannot learn
#           where its window is: the stored position is written back as it was, the window's
#           app_id is the desktop entry's, and Always On Top stays chosen and says once that
#           the desktop does not grant it, without sending the user to XWayland, which does
#           not help on sway.
# xwayland: with both displays and no QT_QPA_PLATFORM the strip is an X11 client of XWayland
#           and asks for its stored position (its size hints) and to stay on top
#           (_NET_WM_STATE) as it does on X11; sway places X11 windows itself and ignores
#           both, as GNOME and KDE do not.
# sway refuses to run as root: as root, everything runs as nobody. Exits 77 (skipped) when a
# tool is missing or nobody cannot run the program where it was built.
set -euo pipefail

tivral=$1 wm_requests=$2 mode=$3

label="wayland, $mode"
# shellcheck source=tests/e2e/common.sh
source "$(dirname "$0")/common.sh"
require_tools sway swaymsg Xwayland xprop xdotool /usr/bin/python3

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tivral-wayland.XXXXXX")
started=()
trap cleanup EXIT
qt_lsan_setup

as=()
if (($(id -u) == 0)); then
  require_tools setpriv
  as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  chmod 755 "$tmp"
  for f in "$tivral" "$wm_requests"; do
    "${as[@]}" test -x "$f" || { echo "SKIP: nobody cannot run $f"; exit 77; }
  done
fi
mkdir -p "$tmp/home" "$tmp/run" "$tmp/config"
chmod 700 "$tmp/run"
chmod 644 "$tmp/lsan.supp"
((${#as[@]} == 0)) || chown nobody:nogroup "$tmp/home" "$tmp/run" "$tmp/config"

# The desktop's environment and nothing of the caller's but the sanitizers' settings. No
# message bus: nothing else is started behind our back.
desktop_env() {
  env=(PATH="$PATH" HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run" XDG_CONFIG_HOME="$tmp/config"
    DBUS_SESSION_BUS_ADDRESS=disabled: CDAUDIO_DEVICE=virtual LSAN_OPTIONS="$qt_lsan_options:fast_unwind_on_malloc=0")
  local name
  for name in ASAN_OPTIONS UBSAN_OPTIONS; do [[ -n ${!name-} ]] && env+=("$name=${!name}"); done
  [[ -n $wayland ]] && env+=(WAYLAND_DISPLAY="$wayland" SWAYSOCK="$sway_socket")
  [[ -n $display ]] && env+=(DISPLAY="$display")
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

wayland= sway_socket= display=
if [[ $mode == xwayland ]]; then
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
  [[ -n $sway_socket && -n $wayland ]] && as_user swaymsg -t get_version >/dev/null 2>&1
}
poll 30000 sway_up || fail "sway did not start"
if [[ $mode == xwayland ]]; then
  xwayland_named() { [[ -s $tmp/run/x-display ]]; }
  poll 30000 xwayland_named || fail "sway named no XWayland display"
  display=$(cat "$tmp/run/x-display")
fi

# The windows sway shows, one a line: shell, app_id (Wayland) or class (X11).
windows() {
  as_user swaymsg -t get_tree | /usr/bin/python3 -c '
import json, sys
def walk(node):
    if node.get("shell"):
        print(node["shell"], node.get("app_id") or (node.get("window_properties") or {}).get("class"))
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))'
}
shown_as() { [[ $(windows) == *"$1"* ]]; }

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
  as_user swaymsg "$1 kill" >/dev/null || fail "sway could not close the strip"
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

  xwayland)
    # What the strip asks of the window manager, from before it maps.
    spawn "$wm_requests" >"$tmp/requests.txt" 2>"$tmp/requests.log" &
    started+=($!)
    listening() { grep -qx ready "$tmp/requests.txt"; }
    poll 30000 listening || fail "the request watcher did not start"
    start_strip
    poll 30000 shown_as "xwayland org.tivral.Tivral" || fail "no XWayland window of class org.tivral.Tivral: $(windows)"
    win=$(as_user xdotool search --class '^org\.tivral\.Tivral$' | head -n1)
    [[ -n $win ]] || fail "the strip is not on XWayland's display"
    hints=$(as_user xprop -id "$win" WM_NORMAL_HINTS)
    [[ $hints == *"specified location: -40, 123"* ]] || fail "the strip asked for no place, or another:"$'\n'"$hints"
    above_asked() { grep -q "^_NET_WM_STATE $(printf '0x%x' "$win") add _NET_WM_STATE_ABOVE" "$tmp/requests.txt"; }
    poll 30000 above_asked || fail "the strip did not ask to stay on top:"$'\n'"$(cat "$tmp/requests.txt")"
    quit_strip '[class="org.tivral.Tivral"]'
    (($(on_top_notices) == 0)) || fail "on XWayland the strip said on-top is not granted"
    echo "PASS (wayland, xwayland): an X11 client asking for -40,123 and to stay on top"
    ;;
esac

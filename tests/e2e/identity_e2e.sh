#!/usr/bin/env bash
# Who the strip says it is, on a virtual X server with a StatusNotifierItem tray on a session
# bus of the test's own (gtk-sni-tray, a real host with its watcher).
#
#   identity_e2e.sh TIVRAL
#
# The window's WM_CLASS is the desktop entry's org.tivral.Tivral and it carries the icon
# (_NET_WM_ICON); the notification item's id and title are "Tivral", its
# icon name the symbolic icon's; an argument is ignored with one line saying so.
# Exits 77 (skipped) when a tool is missing.
set -euo pipefail

tivral=$1

wm=none label="identity"
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
require_tools dbus-daemon dbus-send gtk-sni-tray-standalone
# Leaks are read in full stacks, which reach the Qt calls our suppressions name.
qt_lsan_options+=:fast_unwind_on_malloc=0

start_session_bus
# Property `$2` of interface `$3` at service `$1`, path `$4`, as dbus-send prints it.
property() {
  dbus-send --session --print-reply=literal --dest="$1" "$4" org.freedesktop.DBus.Properties.Get \
    string:"$3" string:"$2" 2>/dev/null
}
watcher() { property org.kde.StatusNotifierWatcher "$1" org.kde.StatusNotifierWatcher /StatusNotifierWatcher; }
host_up() { [[ $(watcher IsStatusNotifierHostRegistered) == *true* ]]; }
tray_settled() { host_up || exited "$tray_pid"; }
# On a busy machine gtk-sni-tray's host now and then asks its own watcher before that is
# there and gives up (a pattern match failure at its start): it is started again then.
for attempt in 1 2 3; do
  gtk-sni-tray-standalone --watcher >>"$tmp/tray.log" 2>&1 &
  tray_pid=$!
  started+=("$tray_pid")
  poll 30000 tray_settled || fail "the tray did not register as a notification host"
  host_up && break
  echo "attempt $attempt: the tray host ended before it registered" >>"$tmp/tray.log"
  ((attempt < 3)) || fail "the tray host ended three times before it registered"
done

# An icon theme of the test's own holds the desktop's version of the program's icon, drawn to
# any size (the program's own pictures are 16 and 32 pixels).
theme=$tmp/share/icons/hicolor
mkdir -p "$theme/scalable/apps"
cp "$(dirname "$0")/../../res/desktop/org.tivral.Tivral.svg" "$theme/scalable/apps/"
printf '[Icon Theme]\nName=Hicolor\nDirectories=scalable/apps\n\n[scalable/apps]\nSize=128\nMinSize=8\nMaxSize=512\nType=Scalable\n' \
  >"$theme/index.theme"
XDG_DATA_DIRS=$tmp/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share} start_strip "$tmp/config" --unknown-option
classes=$(xprop -id "$win" WM_CLASS)
[[ $classes == 'WM_CLASS(STRING) = "tivral", "org.tivral.Tivral"' ]] || fail "the strip's $classes"
icons=$(xprop -id "$win" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
# The program's own pictures, or already the theme's version, which takes their place once
# the strip is shown.
[[ $icons == *"Icon (16 x 16)"*"Icon (32 x 32)"* || $icons == *"Icon (128 x 128)"* ]] ||
  fail "the strip carries the icons: ${icons:-none}"
themed() {
  icons=$(xprop -id "$win" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
  [[ $icons == *"Icon (128 x 128)"* ]]
}
poll 20000 themed || fail "the strip kept its own icons where the theme has one: ${icons:-none}"

item_registered() {
  item=$(watcher RegisteredStatusNotifierItems | tr -s ' \n' '\n\n' | grep -vx 'variant\|array\|\[\|\]\|' | head -n1)
  [[ -n $item ]]
}
poll 30000 item_registered || fail "the player registered no notification item"
# An item is named by its service (its object then at /StatusNotifierItem), or by service
# and path.
service=${item%%/*} path=/StatusNotifierItem
[[ $item == */* ]] && path=/${item#*/}
item_property() { property "$service" "$1" org.kde.StatusNotifierItem "$path" | sed 's/^ *variant *//'; }
for want in "Id Tivral" "Title Tivral" "IconName org.tivral.Tivral-symbolic"; do
  read -r name value <<<"$want"
  got=$(item_property "$name")
  [[ $got == "$value" ]] || fail "the notification item's $name is \"$got\", expected \"$value\""
done

ignored=$(grep -c "^tivral: ignoring '--unknown-option': the player takes no arguments (see --help)$" "$tmp/strip.log" || true)
((ignored == 1)) || fail "the ignored argument was said $ignored times"
end_with Escape
echo "PASS (identity): WM_CLASS, window icon and notification item are org.tivral.Tivral's"

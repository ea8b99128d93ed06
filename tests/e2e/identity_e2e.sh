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
# shellcheck source=tests/e2e/sni_host.sh
source "$(dirname "$0")/sni_host.sh"
start_sni_host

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

await_item
for want in "Id Tivral" "Title Tivral" "IconName org.tivral.Tivral-symbolic"; do
  read -r name value <<<"$want"
  got=$(item_property "$name")
  [[ $got == "$value" ]] || fail "the notification item's $name is \"$got\", expected \"$value\""
done

ignored=$(grep -c "^tivral: ignoring '--unknown-option': the player takes no arguments (see --help)$" "$tmp/strip.log" || true)
((ignored == 1)) || fail "the ignored argument was said $ignored times"
end_with Escape
echo "PASS (identity): WM_CLASS, window icon and notification item are org.tivral.Tivral's"

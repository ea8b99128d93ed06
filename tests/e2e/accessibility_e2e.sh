#!/usr/bin/env bash
# The strip as a screen reader sees it, through AT-SPI on a session bus of the test's own,
# on a virtual X server.
#
#   accessibility_e2e.sh TIVRAL STRIP_GEOMETRY
#
# The strip is a window named "Tivral" whose buttons say what they do, the stop button by
# what pressing it does now, and whose display is a label reading the time shown. Pressing
# Next through AT-SPI sends what a click on it sends; Play and Stop pressed so act too. The
# Track button is named by the number it shows; the track menu it opens is in the tree, its
# items read and chosen through AT-SPI. Started again while the accessibility bus says
# accessibility is off, the strip is not in the tree; switched on (IsEnabled), it is.
# Exits 77 (skipped) when a tool or Debian's python3 with pyatspi is missing.
set -euo pipefail

tivral=$1 strip_geometry=$2

wm=none label="accessibility"
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
require_tools dbus-daemon dbus-send /usr/bin/python3
launcher=/usr/libexec/at-spi-bus-launcher
[[ -x $launcher ]] || { echo "SKIP: at-spi2-core is not installed"; exit 77; }
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIP: /usr/bin/python3 has no pyatspi"; exit 77; }
atspi() { /usr/bin/python3 "$(dirname "$0")/atspi_client.py" "$@" 2>>"$tmp/atspi-client.log"; }
load_geometry "$strip_geometry"
readonly IDC_PREV=3

# A session bus of our own, and the accessibility bus on it.
start_session_bus
# Its status is kept in GSettings; in memory here, where no dconf runs to keep it.
GSETTINGS_BACKEND=memory "$launcher" --launch-immediately >"$tmp/at-spi.log" 2>&1 &
started+=($!)
a11y_address() {
  a11y=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null) &&
    [[ -n ${a11y// /} ]]
}
poll 20000 a11y_address || fail "the accessibility bus did not start"
a11y=${a11y// /}

trace=$tmp/trace.txt
export CDAUDIO_TRACE=$trace QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
start_strip "$tmp/config"
# The Track button shows the track once the poll has read it.
atspi await "Track 1" || fail "no Track button named Track 1 in the accessibility tree"
atspi tree >"$tmp/tree.txt" || fail "no strip in the accessibility tree"
# The registry was started by the accessibility bus; it is ended with the rest.
registry=$(dbus-send --bus="$a11y" --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.GetConnectionUnixProcessID string:org.a11y.atspi.Registry 2>/dev/null | awk '{print $2}')
[[ -n $registry ]] && started+=("$registry")

expected="frame|Tivral||
label|--:--    --:--|The time in the track and the track's length|
push button|Previous track|Goes to the previous track; holding the right button scans back|Press
push button|Track 1|Shows the track number and opens a menu of the disc's tracks|Press
push button|Next track|Goes to the next track; holding the right button scans forward|Press
push button|Play|Plays the disc from the current track|Press
push button|Open the door|Opens the drive's door|Press"
[[ $(cat "$tmp/tree.txt") == "$expected" ]] || fail "the tree reads"$'\n'"$(cat "$tmp/tree.txt")"

lines() { if [[ -e $trace ]]; then wc -l <"$trace"; else echo 0; fi; }
# The commands after line `$1` that act on the drive (the reads, the poll's among them, aside).
acting_since() { awk -F'\t' -v from="$1" 'NR > from && $1 !~ /^status / {print $1}' "$trace"; }
sent_since() { [[ $(acting_since "$1") == *"$2"* ]]; }
await_sent() { poll 20000 sent_since "$1" "$2" || fail "no \"$2\" in the trace since line $1:"$'\n'"$(tail -n +$(($1 + 1)) "$trace")"; }
click_on() {
  local x y
  read -r x y < <(xwininfo -id "$win" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} END {print x, y}')
  centre_of "$1"
  pointer_at $((x + cx)) $((y + cy))
  click 1
}

# Next clicked, back with Previous, then Next pressed as a screen reader presses it.
from=$(lines)
click_on $IDC_NEXT
await_sent "$from" "seek cdaudio to 2"
clicked=$(acting_since "$from")
from=$(lines)
click_on $IDC_PREV
await_sent "$from" "seek cdaudio to 1"
from=$(lines)
atspi press "Next track" || fail "the Press action of Next failed"
await_sent "$from" "seek cdaudio to 2"
pressed=$(acting_since "$from")
[[ $pressed == "$clicked" ]] || fail "Next pressed sent"$'\n'"$pressed"$'\n'"where a click sent"$'\n'"$clicked"

# Play: the stop button now stops, and the display reads the time in the track.
from=$(lines)
atspi press "Play" || fail "the Press action of Play failed"
await_sent "$from" "play cdaudio"
atspi await "Stop" || fail "the stop button is not named Stop while the disc plays"
atspi await label '[0-9]{2}:[0-9]{2} .*' || fail "the display does not read the time while the disc plays"
from=$(lines)
atspi press "Stop" || fail "the Press action of Stop failed"
await_sent "$from" "stop cdaudio wait"
atspi await "Open the door" || fail "the stop button is not named Open the door once stopped"

# The track menu: its items read as the disc's tracks, and one chosen plays that track.
atspi await "Track 2" || fail "the Track button is not named Track 2 after Next"
atspi press "Track 2" || fail "the Press action of the Track button failed"
atspi menu >"$tmp/menu.txt" || fail "no track menu in the accessibility tree"
menu_lines=$(cut -d'|' -f1,2 "$tmp/menu.txt")
expected_menu=$(for i in $(seq 1 12); do echo "menu item|Track $i"; done; printf 'menu item|Data Track\nseparator|\nmenu item|Cancel')
[[ $menu_lines == "$expected_menu" ]] || fail "the track menu reads"$'\n'"$(cat "$tmp/menu.txt")"
from=$(lines)
atspi choose "Track 3" || fail "Track 3 could not be chosen in the menu"
await_sent "$from" "play cdaudio from 3:00:00:1"
atspi await "Track 3" || fail "the Track button is not named Track 3 once it plays track 3"

end_with Escape

# Accessibility off at start-up, on later: the bus's status, and no other way in (neither
# Qt's switch nor the bus's address on the X root window, which the launcher may put there).
a11y_status() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:"$1" >/dev/null
}
a11y_status false || fail "the accessibility bus did not take IsEnabled=false"
xprop -root -remove AT_SPI_BUS 2>/dev/null || true
unset QT_LINUX_ACCESSIBILITY_ALWAYS_ON
from=$(lines)
start_strip "$tmp/config"
# The first poll has run: the strip is set up, with accessibility off.
await_sent "$from" "open cdaudio"
polled() { [[ $(awk -F'\t' -v from="$from" 'NR > from && $1 ~ /^status /' "$trace") ]]; }
poll 20000 polled || fail "the strip did not poll the drive"
atspi absent || fail "the strip is in the tree while accessibility is off"
a11y_status true || fail "the accessibility bus did not take IsEnabled=true"
atspi await "Track 1" || fail "accessibility switched on after start-up does not show the strip"
atspi tree >"$tmp/late-tree.txt" || fail "no strip in the accessibility tree once switched on"
[[ $(cat "$tmp/late-tree.txt") == "$expected" ]] || fail "switched on later, the tree reads"$'\n'"$(cat "$tmp/late-tree.txt")"
atspi press "Play" || fail "the Press action of Play failed once accessibility is on"
await_sent "$(lines)" "play cdaudio"
end_with Escape
echo "PASS (accessibility): the strip's names, Next, Play and Stop pressed and a track chosen through AT-SPI; shown once switched on"

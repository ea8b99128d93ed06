#!/usr/bin/env bash
# MPRIS2 with real clients: a session bus of the test's own and playerctl, against the real
# player on a virtual X server, playing a disc image whose CD-TEXT names the disc and its
# first two tracks, with a catalogue number and the first track's ISRC. What the player
# does is read from the commands it sends its drive.
#
#   mpris_e2e.sh WM TIVRAL STRIP_GEOMETRY BUS_NAME_HOLDER control|instances|nobus|volume|buslost
#
# control:   playerctl lists the player and reads the CD-TEXT titles and the lengths to
#            the microsecond, the ISRC and the catalogue number; Qt's qdbus reads the
#            properties by name; play, pause, next, previous, stop and position send what
#            clicks on the matching buttons send; the status follows a click on the strip,
#            Stop reads Stopped, a rate of 0 is a pause; the volume is set and signalled;
#            the ticks of a playing disc signal nothing, a jump back is one Seeked, a jump
#            of a second while paused too; Quit writes the settings.
# instances: two players get two names; a strip stored off every screen comes back with
#            Raise, and its new place is stored; a player whose name is taken runs on and
#            says so in one line.
# nobus:     with no session bus to reach the player starts and says so in one line.
# volume:    playing to a PulseAudio server of the test's own, the volume set with playerctl
#            is the stream's volume in the server, at once and for the next stream too.
# buslost:   the session bus ends while the player runs: it says so once, and playerctl
#            finds it again on a new bus at the same address.
# Exits 77 (skipped) when a tool is missing.
set -euo pipefail

wm=$1 tivral=$2 strip_geometry=$3 holder=$4 mode=$5

label="mpris, $mode"
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
require_tools playerctl dbus-daemon dbus-send dbus-monitor gdbus
# Qt's own D-Bus client, as KDE has it; Debian keeps it out of PATH.
qdbus=/usr/lib/qt6/bin/qdbus
[[ -x $qdbus ]] || { echo "SKIP: $qdbus is not installed"; exit 77; }
load_geometry "$strip_geometry"
# shellcheck source=tests/e2e/strip_trace.sh
source "$(dirname "$0")/strip_trace.sh"
readonly IDC_PREV=3

# The disc with CD-TEXT that the unit tests read too: tracks of silence, two of two minutes
# and a last one of 18 s 49 frames, whose length the catalogue gives as 00:18.
# libcdio finds a TOC's FILE by its whole path.
truncate -s $(((4 * 60 * 75 + 18 * 75 + 49) * 2352)) "$tmp/disc.bin"
sed -e "s|\"cdtext.bin\"|\"$tmp/disc.bin\"|" -e 's|04:00:00 02:00:00|04:00:00 00:18:49|' \
  "$(dirname "$0")/../platform/cdaudio/cdtext.toc" >"$tmp/disc.toc"
export CDAUDIO_DEVICE=$tmp/disc.toc CDAUDIO_OUTPUT=null

# Waits until the player answers playerctl with `$2`, `$1` being playerctl's arguments.
# The titles are UTF-8, which playerctl writes as they are only in a UTF-8 locale.
answers() { [[ $(LC_ALL=C.UTF-8 playerctl $1 2>/dev/null) == "$2" ]]; }
await_answer() {
  poll 5000 answers "$1" "$2" || fail_trace "\"playerctl $1\" answered \"$(LC_ALL=C.UTF-8 playerctl $1 2>&1)\", not \"$2\""
}
listed() { playerctl -l 2>/dev/null | grep -qx "tivral.instance$1"; }
await_listed() { poll 5000 listed "$1" || fail "playerctl does not list tivral.instance$1: $(playerctl -l 2>&1)"; }

bus_name() { echo "org.mpris.MediaPlayer2.tivral.instance$strip_pid"; }
# Qt's qdbus, given `$1` as a member of the player's interfaces, answers `$2`.
qdbus_reads() { [[ $("$qdbus" "$(bus_name)" /org/mpris/MediaPlayer2 "org.mpris.MediaPlayer2.$1" 2>&1) == "$2" ]]; }
# Sets the player's property `$1` to the GVariant text `$2`, through GLib's client.
gdbus_sets() {
  gdbus call --session --dest "$(bus_name)" --object-path /org/mpris/MediaPlayer2 \
    --method org.freedesktop.DBus.Properties.Set org.mpris.MediaPlayer2.Player "$1" "$2" >/dev/null
}

# A method of the player's interface, called as it is, whatever the player says it can do.
call_player() {
  dbus-send --session --print-reply --dest="$(bus_name)" /org/mpris/MediaPlayer2 \
    "org.mpris.MediaPlayer2.Player.$1" >/dev/null || fail "$1 was refused"
}

# A method of the root interface, as a desktop calls it.
call_root() {
  dbus-send --session --print-reply --dest="org.mpris.MediaPlayer2.tivral.instance$1" /org/mpris/MediaPlayer2 \
    "org.mpris.MediaPlayer2.$2" >/dev/null || fail "$2 was refused"
}

# Runs `$1` (a click or a playerctl command) and waits for the drive command matching the
# awk pattern `$2`; sets `sent` to the commands it sent, the poll's own left out.
sent_by() {
  n0=$(lines)
  eval "$1"
  await_line "$n0" "$2" "\"$1\" sent no command matching $2"
  sent=$(sent_between "$n0" "$found")
}
expect_sent() { [[ $sent == "$1" ]] || fail_trace "sent"$'\n'"$sent"$'\n'"expected"$'\n'"$1"; }
click_on() { pointer_to "$1" && click 1; }

poll_started() { await_line 0 '$1 == "status cdaudio mode" && ++m == 3' "the poll did not start"; }

# Ends the strip with Escape, pressed and released. Several players share this X server, so
# no key may stay down for the next one to receive.
escape_ends() {
  xdotool key --window "$win" Escape 2>/dev/null || true
  expect_exit Escape
}

case $mode in
control)
  start_session_bus
  start_strip "$tmp/config"
  poll_started
  await_listed "$strip_pid"

  # The CD-TEXT: the disc's title and performer, the track's own title and performer.
  meta='{{xesam:title}}|{{xesam:album}}|{{xesam:artist}}|{{mpris:trackid}}|{{mpris:length}}|{{xesam:trackNumber}}'
  await_answer "-p tivral metadata --format $meta" "First Light|Songs of the Strip|Ada Lane|'/org/tivral/Track/1'|120000000|1"
  # The track's ISRC and the disc's catalogue number, under the player's own prefix.
  await_answer "-p tivral metadata --format {{tivral:isrc}}|{{tivral:mcn}}" "DEA123400001|0614141000036"
  # Play starts the track from its start: stopped.
  await_answer "-p tivral status" Stopped

  # Qt's qdbus tries a name as a method first and reads it as a property once the object
  # says that it has no such method.
  for read in Player.PlaybackStatus=Stopped Player.CanGoNext=true Player.CanGoPrevious=false Player.Rate=1 \
    Identity=Tivral CanQuit=true; do
    qdbus_reads "${read%%=*}" "${read#*=}" ||
      fail "qdbus read ${read%%=*} as \"$("$qdbus" "$(bus_name)" /org/mpris/MediaPlayer2 "org.mpris.MediaPlayer2.${read%%=*}" 2>&1)\""
  done
  ! "$qdbus" "$(bus_name)" /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Player.NoSuchThing >/dev/null 2>&1 ||
    fail "qdbus read a property the player does not have"

  # ">" by hand; the status follows it.
  sent_by "click_on $IDC_PLAY" '$1 ~ /^play cdaudio/'
  play_click=$sent
  expect_sent $'status cdaudio mode\nstatus cdaudio ready\nplay cdaudio'
  await_line "$found" '$1 == "status cdaudio mode" && $2 ~ /^play/' "the drive does not play after \">\""
  await_answer "-p tivral status" Playing

  # Pause is "||" while the drive plays; Play is ">" once the mode is read.
  sent_by "playerctl -p tivral pause" '$1 == "stop cdaudio wait"'
  expect_sent $'status cdaudio mode\nstop cdaudio wait'
  await_answer "-p tivral status" Paused
  sent_by "playerctl -p tivral play" '$1 ~ /^play cdaudio/'
  expect_sent "status cdaudio mode"$'\n'"$play_click"
  await_answer "-p tivral status" Playing
  sent_by "click_on $IDC_STOP" '$1 == "stop cdaudio wait"'
  expect_sent $'status cdaudio mode\nstop cdaudio wait'
  await_answer "-p tivral status" Paused

  # Next and Previous are ">>" and "<<", from the same place.
  sent_by "click_on $IDC_NEXT" '$1 ~ /^seek cdaudio to 2$/'
  next_click=$sent
  expect_sent $'status cdaudio mode\nstatus cdaudio ready\nstatus cdaudio current track wait\nstatus cdaudio position wait\nseek cdaudio to 2'
  sent_by "click_on $IDC_PREV" '$1 ~ /^seek cdaudio to 1$/'
  prev_click=$sent
  expect_sent $'status cdaudio current track wait\nstatus cdaudio position wait\nseek cdaudio to 1'
  sent_by "playerctl -p tivral next" '$1 ~ /^seek cdaudio to 2$/'
  expect_sent "$next_click"
  await_answer "-p tivral metadata --format {{xesam:title}}|{{xesam:album}}|{{xesam:artist}}" "Zweites Lied über|Songs of the Strip|The Testers"
  # A track without an ISRC has none, on a disc that keeps its number.
  await_answer "-p tivral metadata --format {{tivral:isrc}}|{{tivral:mcn}}" "|0614141000036"
  sent_by "playerctl -p tivral previous" '$1 ~ /^seek cdaudio to 1$/'
  expect_sent "$prev_click"
  await_answer "-p tivral metadata xesam:title" "First Light"

  # A position inside the track: sought while stopped, played from while playing.
  sent_by "playerctl -p tivral position 30" '$1 ~ /^seek cdaudio to 01:/'
  expect_sent "seek cdaudio to 01:00:30:00"
  await_answer "-p tivral position" "30.000000"
  sent_by "playerctl -p tivral play" '$1 ~ /^play cdaudio/'
  [[ ${sent##*$'\n'} == "play cdaudio" ]] || fail_trace "Play after a seek did not resume there: $sent"
  await_answer "-p tivral status" Playing

  # While it plays the ticks change nothing a desktop is told of; a jump back is a Seeked.
  dbus-monitor --session "type='signal',path='/org/mpris/MediaPlayer2'" >"$tmp/signals.txt" 2>&1 &
  monitor_pid=$!
  started+=("$monitor_pid")
  poll 5000 grep -qs NameAcquired "$tmp/signals.txt" || fail "dbus-monitor did not start"
  n=$(lines)
  await_line "$n" '$1 == "status cdaudio mode" && $2 ~ /^play/ && ++m == 3' "three ticks while playing"
  sent_by "playerctl -p tivral position 10-" '$1 ~ /^play cdaudio from 01:/'
  [[ $sent =~ ^"play cdaudio from 01:00:2"[0-9]":"[0-9][0-9]$ ]] || fail_trace "10 s back from 00:3x sent $sent"
  signalled() { grep -c "member=$1" "$tmp/signals.txt" || true; }
  seeked() { (($(signalled Seeked) >= 1)); }
  poll 5000 seeked || fail_trace "no Seeked after the jump back:"$'\n'"$(cat "$tmp/signals.txt")"
  stop "$monitor_pid"
  (($(signalled PropertiesChanged) == 0)) || fail "properties changed while nothing but the place did:"$'\n'"$(cat "$tmp/signals.txt")"
  (($(signalled Seeked) == 1)) || fail "more than one Seeked for one jump"

  # A rate of 0 is a pause; a jump of a second while paused is a Seeked; the volume is set,
  # signalled and read back.
  dbus-monitor --session "type='signal',path='/org/mpris/MediaPlayer2'" >"$tmp/signals.txt" 2>&1 &
  monitor_pid=$!
  started+=("$monitor_pid")
  poll 5000 grep -qs NameAcquired "$tmp/signals.txt" || fail "dbus-monitor did not start"
  sent_by "gdbus_sets Rate '<0.0>'" '$1 == "stop cdaudio wait"'
  expect_sent $'status cdaudio mode\nstop cdaudio wait'
  await_answer "-p tivral status" Paused
  sent_by "playerctl -p tivral position 1-" '$1 ~ /^seek cdaudio to 01:/'
  poll 5000 seeked || fail_trace "no Seeked after a jump of a second while paused:"$'\n'"$(cat "$tmp/signals.txt")"
  playerctl -p tivral volume 0.25
  await_answer "-p tivral volume" 0.250000
  volume_signalled() { grep -A8 'member=PropertiesChanged' "$tmp/signals.txt" | grep -A1 '"Volume"' | grep -q 'double 0.25'; }
  poll 5000 volume_signalled || fail "no PropertiesChanged for the volume:"$'\n'"$(cat "$tmp/signals.txt")"
  ! gdbus_sets Volume '<"loud">' 2>/dev/null || fail "a volume that is no number was taken"
  stop "$monitor_pid"

  # Stop goes back to the track's start, from where the next Play starts: stopped.
  sent_by "playerctl -p tivral stop" '$1 ~ /^seek cdaudio to/'
  expect_sent $'status cdaudio mode\nseek cdaudio to 1'
  await_answer "-p tivral status" Stopped
  sent_by "playerctl -p tivral play" '$1 ~ /^play cdaudio/'
  [[ ${sent##*$'\n'} == "play cdaudio from 1" ]] || fail_trace "Play after Stop sent $sent"

  # The last track: its length to the microsecond, and no next track to go to. Next plays
  # the next track once the poll has read the drive playing.
  await_line "$found" '$1 == "status cdaudio mode" && $2 ~ /^play/' "the drive does not play after Play"
  sent_by "playerctl -p tivral next" '$1 == "play cdaudio from 2"'
  sent_by "playerctl -p tivral next" '$1 == "play cdaudio from 3"'
  await_answer "-p tivral metadata --format {{xesam:trackNumber}}|{{mpris:length}}" "3|18653333"
  poll 5000 qdbus_reads Player.CanGoNext false || fail "CanGoNext on the last track"
  # playerctl refuses Next here; a client that calls it anyway gets nothing. Requests are
  # taken in turn: what the pause after it sends is all that Next sent too.
  sent_by "call_player Next; playerctl -p tivral pause" '$1 == "stop cdaudio wait"'
  expect_sent $'status cdaudio mode\nstop cdaudio wait'
  expect_all_succeeded 0

  # Quit shuts down as the menu's Quit does: the drive closed, the settings written.
  call_root "$strip_pid" Quit
  expect_exit Quit
  await_line 0 '$1 == "close cdaudio"' "Quit did not close the drive"
  expect_settings "$tmp/config" Window.Left=0 Window.Top=0 AlwaysOnTop=1 Text.Color=65280 Background.Color=0
  echo "PASS (mpris, control): playerctl read the CD-TEXT and its commands sent what the buttons send"
  ;;

instances)
  start_session_bus
  start_strip "$tmp/one"
  first=$strip_pid
  start_strip "$tmp/two"
  await_listed "$first"
  await_listed "$strip_pid"
  playerctl -p "tivral.instance$first" status >/dev/null || fail "the first player does not answer by its name"
  call_root "$strip_pid" Quit
  expect_exit "Quit of the second player"
  strip_pid=$first
  call_root "$strip_pid" Quit
  expect_exit "Quit of the first player"

  # A strip stored where no screen is (the virtual screen is 1024 x 768).
  mkdir -p "$tmp/lost"
  printf '[Tivral]\nWindow.Left=5000\nWindow.Top=5000\n' >"$tmp/lost/cdplayer.ini"
  start_strip "$tmp/lost"
  await_listed "$strip_pid"
  place() { xwininfo -id "$win" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} END {print x, y}'; }
  [[ $(place) == "5000 5000" ]] || fail "the strip is not where its settings put it: $(place)"
  on_screen() { local x y; read -r x y < <(place); ((x >= 0 && y >= 0 && x + width <= 1024 && y + height <= 768)); }
  call_root "$strip_pid" Raise
  poll 5000 on_screen || fail "Raise left the strip at $(place)"
  call_root "$strip_pid" Quit
  expect_exit Quit
  expect_settings "$tmp/lost" Window.Left=0 Window.Top=0 AlwaysOnTop=1 Text.Color=65280 Background.Color=0

  # The name taken before the player starts: the player's PID is its shell's, kept by exec.
  mkdir -p "$tmp/taken"
  XDG_CONFIG_HOME=$tmp/taken LSAN_OPTIONS=$qt_lsan_options bash -c '
    "$1" "org.mpris.MediaPlayer2.tivral.instance$$" >"$2" 2>&1 &
    echo $! >"$3"
    for ((i = 0; i < 500; i++)); do grep -q held "$2" && exec "$4"; sleep 0.02; done
    exit 3' _ "$holder" "$tmp/holder.log" "$tmp/holder.pid" "$tivral" >>"$tmp/strip.log" 2>&1 &
  strip_pid=$!
  started+=("$strip_pid")
  poll 5000 grep -qs . "$tmp/holder.pid" || fail "the name holder did not start"
  started+=("$(cat "$tmp/holder.pid")")
  win=
  poll 10000 strip_mapped || fail "the strip did not appear with its name taken"
  said() { grep -q "^tivral: MPRIS2: the session bus name org.mpris.MediaPlayer2.tivral.instance$strip_pid is taken;" "$tmp/strip.log"; }
  poll 5000 said || fail "the taken name was not said"
  (($(grep -c MPRIS2 "$tmp/strip.log") == 1)) || fail "the taken name was said more than once"
  escape_ends
  echo "PASS (mpris, instances): two names, Raise brought the strip back, a taken name was said"
  ;;

volume)
  require_tools pulseaudio pactl
  # shellcheck source=tests/e2e/sound_server.sh
  source "$(dirname "$0")/sound_server.sh"
  # The sound server's folder and environment; the X server stays the strip's.
  display=$DISPLAY
  sound_server_start "$tmp/sound" pulseaudio || fail "PulseAudio did not start"
  started+=("${server_pids[@]}")
  export DISPLAY=$display CDAUDIO_OUTPUT=default
  start_session_bus
  start_strip "$tmp/config"
  poll_started
  await_listed "$strip_pid"
  playerctl -p tivral play
  # The stream's volume as the server has it: linear 0.5 is 79 % on its cubic scale.
  stream_volume() { pactl list sink-inputs | awk '/^[[:space:]]*Volume:/ {print $5; exit}'; }
  streaming() { [[ -n $(stream_volume) ]]; }
  poll 10000 streaming || fail "no stream in the server: $(pactl list short sink-inputs)"
  [[ $(stream_volume) == 100% ]] || fail "the stream began at $(stream_volume)"
  playerctl -p tivral volume 0.5
  at_half() { [[ $(stream_volume) == 79% ]]; }
  poll 10000 at_half || fail "the stream's volume is $(stream_volume) after volume 0.5"
  # A new stream (a play after the output was let go of) begins at the volume set.
  playerctl -p tivral stop
  gone() { [[ -z $(stream_volume) ]]; }
  poll 20000 gone || fail "the stream stayed after the play stopped"
  playerctl -p tivral play
  poll 10000 streaming || fail "no stream for the next play"
  [[ $(stream_volume) == 79% ]] || fail "the next stream began at $(stream_volume)"
  escape_ends
  echo "PASS (mpris, volume): the volume set through MPRIS is the stream's in PulseAudio"
  ;;

nobus)
  # A bus address that leads nowhere; without one libdbus might start a bus of its own.
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$tmp/no-bus
  start_strip "$tmp/config"
  poll_started
  said() { grep -Eq "$bus_line" "$tmp/strip.log"; }
  poll 5000 said || fail "no line said that the session bus cannot be reached"
  (($(wc -l <"$tmp/strip.log") == 1)) || fail "more than the one line on standard error"
  escape_ends
  echo "PASS (mpris, nobus): the player ran without a session bus and said so: $(cat "$tmp/strip.log")"
  ;;
buslost)
  # A bus at an address of the test's choosing, so that a second one can take it over; the
  # player knows it by that address alone (the bus's guid changes).
  here=unix:path=$tmp/bus
  start_bus_here() {
    start_session_bus "$here"
    export DBUS_SESSION_BUS_ADDRESS=$here
  }
  start_bus_here
  start_strip "$tmp/config"
  poll_started
  await_listed "$strip_pid"
  before=$(playerctl -p "tivral.instance$strip_pid" status 2>&1)

  kill "$bus_pid"
  wait "$bus_pid" 2>/dev/null || true
  gone_line="tivral: MPRIS2: the session bus went away; media keys and playerctl will not reach the player until a bus is back at the same address"
  said_gone() { grep -qxF "$gone_line" "$tmp/strip.log"; }
  poll 10000 said_gone || fail "nothing said that the session bus went away: $(cat "$tmp/strip.log")"

  start_bus_here
  await_listed "$strip_pid"
  # It answers as it did before the loss, from the state it kept.
  await_answer "-p tivral.instance$strip_pid status" "$before"
  (($(grep -cxF "$gone_line" "$tmp/strip.log") == 1)) || fail "the loss was said more than once: $(cat "$tmp/strip.log")"
  escape_ends
  echo "PASS (mpris, buslost): the loss of the bus said once; on the bus again at the same address"
  ;;
esac

#!/usr/bin/env bash
# A sound server that stalls while a disc image plays to it (stopped, then continued): the
# place the device answers follows what the server plays. While it is stopped the place
# holds, near where the stop found it; once it goes on the place moves on from there. It
# never moves backwards during the play.
#
#   stall_e2e.sh TIVRAL_MCI DISC.cue
set -euo pipefail

mci=$1 cue=$2 label=stall
# shellcheck source=tests/e2e/common.sh
source "$(dirname "$0")/common.sh"
require_tools pulseaudio pactl
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tivral-stall.XXXXXX")
started=()
trap cleanup EXIT
fail_notes() { echo "places seen: ${seen[*]-}"; }

# shellcheck source=tests/e2e/sound_server.sh
source "$(dirname "$0")/sound_server.sh"
sound_server_start "$tmp" pulseaudio || fail "PulseAudio did not start"
server=${server_pids[0]}
# Ended as the script's own: continued first, should a failure leave it stopped.
started+=("$server")

# One session, commands in and replies out, as a program keeps its channel open.
mkfifo "$tmp/commands" "$tmp/replies"
CDAUDIO_DEVICE=$cue CDAUDIO_OUTPUT=pulse "$mci" <"$tmp/commands" >"$tmp/replies" 2>"$tmp/mci.log" &
started+=($!)
exec 3>"$tmp/commands" 4<"$tmp/replies"
ask() {
  echo "$1" >&3
  IFS= read -r -t 20 reply <&4 || fail "no reply to '$1'"
  reply=${reply%%$'\t'*}
}

seen=()
place=0
# Reads the place, which must not be before the last one read.
look() {
  ask "status cdaudio position"
  local now
  now=$(msf_frames "$reply")
  seen+=("$reply")
  ((now >= place)) || fail "the place went back from $place to $now"
  place=$now
}
after() {
  look
  ((place >= $1))
}
past() {
  look
  ((place > $1))
}

ask "set cdaudio time format msf"
ask "play cdaudio from 00:02:00 to 01:00:00"
poll 20000 after $((4 * 75)) || fail "the play did not reach 00:04:00"

kill -STOP "$server"
look
stopped=$place
# The server plays nothing while stopped: what it holds is not heard. The place may run on
# a moment before the stall shows (the server's answers stop), never three seconds;
# one worked out from the time alone would run on to all it holds, seconds more. The stall
# lasts as long as this bound, the only wait here that is for a time, not for a state.
if poll_quiet=1 poll 8000 past $((stopped + 225)); then
  fail "with the server stopped at $stopped the place ran on to $place"
fi

kill -CONT "$server"
poll 20000 after $((stopped + 3 * 75)) || fail "after the stall the place did not move on from $stopped"
ask "stop cdaudio"
echo "PASS (stall): the place held at $stopped while the server was stopped, and moved on after"

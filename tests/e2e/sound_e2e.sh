#!/usr/bin/env bash
# Real audio out: a disc image played to ALSA's "default" PCM, as on a desktop, reaches a
# sound server of the test's own, whose null sink is recorded. The play crosses from one
# track into the next; what the server played must be those sectors, unbroken and unchanged
# to the last frame, and the play must end by itself when they have been heard, not later.
# SERVER is "pulseaudio" or "pipewire" (with its Pulse server and WirePlumber, as GNOME
# runs it). OUTPUT is what CDAUDIO_OUTPUT names: "default" (the server spoken to directly,
# as it answers) unless given, or "alsa:default" (through ALSA's pulse plugin).
#
# With "restart", the servers are ended while a play goes on and started again: the play
# goes on unheard, and is heard again by itself from where it has got to, to its end.
#
#   sound_e2e.sh TIVRAL_MCI HEARD_CHECK DISC.cue SERVER [OUTPUT [play|restart]]
set -euo pipefail

mci=$1 heard_check=$2 cue=$3 server=$4 output=${5:-default} mode=${6:-play}
label="sound, $server"
# shellcheck source=tests/e2e/common.sh
source "$(dirname "$0")/common.sh"
case $server in
pulseaudio) require_tools pulseaudio ;;
pipewire) require_tools pipewire pipewire-pulse wireplumber dbus-daemon dbus-send ;;
esac
require_tools pactl parec
# shellcheck source=tests/e2e/sound_server.sh
source "$(dirname "$0")/sound_server.sh"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tivral-sound.XXXXXX")
started=() server_pids=()
# The servers by their own PIDs (a restart makes new ones), then the script's own.
trap 'sound_server_stop; cleanup' EXIT

sound_server_start "$tmp" "$server" || fail "$server did not start"

# Records what the null sink plays into `$1`.
record() {
  parec -d heard.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=20 \
    "$1" 2>>"$tmp/parec.log" &
  started+=($!)
  recording() { pactl list short source-outputs | grep -q .; }
  poll 20000 recording || fail "parec did not start recording"
}
record "$tmp/heard.raw"

export CDAUDIO_DEVICE=$cue CDAUDIO_OUTPUT=$output
# The demo disc's second track ends in sound, and a short silence leads into the third.
third=$("$mci" "set cdaudio time format tmsf" "seek cdaudio to 3" "set cdaudio time format msf" \
  "status cdaudio position" | sed -n 4p | cut -f1)
[[ $third =~ ^[0-9]{2}:[0-9]{2}:[0-9]{2}$ ]] || fail "no start for track 3: '$third'"
from=$(($(msf_frames "$third") - 75))
to=$((from + 150))

# One session, fed a command at a time, so that the play is timed from its command to its
# reply, without the tool's start.
coproc MCI { exec timeout 60 "$mci" 2>"$tmp/mci.log"; }
started+=("$MCI_PID")
ask() {
  echo "$1" >&"${MCI[1]}"
  read -r -t 30 reply <&"${MCI[0]}" || fail "no reply to \"$1\""
  replies+=$reply$'\n'
}
replies=
ask "set cdaudio time format msf"

if [[ $mode == restart ]]; then
  to=$((from + 8 * 75))
  ask "play cdaudio from $(frames_msf $from) to $(frames_msf $to)"
  place() { ask "status cdaudio position" && msf_frames "${reply%%$'\t'*}"; }
  past() { (($(place) >= $1)); }
  poll 20000 past $((from + 75)) || fail "the play did not get under way: $replies"
  sound_server_stop
  # Unheard, the play goes on.
  poll 20000 past $((from + 150)) || fail "the play did not go on without a server: $replies"
  ask "status cdaudio mode"
  [[ ${reply%%$'\t'*} == playing ]] || fail "not playing without a server: $replies"
  sound_server_run || fail "$server did not start again"
  record "$tmp/again.raw"
  # What is heard from here on must be the play from here on, to its end.
  resumed=$(place)
  stopped() { ask "status cdaudio mode" && [[ ${reply%%$'\t'*} == stopped ]]; }
  poll 20000 stopped || fail "the play did not end: $replies"
  check=("$heard_check" "$tmp/again.raw" "${cue%.cue}.bin" $((resumed - 150)) $((to - 150)) tail)
  poll 20000 "${check[@]}" >/dev/null 2>&1 || { "${check[@]}" || true; fail "what was heard again is not the play"; }
  "${check[@]}"
  echo "PASS (sound, $server, restart): heard again from $(frames_msf "$resumed") to $(frames_msf $to) ($output)"
  exit 0
fi

start=$(now_us)
ask "play cdaudio from $(frames_msf $from) to $(frames_msf $to) wait"
took_ms=$((($(now_us) - start) / 1000))
ask "status cdaudio mode"
ask "status cdaudio position"
echo "$replies"
[[ $(sed -n 2p <<<"$replies" | cut -f2) == "0 done" ]] || fail "the play failed: $replies"
[[ $(sed -n 3p <<<"$replies" | cut -f1) == stopped ]] || fail "not stopped after the play"
[[ $(sed -n 4p <<<"$replies" | cut -f1) == "$(frames_msf $((to - 1)))" ]] || fail "not at the play's last frame"
# Ending sooner would mean the play was over before it could have been heard. PipeWire
# says when it has played the end: much later would mean that it was guessed from the time
# (the bound leaves room for a busy machine). PulseAudio, while recorded, still ends late.
((took_ms >= 1900)) || fail "two seconds of play ended after $took_ms ms"
[[ $server != pipewire ]] || ((took_ms <= 2500)) || fail "two seconds of play ended only after $took_ms ms"

# What the server has played reaches the recording a moment later. Sectors count from the
# disc's first frame after the two-second lead-in.
check=("$heard_check" "$tmp/heard.raw" "${cue%.cue}.bin" $((from - 150)) $((to - 150)))
poll 20000 "${check[@]}" >/dev/null 2>&1 || { "${check[@]}" || true; fail "what was heard is not the disc"; }
"${check[@]}"
echo "PASS (sound, $server): $(frames_msf $from) to $(frames_msf $to) heard ($output) in $took_ms ms"

#!/usr/bin/env bash
# Real audio out: a disc image played to ALSA's "default" PCM, as on a desktop, reaches a
# PulseAudio server of the test's own, whose null sink is recorded. The play crosses from
# one track into the next; what the server played must be those sectors, unbroken and
# unchanged to the last frame, and the play must end by itself when they have been heard.
# OUTPUT is what CDAUDIO_OUTPUT names: "default" (the server spoken to directly, as it
# answers) unless given, or "alsa:default" (through ALSA's pulse plugin).
#
#   sound_e2e.sh TIVRAL_MCI HEARD_CHECK DISC.cue [OUTPUT]
set -euo pipefail

mci=$1 heard_check=$2 cue=$3 output=${4:-default}
for tool in pulseaudio pactl parec; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tivral-sound.XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL (sound): $*" >&2
  local log
  for log in "$tmp"/*.log; do [[ -s $log ]] && { echo "--- ${log##*/}" >&2; tail -20 "$log" >&2; }; done
  exit 1
}

# shellcheck source=tests/e2e/poll.sh
source "$(dirname "$0")/poll.sh"
# shellcheck source=tests/e2e/pulse_server.sh
source "$(dirname "$0")/pulse_server.sh"
pulse_server_start "$tmp" || fail "PulseAudio did not start"
pids+=("$pulse_pid")

parec -d heard.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=20 \
  "$tmp/heard.raw" 2>"$tmp/parec.log" &
pids+=($!)
recording() { pactl list short source-outputs | grep -q .; }
poll 20000 recording || fail "parec did not start recording"

msf_frames() {
  local m s f
  IFS=: read -r m s f <<<"$1"
  echo $(((10#$m * 60 + 10#$s) * 75 + 10#$f))
}
frames_msf() { printf '%02d:%02d:%02d' $(($1 / 4500)) $(($1 / 75 % 60)) $(($1 % 75)); }

export CDAUDIO_DEVICE=$cue CDAUDIO_OUTPUT=$output
# The demo disc's second track ends in sound, and a short silence leads into the third.
third=$("$mci" "set cdaudio time format tmsf" "seek cdaudio to 3" "set cdaudio time format msf" \
  "status cdaudio position" | sed -n 4p | cut -f1)
[[ $third =~ ^[0-9]{2}:[0-9]{2}:[0-9]{2}$ ]] || fail "no start for track 3: '$third'"
from=$(($(msf_frames "$third") - 75))
to=$((from + 150))

start=$(now_us)
replies=$(timeout 60 "$mci" "set cdaudio time format msf" \
  "play cdaudio from $(frames_msf $from) to $(frames_msf $to) wait" \
  "status cdaudio mode" "status cdaudio position" 2>"$tmp/mci.log") || fail "the play did not end: $replies"
took_ms=$((($(now_us) - start) / 1000))
echo "$replies"
[[ $(sed -n 3p <<<"$replies" | cut -f1) == stopped ]] || fail "not stopped after the play"
[[ $(sed -n 4p <<<"$replies" | cut -f1) == "$(frames_msf $((to - 1)))" ]] || fail "not at the play's last frame"
# Ending sooner would mean the play was over before it could have been heard.
((took_ms >= 1900)) || fail "two seconds of play ended after $took_ms ms"

# What the server has played reaches the recording a moment later. Sectors count from the
# disc's first frame after the two-second lead-in.
check=("$heard_check" "$tmp/heard.raw" "${cue%.cue}.bin" $((from - 150)) $((to - 150)))
poll 20000 "${check[@]}" >/dev/null 2>&1 || { "${check[@]}" || true; fail "what was heard is not the disc"; }
"${check[@]}"
echo "PASS (sound): $(frames_msf $from) to $(frames_msf $to) heard through PulseAudio ($output) in $took_ms ms"

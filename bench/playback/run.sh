#!/usr/bin/env bash
# Playback as a listener hears it and a battery pays for it, through a PulseAudio server of
# our own (one null sink, "heard") and ALSA's PCMs; the strip is the real program on a
# virtual X server, its play button pressed by xdotool. Measure a Release build.
#
#   bench/playback/run.sh BUILD_DIR [ROUNDS] [SECONDS]   (3 rounds of 10 s unless given)
#
# - Latency: from a command sent while playing (play from the next track, a scan 4 s on, a
#   stop) to its effect at the sink's monitor; beside a PulseAudio stream of our own,
#   flushed and refilled, which is what the sound server itself takes.
# - CPU and wakeups (voluntary context switches) a second while playing, the whole process
#   and the playback side (every thread but the user-interface thread), in each round
#   beside aplay and paplay playing the same audio to the same server; to ALSA's null and
#   file PCMs beside the CPU aplay takes to hand the same audio to the same PCM at once.
# - CPU and wakeups a second of the strip standing still on the disc, stopped, beside the
#   plain Qt program (tivral_bare_qt) showing the same, and beside it waking once a second
#   as the strip's poll does (tivral_bare_qt --tick).
# - Resident memory of the strip stopped, playing and stopped again (once it has let go of
#   its output), and what grew while playing.
#
# OUTPUTS names the strip's outputs through the server (default: "default alsa:default",
# the server spoken to directly and through ALSA's pulse plugin). With
# BENCH_RESULTS=FILE the figures are also appended to FILE as key=value lines.
set -euo pipefail

build=${1:?usage: run.sh BUILD_DIR [ROUNDS] [SECONDS]}
rounds=${2:-3}
seconds=${3:-10}
outputs=${OUTPUTS:-default alsa:default}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=/dev/null
source "$build/bench/bench_programs.sh"
# shellcheck source=tests/e2e/sound_server.sh
source "$here/../../tests/e2e/sound_server.sh"
for tool in pulseaudio pactl paplay aplay Xvfb xauth mcookie xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tivral-bench-playback.XXXXXX")
started=()
server_pids=() xvfb_pid=
cleanup() {
  local pid
  for pid in "${started[@]}" $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  sound_server_stop
  rm -rf "$tmp"
}
trap cleanup EXIT
results=$tmp/results.txt
: >"$results"
say() { echo "$*" >>"$results"; }

sound_server_start "$tmp" pulseaudio || { cat "$tmp/pulseaudio.log" >&2; echo "PulseAudio did not start" >&2; exit 1; }
export PULSE_SINK=heard
# shellcheck source=bench/xvfb.sh
source "$here/../xvfb.sh"
xvfb_start "$tmp"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

"$bench_playback" disc "$tmp"
wav=$tmp/disc.wav cue=$tmp/disc.cue
"$strip_geometry" >"$tmp/geometry.txt"

# --- Latency
latency() {  # NAME ARGS...: the tool's lines, named
  local name=$1
  shift
  "$@" | sed "s/^latency \([a-z_]*\) /latency $name \1 /" >>"$results"
}
latency reference "$bench_playback" latency --reference heard.monitor "$tmp/disc.bin" "${LATENCY_RUNS:-15}"
for out in $outputs; do
  CDAUDIO_DEVICE=$cue CDAUDIO_OUTPUT=$out latency "$out" "$bench_playback" latency --monitor heard.monitor "${LATENCY_RUNS:-15}"
done

# --- CPU, wakeups, memory
# "cpu_ns wakeups" summed over the tasks of process $1; all but its main thread with $2.
usage() {
  local pid=$1 side=${2-} task ns vc sum_ns=0 sum_vc=0
  for task in /proc/"$pid"/task/*; do
    [[ -n $side && ${task##*/} == "$pid" ]] && continue
    read -r ns _ <"$task/schedstat" 2>/dev/null || continue
    vc=$(sed -n 's/^voluntary_ctxt_switches:[[:space:]]*//p' "$task/status" 2>/dev/null) || continue
    sum_ns=$((sum_ns + ns)) sum_vc=$((sum_vc + ${vc:-0}))
  done
  echo "$sum_ns $sum_vc"
}
rss_kib() { sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$1/status"; }
# Resident KiB of process $1 by what is mapped: a library's name, [heap], [anon], ...
rss_by_mapping() {
  awk '/^[0-9a-f]+-[0-9a-f]+ / {name = NF >= 6 ? $6 : "[anon]"; sub(".*/", "", name); next}
       /^Rss:/ {rss[name] += $2} END {for (n in rss) if (rss[n]) print n, rss[n]}' "/proc/$1/smaps" | sort
}
sink_playing() { pactl list short sink-inputs 2>/dev/null | grep -q .; }
exited() { ! kill -0 "$1" 2>/dev/null; }
wait_for() {  # MS WHAT COMMAND...
  local ms=$1 what=$2
  shift 2
  poll "$ms" "$@" || { echo "gave up waiting for $what" >&2; exit 1; }
}

subject_pid=
start_tool() {  # playing by aplay or paplay
  "$@" >/dev/null 2>"$tmp/tool.log" &
  subject_pid=$!
  started+=("$subject_pid")
  wait_for 20000 "$1 to play" sink_playing
}
strip_window() { win=$(xdotool search --onlyvisible --pid "$subject_pid" 2>/dev/null | head -1); [[ -n $win ]]; }
# Presses control $1 of the strip.
press() {
  local x y l t r b
  read -r _ _ l t r b < <(grep "^control $1 " "$tmp/geometry.txt")
  eval "$(xdotool getwindowgeometry --shell "$win")"
  x=$((X + (l + r) / 2)) y=$((Y + (t + b) / 2))
  xdotool mousemove --sync "$x" "$y" mousedown 1 sleep 0.05 mouseup 1
}
played() { grep -q '^play cdaudio' "$tmp/trace.txt" 2>/dev/null; }
# The strip on output $1, shown, then playing; its stopped memory is read before the press.
start_strip() {
  : >"$tmp/trace.txt"
  rm -f "$tmp/out.raw"
  CDAUDIO_DEVICE=$cue CDAUDIO_OUTPUT=$1 CDAUDIO_TRACE=$tmp/trace.txt XDG_CONFIG_HOME=$tmp/strip-config \
    "$tivral" >/dev/null 2>"$tmp/strip.log" &
  subject_pid=$!
  started+=("$subject_pid")
  wait_for 30000 "the strip to show" strip_window
  sleep 1
  rss_stopped=$(rss_kib "$subject_pid")
  rss_by_mapping "$subject_pid" >"$tmp/map-stopped.txt"
  press 7
  wait_for 20000 "the strip to play" played
  case $1 in null | file:*) ;; *) wait_for 20000 "the strip to reach the server" sink_playing ;; esac
}
# Standing still: the strip stopped on the disc, and the plain Qt program beside it.
start_idle() {
  case $1 in
    strip) CDAUDIO_DEVICE=$cue XDG_CONFIG_HOME=$tmp/strip-config "$tivral" >/dev/null 2>"$tmp/strip.log" & ;;
    bare) "$bare_qt" >/dev/null 2>&1 & ;;
    ticking) "$bare_qt" --tick >/dev/null 2>&1 & ;;
  esac
  subject_pid=$!
  started+=("$subject_pid")
  wait_for 30000 "the $1 window to show" strip_window
}
end_subject() {
  kill "$subject_pid" 2>/dev/null || true
  wait "$subject_pid" 2>/dev/null || true
  local i
  for i in "${!started[@]}"; do [[ ${started[i]} == "$subject_pid" ]] && unset 'started[i]'; done
  subject_pid=
}
# Measures the subject for the window: "whole_ms_per_min whole_wakeups_per_s side_... side_...".
measure() {
  local whole0 side0 whole1 side1 t0 t1
  sleep 1  # past the start
  t0=$EPOCHREALTIME
  whole0=$(usage "$subject_pid") side0=$(usage "$subject_pid" side)
  sleep "$seconds"
  whole1=$(usage "$subject_pid") side1=$(usage "$subject_pid" side)
  t1=$EPOCHREALTIME
  awk -v t0="$t0" -v t1="$t1" -v w0="$whole0" -v w1="$whole1" -v s0="$side0" -v s1="$side1" 'BEGIN {
    split(w0, a); split(w1, b); split(s0, c); split(s1, d); dt = t1 - t0
    printf "whole_ms_min=%.1f whole_wps=%.1f side_ms_min=%.1f side_wps=%.1f\n",
      (b[1] - a[1]) / 1e6 * 60 / dt, (b[2] - a[2]) / dt, (d[1] - c[1]) / 1e6 * 60 / dt, (d[2] - c[2]) / dt}'
}

subjects=(aplay paplay idle:strip idle:bare idle:ticking)
for out in $outputs; do subjects+=("strip:$out"); done
for ((round = 1; round <= rounds; round++)); do
  # Each subject goes first in turn, so that none always follows the same one.
  n=${#subjects[@]}
  for ((k = 0; k < n; k++)); do
    s=${subjects[(k + round) % n]}
    case $s in
      aplay) start_tool aplay -q -D default "$wav" ;;
      paplay) start_tool paplay "$wav" ;;
      strip:*) start_strip "${s#strip:}" ;;
      idle:*) start_idle "${s#idle:}" ;;
    esac
    say "cpu $s round=$round $(measure)"
    if [[ $s == strip:* ]]; then
      rss_playing=$(rss_kib "$subject_pid")
      rss_by_mapping "$subject_pid" >"$tmp/map-playing.txt"
      press 8  # stop
      sleep 7  # past the five seconds after which a still drive lets go of its output
      say "memory $s round=$round stopped_kib=$rss_stopped playing_kib=$rss_playing after_stop_kib=$(rss_kib "$subject_pid")"
      if ((round == 1)); then
        # What grew by 64 KiB or more between stopped and playing, and what of it is kept
        # once stopped again; a library's pages are its code and data, mapped from its file.
        rss_by_mapping "$subject_pid" >"$tmp/map-after.txt"
        join -a2 -e0 -o 0,1.2,2.2 "$tmp/map-stopped.txt" "$tmp/map-playing.txt" |
          awk -v s="$s" '$3 - $2 >= 64 {printf "grew %s %s %+d\n", s, $1, $3 - $2}' >>"$results"
        join -a2 -e0 -o 0,1.2,2.2 "$tmp/map-stopped.txt" "$tmp/map-after.txt" |
          awk -v s="$s" '$3 - $2 >= 64 {printf "kept %s %s %+d\n", s, $1, $3 - $2}' >>"$results"
      fi
    fi
    end_subject
  done
  # Outputs that keep no time: the strip, beside aplay handing the whole disc to null.
  start_strip null
  say "cpu strip:null round=$round $(measure)"
  end_subject
  start_strip "file:'$tmp/out.raw',raw"
  say "cpu strip:file round=$round $(measure)"
  end_subject
  TIMEFORMAT=%U+%S
  for pcm in null "file:'$tmp/aplay.raw',raw"; do
    cpu=$({ time aplay -q -D "$pcm" "$wav" >/dev/null 2>&1; } 2>&1)
    rm -f "$tmp/aplay.raw"
    say "cpu aplay:${pcm%%:*} round=$round whole_ms_min=$(awk -v c="$cpu" 'BEGIN {split(c, p, "+"); printf "%.1f", (p[1] + p[2]) * 1000 / 6}')"
  done
done

cat "$results"
[[ -n ${BENCH_RESULTS-} ]] && cat "$results" >>"$BENCH_RESULTS"
exit 0

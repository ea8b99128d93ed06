#!/usr/bin/env bash
# Playback through a sound server, as on a desktop: the disc drive and aplay each play ten
# seconds in real time to ALSA's "default" PCM, which reaches a PulseAudio server of our
# own (a null sink), and the CPU each takes is compared. Measure a Release build.
#
#   bench/sound/run.sh BUILD_DIR
set -euo pipefail

build=${1:?usage: run.sh BUILD_DIR}
for tool in pulseaudio pactl aplay; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tivral-bench-sound.XXXXXX")
pulse_pid=
cleanup() {
  [[ -n $pulse_pid ]] && { kill "$pulse_pid" 2>/dev/null || true; wait "$pulse_pid" 2>/dev/null || true; }
  rm -rf "$tmp"
}
trap cleanup EXIT

# shellcheck source=tests/e2e/pulse_server.sh
source "$(dirname "$0")/../../tests/e2e/pulse_server.sh"
pulse_server_start "$tmp" || { cat "$tmp/pulseaudio.log" >&2; echo "PulseAudio did not start" >&2; exit 1; }
TIVRAL_BENCH_PCM=default "$build/bench/tivral_bench_disc" --benchmark_filter=SoundServer

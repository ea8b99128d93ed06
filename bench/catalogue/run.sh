#!/usr/bin/env bash
# Reading a disc image's catalogue from a standing start, beside a tool of libcdio's or of
# FLAC's own reading the same image, in the same rounds:
# - the strip's open sequence on a 99-track cue image over one BIN file (open, readiness,
#   the number of tracks, a type and a length per track, the place, close: 209 commands
#   through one tivral-mci process) beside libcdio's cd-info reading the same image;
# - the same sequence on a 20-track cue sheet over one FLAC file beside
#   `metaflac --show-total-samples` on that file.
# Each figure is the wall time of one process, the median over ROUNDS rounds of RUNS runs,
# the subject and its floor taking turns. Beside them, the floor of a C++ program that reads
# the same sheets with the same libraries (tivral_bare_catalogue: libcue, and libFLAC for
# the FLAC file's length), which no reader in C++ over libcue can go below.
#
#   bench/catalogue/run.sh BUILD_DIR [ROUNDS] [RUNS]   (15 rounds of 20 runs unless given)
#
# With BENCH_RESULTS=FILE the figures are also appended to FILE as key=value lines.
set -euo pipefail

build=${1:?usage: run.sh BUILD_DIR [ROUNDS] [RUNS]}
rounds=${2:-15}
runs=${3:-20}
mci=$(realpath "$build")/tivral-mci
bare=$(realpath "$build")/bench/tivral_bare_catalogue
for tool in cd-info metaflac flac python3; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
for program in "$mci" "$bare"; do
  [[ -x $program ]] || { echo "no $program: build it first" >&2; exit 1; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tivral-bench-catalogue.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# The images and the command sequences, one command a line.
python3 - "$tmp" <<'PY'
import struct, sys
tmp = sys.argv[1]
def sheet(name, file, kind, tracks, frames):
    with open(f"{tmp}/{name}.cue", "w") as cue:
        cue.write(f'FILE "{file}" {kind}\n')
        for t in range(tracks):
            at = t * frames
            cue.write(f"  TRACK {t + 1:02d} AUDIO\n    INDEX 01 {at // 4500:02d}:{at // 75 % 60:02d}:{at % 75:02d}\n")
    commands = ["open cdaudio shareable", "status cdaudio ready", "set cdaudio time format tmsf",
                "status cdaudio mode", "status cdaudio number of tracks wait", "set cdaudio time format msf wait"]
    for t in range(1, tracks + 1):
        commands += [f"status cdaudio type track {t}", f"status cdaudio length track {t} wait"]
    commands += ["set cdaudio time format tmsf wait", "status cdaudio mode", "status cdaudio current track wait",
                 "status cdaudio position wait", "close cdaudio"]
    with open(f"{tmp}/{name}.commands", "w") as out:
        out.write("\n".join(commands) + "\n")
# 99 tracks of 4 s in one BIN file.
with open(f"{tmp}/d99.bin", "wb") as bin:
    bin.write(bytes(2352 * 300 * 99))
sheet("d99", "d99.bin", "BINARY", 99, 300)
# 20 tracks of 10 s in one WAV file, made a FLAC file below.
data = bytes(44100 * 4 * 200)
with open(f"{tmp}/d20.wav", "wb") as wav:
    wav.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
              struct.pack("<IHHIIHH", 16, 1, 2, 44100, 44100 * 4, 4, 16) + b"data" + struct.pack("<I", len(data)) + data)
sheet("d20", "d20.flac", "WAVE", 20, 750)
PY
flac -s -f "$tmp/d20.wav" -o "$tmp/d20.flac"
rm "$tmp/d20.wav"
mapfile -t open99 <"$tmp/d99.commands"
mapfile -t open20 <"$tmp/d20.commands"
cd "$tmp"
export CDAUDIO_OUTPUT=null
unset CDAUDIO_TRACE

# Milliseconds a run of the command, over RUNS runs; it must succeed.
timed() {
  local t0 t1 i
  t0=$EPOCHREALTIME
  for ((i = 0; i < runs; i++)); do "$@" >/dev/null 2>&1 || { echo "$1 failed" >&2; exit 1; }; done
  t1=$EPOCHREALTIME
  awk -v a="$t0" -v b="$t1" -v n="$runs" 'BEGIN {printf "%.3f", (b - a) * 1000 / n}'
}
# Appends KEY and the command's time to the list.
record() {
  local key=$1 t
  shift
  t=$(timed "$@")
  echo "$key $t" >>"$tmp/times"
}
cdinfo=(cd-info --no-header --no-device-info --no-disc-mode --no-analyze --no-ioctl --no-vcd --cue-file d99.cue)
: >"$tmp/times"
for ((round = 1; round <= rounds; round++)); do
  # The subject and its floor take turns going first.
  if ((round % 2)); then
    record cdinfo "${cdinfo[@]}"
    CDAUDIO_DEVICE=d99.cue record open99 "$mci" "${open99[@]}"
    record metaflac metaflac --show-total-samples d20.flac
    CDAUDIO_DEVICE=d20.cue record flac20 "$mci" "${open20[@]}"
  else
    CDAUDIO_DEVICE=d99.cue record open99 "$mci" "${open99[@]}"
    record cdinfo "${cdinfo[@]}"
    CDAUDIO_DEVICE=d20.cue record flac20 "$mci" "${open20[@]}"
    record metaflac metaflac --show-total-samples d20.flac
  fi
  record bare99 "$bare" d99.cue
  record bare20 "$bare" d20.cue
  record version "$mci" --version
  record true /bin/true
done

medians=$(for key in cdinfo open99 metaflac flac20 bare99 bare20 version true; do
  printf "catalogue_%s_ms=%s\n" "$key" "$(awk -v k="$key" '$1 == k {print $2}' "$tmp/times" | sort -n |
    awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}')"
done)
echo "$medians"
[[ -n ${BENCH_RESULTS-} ]] && echo "$medians" >>"$BENCH_RESULTS"
exit 0

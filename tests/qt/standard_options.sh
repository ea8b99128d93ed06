#!/usr/bin/env bash
# standard_options.sh TIVRAL VERSION
# --help and --version answer on standard output and exit 0, with no display to open a window
# on (and none opened); a full standard output is a failure, as GNU programs have it.
set -euo pipefail
tivral=$1 version=$2
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tivral" "$@"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

cases=(
  "--help|Usage: tivral [OPTION]..."
  "--version|tivral $version"
  "--unknown --help|Usage: tivral [OPTION]..."
  "--version --help|tivral $version"
)
for case in "${cases[@]}"; do
  IFS='|' read -r args first <<<"$case"
  # shellcheck disable=SC2086
  out=$(run $args 2>"${TMPDIR:-/tmp}/tivral-options.$$") || fail "tivral $args: status $?"
  err=$(cat "${TMPDIR:-/tmp}/tivral-options.$$"); rm -f "${TMPDIR:-/tmp}/tivral-options.$$"
  [[ $(head -n1 <<<"$out") == "$first" ]] || fail "tivral $args begins \"$(head -n1 <<<"$out")\", expected \"$first\""
  [[ -z $err ]] || fail "tivral $args said on standard error: $err"
done
# After "--" nothing is an option: the program would start, and there is no display.
run -- --help >/dev/null 2>&1 && fail "tivral -- --help answered as --help"
for option in --help --version; do
  run "$option" >/dev/full 2>/dev/null && fail "tivral $option succeeded on a full standard output"
done
echo "PASS: --help and --version"

# Sourced by every end-to-end script, with an X server of its own or not: the tools it needs,
# the processes it starts (`started`, ended by their PIDs) and its folder `tmp`, and failing
# with the logs in that folder (set `label` to what a failure names).

# shellcheck source=tests/e2e/poll.sh
source "$(dirname "${BASH_SOURCE[0]}")/poll.sh"

# Exits 77 (skipped) when one of the given commands is missing.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
}

# True once `pid` has ended (a zombie counts: only `wait` reaps it).
exited() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 0
  [[ -z $state || $state == Z ]]
}

# Ends `pid` if it still runs: politely, then for good.
stop() {
  local pid=$1
  kill -CONT "$pid" 2>/dev/null || true
  kill "$pid" 2>/dev/null || return 0
  poll 3000 exited "$pid" || kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# Ends every process in `started`, the last first, and removes the script's folder `tmp`.
cleanup() {
  local i
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do stop "${started[i]}"; done
  rm -rf "$tmp"
}

# Disc time in frames, from mm:ss:ff; and back.
msf_frames() {
  local m s f
  IFS=: read -r m s f <<<"$1"
  echo $(((10#$m * 60 + 10#$s) * 75 + 10#$f))
}
frames_msf() { printf '%02d:%02d:%02d' $(($1 / 4500)) $(($1 / 75 % 60)) $(($1 % 75)); }

# Says what failed, what the script's `fail_notes` adds (if it has one), and the logs.
fail() {
  echo "FAIL ($label): $*" >&2
  if declare -F fail_notes >/dev/null; then fail_notes >&2; fi
  local log
  for log in "$tmp"/*.log; do
    [[ -s $log ]] && { echo "--- ${log##*/}" >&2; cat "$log" >&2; }
  done
  exit 1
}

# Sets qt_lsan_options: the caller's LSAN_OPTIONS with our suppressions for Qt programs
# joined to whatever the caller already suppresses (the last suppressions= given is the one
# that counts), kept in `tmp`.
qt_lsan_setup() {
  local supp=$tmp/lsan.supp
  cat "$(dirname "${BASH_SOURCE[0]}")/lsan.supp" >"$supp"
  if [[ ${LSAN_OPTIONS-} =~ (^|:)suppressions=([^:]*) ]]; then cat "${BASH_REMATCH[2]}" >>"$supp"; fi
  qt_lsan_options=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$supp
}

# A session bus of the script's own, in DBUS_SESSION_BUS_ADDRESS (and its PID in bus_pid),
# listening where `$1` says (a fresh socket under $tmp unless given). It starts no service on
# demand: whatever the script needs, it starts itself and ends by its PID.
start_session_bus() {
  local listen=${1:-unix:tmpdir=$tmp}
  rm -f "$tmp/bus-address"
  cat >"$tmp/session-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>$listen</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  dbus-daemon --config-file="$tmp/session-bus.conf" --nofork --print-address=3 3>"$tmp/bus-address" \
    >>"$tmp/dbus.log" 2>&1 &
  bus_pid=$!
  started+=("$bus_pid")
  bus_named() { [[ -s $tmp/bus-address ]]; }
  poll 20000 bus_named || fail "the session bus did not start"
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$tmp/bus-address")
  export DBUS_SESSION_BUS_ADDRESS
}

# Sourced: a PulseAudio server of the caller's own, with one null sink, "heard", at the
# disc's rate and format. Everything it and its clients read lives in the folder given;
# the caller's sound server, settings and bus stay out, and no client starts a server.
#
#   pulse_server_start DIR    (true once the server answers; sets pulse_pid)

# shellcheck source=tests/e2e/poll.sh
source "$(dirname "${BASH_SOURCE[0]}")/poll.sh"

pulse_server_start() {
  local dir=$1
  export HOME=$dir/home XDG_CONFIG_HOME=$dir/config XDG_RUNTIME_DIR=$dir/run
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset PULSE_SERVER PULSE_RUNTIME_PATH PULSE_SINK DBUS_SESSION_BUS_ADDRESS DISPLAY
  echo "autospawn = no" >"$dir/client.conf"
  export PULSE_CLIENTCONFIG=$dir/client.conf
  pulseaudio --daemonize=no -n --exit-idle-time=-1 --log-target=stderr \
    --load="module-null-sink sink_name=heard rate=44100 format=s16le channels=2" \
    --load="module-native-protocol-unix" >"$dir/pulseaudio.log" 2>&1 &
  pulse_pid=$!
  pulse_answers() { pactl info >/dev/null 2>&1; }
  poll 30000 pulse_answers
}

# Sourced: a sound server of the caller's own, PulseAudio or PipeWire with its Pulse server
# and WirePlumber, headless, with one null sink, "heard", at the disc's rate and format.
# Everything it and its clients read lives in the folder given; the caller's sound server,
# settings and bus stay out, and no client starts a server.
#
#   sound_server_start DIR pulseaudio|pipewire   (true once the sink takes a stream; sets
#                                                 server_pids, the PIDs to end, last first)
#   sound_server_stop                            (ends them by their PIDs)

# shellcheck source=tests/e2e/poll.sh
source "$(dirname "${BASH_SOURCE[0]}")/poll.sh"

sound_server_start() {
  local dir=$1 kind=$2
  export HOME=$dir/home XDG_CONFIG_HOME=$dir/config XDG_RUNTIME_DIR=$dir/run XDG_STATE_HOME=$dir/state
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$XDG_STATE_HOME"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset PULSE_SERVER PULSE_RUNTIME_PATH PULSE_SINK DBUS_SESSION_BUS_ADDRESS DISPLAY PIPEWIRE_REMOTE
  echo "autospawn = no" >"$dir/client.conf"
  export PULSE_CLIENTCONFIG=$dir/client.conf
  sound_server_dir=$dir sound_server_kind=$kind server_pids=()
  sound_server_run || return 1
}

# Starts the servers of sound_server_start again, in the same folder.
sound_server_run() {
  local dir=$sound_server_dir
  pulse_answers() { pactl info >/dev/null 2>&1; }
  sink_made() { pactl list short sinks 2>/dev/null | grep -q '^[0-9]*[[:space:]]heard[[:space:]]'; }
  case $sound_server_kind in
  pulseaudio)
    pulseaudio --daemonize=no -n --exit-idle-time=-1 --log-target=stderr \
      --load="module-null-sink sink_name=heard rate=44100 format=s16le channels=2" \
      --load="module-native-protocol-unix" >>"$dir/pulseaudio.log" 2>&1 &
    server_pids=($!)
    poll 30000 pulse_answers || return 1
    ;;
  pipewire)
    # WirePlumber links streams to sinks and needs a session bus, as a desktop has one;
    # the Pulse server speaks for PipeWire.
    dbus-daemon --session --nofork --address="unix:path=$dir/bus" >>"$dir/dbus.log" 2>&1 &
    server_pids=($!)
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/bus
    bus_answers() { dbus-send --session --dest=org.freedesktop.DBus / org.freedesktop.DBus.Peer.Ping 2>/dev/null; }
    poll 30000 bus_answers || return 1
    # The graph runs at the disc's rate, so that nothing is resampled on the way.
    mkdir -p "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d"
    echo 'context.properties = { default.clock.rate = 44100 }' \
      >"$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/rate.conf"
    pipewire >>"$dir/pipewire.log" 2>&1 &
    server_pids=($! "${server_pids[@]}")
    pipewire_answers() { [[ -S $XDG_RUNTIME_DIR/pipewire-0 ]]; }
    poll 30000 pipewire_answers || return 1
    wireplumber >>"$dir/wireplumber.log" 2>&1 &
    server_pids=($! "${server_pids[@]}")
    # Its folder made first: pipewire-pulse looks, then makes it, and a client asking
    # meanwhile may make it between the two, which it takes for a failure.
    mkdir -p -m 700 "$XDG_RUNTIME_DIR/pulse"
    pipewire-pulse >>"$dir/pipewire-pulse.log" 2>&1 &
    server_pids=($! "${server_pids[@]}")
    poll 30000 pulse_answers || return 1
    pactl load-module module-null-sink sink_name=heard rate=44100 format=s16le channels=2 \
      >>"$dir/pipewire-pulse.log" 2>&1 || return 1
    ;;
  *) echo "unknown sound server $sound_server_kind" >&2; return 1 ;;
  esac
  # The one sink is the default, where the player's stream goes.
  poll 30000 sink_made
}

sound_server_stop() {
  local pid
  for pid in "${server_pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  server_pids=()
}

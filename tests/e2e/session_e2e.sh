#!/usr/bin/env bash
# The end of the program from outside, on a virtual X server.
#
#   session_e2e.sh TIVRAL signal|lost|crowd|unreachable
#
# signal: SIGTERM, SIGHUP and SIGINT each quit the strip as its Quit does (under icewm, whose
#         notification area shows the icon): the drive closed last, the settings written,
#         the icon gone, exit status 0.
# lost:   the X server ends under a running strip: one line says so, the settings are
#         written, the program ends with status 1.
# crowd:  15 players started at once on a bare server that resets whenever its last client
#         leaves: each maps its strip or says in one line that it cannot open the display;
#         none aborts.
# unreachable: Qt is sent to a display that is not there (our own check reached DISPLAY's):
#         one line names it, status 1, no abort.
# Exits 77 (skipped) when an X tool is missing.
set -euo pipefail

tivral=$1 mode=$2
label="session, $mode"
case $mode in
  signal) wm=icewm ;;
  lost | unreachable) wm=none ;;
  crowd) wm=none server_resets=yes ;;
  *) echo "usage: $0 TIVRAL signal|lost|crowd|unreachable" >&2; exit 2 ;;
esac
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

trace=$tmp/trace.txt
export CDAUDIO_TRACE=$trace

# The strip's end, and the status it ended with; `$1` says what ended it.
ended_with() {
  local want=$1 cause=$2 status=0
  poll 10000 exited "$strip_pid" || fail "$cause did not end the program"
  wait "$strip_pid" || status=$?
  ((status == want)) || fail "the program ended with status $status after $cause, expected $want"
}

# The lines the program wrote on standard error that are its own, but for the one that says
# there is no session bus.
own_lines() { grep '^tivral: ' "$tmp/strip.log" | grep -Ev "$bus_line" || true; }

case $mode in
  signal)
    tray_host() { host=$(xwininfo -root -tree | awk '$2 == "\"SystemTray\":" {print $1; exit}'); [[ -n $host ]]; }
    poll 10000 tray_host || fail "$wm shows no notification area"
    icon_shown() { xwininfo -tree -id "$host" | grep -q '("tivral" "org.tivral.Tivral")'; }
    icon_gone() { ! icon_shown; }
    # A script's background job inherits SIGINT ignored, and a signal ignored by whoever
    # started the program stays ignored; the strip is started as a terminal would start it.
    printf '#!/bin/sh\nexec env --default-signal=INT "%s" "$@"\n' "$tivral" >"$tmp/tivral-in-terminal"
    chmod +x "$tmp/tivral-in-terminal"
    tivral=$tmp/tivral-in-terminal
    for signal in TERM HUP INT; do
      settings=$tmp/config-$signal
      mkdir -p "$settings"
      # Two keys of five: the rest are written only if the shut-down runs.
      printf '[Tivral]\nAlwaysOnTop=0\nText.Color=255\n' >"$settings/cdplayer.ini"
      : >"$trace"
      start_strip "$settings"
      poll 10000 icon_shown || fail "SIG$signal: no icon in the notification area"
      kill -s "$signal" "$strip_pid"
      ended_with 0 "SIG$signal"
      expect_settings "$settings" Window.Left=0 Window.Top=0 AlwaysOnTop=0 Text.Color=255 Background.Color=0
      [[ $(tail -n1 "$trace" | cut -f1) == "close cdaudio" ]] || fail "SIG$signal: the drive was not closed last"
      poll 5000 icon_gone || fail "SIG$signal: the icon is still in the notification area"
    done
    [[ -z $(own_lines) ]] || fail "the program said: $(own_lines)"
    echo "PASS (session, signal): SIGTERM, SIGHUP and SIGINT each wrote the settings, closed the drive and removed the icon"
    ;;

  lost)
    settings=$tmp/config
    mkdir -p "$settings"
    printf '[Tivral]\nText.Color=255\n' >"$settings/cdplayer.ini"
    start_strip "$settings"
    # The server is the first thing lib.sh started.
    kill "${started[0]}"
    ended_with 1 "the end of the X server"
    expect_settings "$settings" Window.Left=0 Window.Top=0 AlwaysOnTop=1 Text.Color=255 Background.Color=0
    [[ $(own_lines) == "tivral: lost the display $DISPLAY; quitting with the settings written as at Quit" ]] ||
      fail "the program's lines were: $(own_lines)"
    ! grep -q 'X11 connection broke' "$tmp/strip.log" || fail "Qt's own line came too"
    echo "PASS (session, lost): one line, and the settings written, when the display went away"
    ;;

  crowd)
    count=15
    pids=()
    for ((i = 0; i < count; i++)); do
      mkdir -p "$tmp/config-$i"
      XDG_CONFIG_HOME=$tmp/config-$i LSAN_OPTIONS=$qt_lsan_options "$tivral" >"$tmp/player-$i.log" 2>&1 &
      pids+=($!)
      started+=($!)
    done
    # Each player either shows its strip or ends; the strip of one that ends is never seen.
    settled() {
      local pid=$1
      exited "$pid" || [[ -n $(xdotool search --all --onlyvisible --pid "$pid" --class '^org\.tivral\.Tivral$' 2>/dev/null) ]]
    }
    mapped=0 refused=0
    for ((i = 0; i < count; i++)); do
      poll 20000 settled "${pids[i]}" || fail "player $i neither showed its strip nor ended"
      if exited "${pids[i]}"; then
        status=0
        wait "${pids[i]}" || status=$?
        lines=$(cat "$tmp/player-$i.log")
        ((status == 1)) && [[ $lines == "tivral: cannot open the display $DISPLAY" ]] ||
          fail "player $i ended with status $status, saying: $lines"
        refused=$((refused + 1))
      else
        mapped=$((mapped + 1))
      fi
    done
    # A player may meet the server's reset after the last client before it left; once one
    # has a connection the server keeps its clients, so not all can fail.
    ((mapped > 0)) || fail "no player showed its strip"
    for ((i = 0; i < count; i++)); do
      exited "${pids[i]}" && continue
      kill -TERM "${pids[i]}"
      strip_pid=${pids[i]}
      ended_with 0 "SIGTERM to player $i"
    done
    echo "PASS (session, crowd): of $count players started at once, $mapped showed their strip and $refused said they cannot open the display; none aborted"
    ;;

  unreachable)
    status=0
    lines=$(LSAN_OPTIONS=$qt_lsan_options timeout 20 "$tivral" -display :65000 2>&1) || status=$?
    ((status == 1)) && [[ $lines == "tivral: cannot open the display :65000" ]] ||
      fail "a display Qt cannot reach: status $status, saying: $lines"
    echo "PASS (session, unreachable): one line and status 1 when Qt cannot reach its display"
    ;;
esac

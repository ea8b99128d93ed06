#!/usr/bin/env bash
# A disc's names from MusicBrainz, with real clients: the real player on a virtual X server,
# a session bus of the test's own read by playerctl, and a web server of the test's own on
# the loopback address answering as the service does, from answers recorded in its
# documented format. The disc is an image without CD-TEXT: three two-minute tracks.
#
#   musicbrainz_e2e.sh WM TIVRAL STRIP_GEOMETRY ANSWERS lookup|several|faults
#
# lookup:  a busy service (503, Retry-After) asked again no sooner than a second later, a
#          slow answer that holds no command; the names and IDs reach MPRIS and the tray's
#          tip, the answer is kept, and the next start takes it from the cache unasked.
# several: of the releases sharing the disc ID the one whose tracks match is taken, and
#          said so.
# faults:  no match, a malformed body, a service that stays busy, no server, an HTTPS server
#          whose certificate is not trusted, the lookup turned off: at most one line each,
#          and the player runs on with "Track N". The built-in disc is never looked up. A
#          player that looks nothing up maps neither the lookup's module nor Qt's network.
# Exits 77 (skipped) when a tool is missing.
set -euo pipefail

wm=$1 tivral=$2 strip_geometry=$3 answers=$4 mode=$5

label="musicbrainz, $mode"
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
require_tools playerctl dbus-daemon dbus-send python3 openssl gtk-sni-tray-standalone
# Leaks are read in full stacks, which reach the Qt calls our suppressions name.
qt_lsan_options+=:fast_unwind_on_malloc=0
load_geometry "$strip_geometry"
# shellcheck source=tests/e2e/strip_trace.sh
source "$(dirname "$0")/strip_trace.sh"

truncate -s $((3 * 2 * 60 * 75 * 2352)) "$tmp/disc.bin"
{
  echo CD_DA
  for start in 00:00:00 02:00:00 04:00:00; do printf 'TRACK AUDIO\nFILE "%s" %s 02:00:00\n' "$tmp/disc.bin" "$start"; done
} >"$tmp/disc.toc"
export CDAUDIO_DEVICE=$tmp/disc.toc CDAUDIO_OUTPUT=null
# The disc ID by the service's documented rule: SHA-1 of the first and last track, the
# lead-out and 99 track offsets in hexadecimal, in base64 with "._-" for "+/=".
disc_id=$(python3 -c '
import base64, hashlib
offsets = [150, 9150, 18150] + [0] * 96
text = "%02X%02X%08X" % (1, 3, 27150) + "".join("%08X" % o for o in offsets)
print(base64.b64encode(hashlib.sha1(text.encode()).digest(), b"._").decode().replace("=", "-"))')
readonly user_agent="Tivral/0.1.0 ( https://tivral.org )"

# A web server answering the requests with the lines of plan `$@`, one a request; HTTPS
# with the certificate and key that `tls` names (none: HTTP).
tls=()
serve() {
  printf '%s\n' "$@" >"$tmp/plan"
  rm -f "$tmp/port" "$tmp/requests"
  : >"$tmp/requests"
  python3 "$(dirname "$0")/musicbrainz_server.py" "$answers" "$tmp/plan" "$tmp/requests" "$tmp/port" "${tls[@]}" \
    >>"$tmp/server.log" 2>&1 &
  server_pid=$!
  started+=("$server_pid")
  poll 10000 test -s "$tmp/port" || fail "the web server did not start: $(cat "$tmp/server.log")"
  server=http$([[ ${#tls[@]} -eq 0 ]] || echo s)://127.0.0.1:$(cat "$tmp/port")
}
requests() { wc -l <"$tmp/requests"; }
at_least_requests() { (($(requests) >= $1)); }

# A settings folder naming the server, and the strip started on it; the program's lines
# of this start are those of the log past `log0`.
start_player() {
  mkdir -p "$tmp/config"
  printf '[Tivral]\n%s\n' "$@" >"$tmp/config/cdplayer.ini"
  log0=0
  [[ ! -e $tmp/strip.log ]] || log0=$(wc -l <"$tmp/strip.log")
  start_strip "$tmp/config"
  listed() { playerctl -l 2>/dev/null | grep -qx "tivral.instance$strip_pid"; }
  poll 10000 listed || fail "playerctl does not list the player: $(playerctl -l 2>&1)"
}
said() { tail -n +$((log0 + 1)) "$tmp/strip.log" | grep '^tivral: MusicBrainz: ' || true; }
said_one() { [[ $(said | wc -l) -eq 1 ]]; }
expect_said() {
  poll 20000 said_one || fail "no line about MusicBrainz came: $(tail -n +$((log0 + 1)) "$tmp/strip.log")"
  [[ $(said) == "tivral: MusicBrainz: $1" ]] || fail "the line was \"$(said)\", expected \"tivral: MusicBrainz: $1\""
}

answers_as() { [[ $(LC_ALL=C.UTF-8 playerctl -p "tivral.instance$strip_pid" $1 2>/dev/null) == "$2" ]]; }
await_answer() {
  poll "${3:-10000}" answers_as "$1" "$2" ||
    fail_trace "\"playerctl $1\" answered \"$(LC_ALL=C.UTF-8 playerctl -p "tivral.instance$strip_pid" $1 2>&1)\", not \"$2\""
}
readonly names='{{xesam:title}}|{{xesam:album}}|{{xesam:artist}}|{{xesam:albumArtist}}|{{xesam:trackNumber}}'
readonly ids='{{xesam:musicBrainzTrackID}}|{{xesam:musicBrainzAlbumID}}|{{xesam:musicBrainzArtistID}}'

# Neither the lookup's module nor what it brings is mapped by a player that looks nothing up.
nothing_of_the_lookup_mapped() {
  local maps
  maps=$(cat "/proc/$strip_pid/maps")
  for library in musicbrainz.so libQt6Network.so libdiscid.so; do
    [[ $maps != *"/$library"* ]] || fail "$1, yet $library is mapped"
  done
}

quit_player() {
  dbus-send --session --print-reply --dest="org.mpris.MediaPlayer2.tivral.instance$strip_pid" /org/mpris/MediaPlayer2 \
    org.mpris.MediaPlayer2.Quit >/dev/null || fail "Quit was refused"
  expect_exit Quit
}

# The player's commands go on while the lookup waits: ">" plays at once.
play_goes_through() {
  local n
  n=$(lines)
  playerctl -p "tivral.instance$strip_pid" play
  await_line "$n" '$1 ~ /^play cdaudio/' "Play sent no play command while the lookup was under way"
}

case $mode in
lookup)
  start_session_bus
  # shellcheck source=tests/e2e/sni_host.sh
  source "$(dirname "$0")/sni_host.sh"
  start_sni_host
  serve "503 retry-after=0" "200 single.json delay=8"
  start_player "MusicBrainz.Server=$server/"
  poll 20000 at_least_requests 2 || fail "the service was not asked again after its 503: $(cat "$tmp/requests")"
  play_goes_through
  answers_as "metadata --format $names" "Track 1||||1" || fail "the names came before the slow answer"
  await_answer "metadata --format $names" "Northbound|Songs for a Quiet Drive|Mira Vale|Mira Vale & The Hollows|1" 30000
  await_answer "metadata --format $ids" \
    "r1000000-0000-4000-8000-000000000001|7a1c0e5e-0000-4000-8000-000000000001|a1000000-0000-4000-8000-00000000000a"

  # What was asked, how, and how often.
  want="/ws/2/discid/$disc_id?inc=recordings+artists+artist-credits&cdstubs=no&fmt=json $user_agent"
  while read -r at path agent; do
    [[ "$path $agent" == "$want" ]] || fail "the request was \"$path $agent\", expected \"$want\""
  done <"$tmp/requests"
  gap=$(awk 'NR == 1 {t = $1} NR == 2 {print ($1 - t >= 1.0) ? "ok" : $1 - t}' "$tmp/requests")
  [[ $gap == ok ]] || fail "the second request came $gap s after the first"
  [[ -s $XDG_CACHE_HOME/tivral/$disc_id.json ]] || fail "the answer was not kept in $XDG_CACHE_HOME/tivral"
  [[ -z $(said) ]] || fail "a found disc was said: $(said)"
  await_item
  tip() { item_property ToolTip; }
  tip_names() { [[ $(tip) == *"Tivral"*"Northbound — Mira Vale"* ]]; }
  poll 10000 tip_names || fail "the tray's tip is $(tip)"

  # The second track has the release's credit.
  playerctl -p "tivral.instance$strip_pid" next
  await_answer "metadata --format $names" "Lantern Ünderpass|Songs for a Quiet Drive|Mira Vale & The Hollows|Mira Vale & The Hollows|2"
  quit_player
  grep -qx "MusicBrainz.Server=$server/" "$tmp/config/cdplayer.ini" || fail "the server's setting changed: $(cat "$tmp/config/cdplayer.ini")"

  # Again, from the cache: the names come, the service hears nothing.
  start_player "MusicBrainz.Server=$server/"
  await_answer "metadata --format $names" "Northbound|Songs for a Quiet Drive|Mira Vale|Mira Vale & The Hollows|1"
  (($(requests) == 2)) || fail "a kept disc was asked for again: $(cat "$tmp/requests")"
  quit_player
  echo "PASS (musicbrainz, lookup): the names reached MPRIS from the service and from the cache, a second apart at least"
  ;;

several)
  start_session_bus
  serve "200 several.json"
  start_player "MusicBrainz.Server=$server"
  await_answer "metadata --format $names" "Northbound|Songs for a Quiet Drive|Mira Vale|Mira Vale|1" 20000
  expect_said "disc ID $disc_id: 2 releases share it; took \"Songs for a Quiet Drive\" by Mira Vale (release 7a1c0e5e-0000-4000-8000-000000000001), whose tracks match the disc's best"
  quit_player
  echo "PASS (musicbrainz, several): the release whose tracks match was taken, and said"
  ;;

faults)
  start_session_bus
  # Each: the plan, then the one line said.
  cases=(
    "404 not_found.json|disc ID $disc_id: MusicBrainz knows no release of this disc"
    "200 malformed.json|disc ID $disc_id: the answer is not JSON (unterminated string at byte 125); the disc's names are not shown"
  )
  for case in "${cases[@]}"; do
    rm -rf "$XDG_CACHE_HOME/tivral"
    serve "${case%%|*}"
    start_player "MusicBrainz.Server=$server"
    expect_said "${case#*|}"
    play_goes_through
    await_answer "metadata --format $names" "Track 1||||1"
    quit_player
    stop "$server_pid"
  done

  # A service that stays busy is asked three times, a second apart at least.
  serve "503 retry-after=0" "503 retry-after=0" "503 retry-after=0"
  start_player "MusicBrainz.Server=$server"
  expect_said "disc ID $disc_id: $server stays busy (503); the disc's names are not shown"
  (($(requests) == 3)) || fail "a busy service was asked $(requests) times"
  gaps=$(awk 'NR > 1 && $1 - t < 1.0 {print $1 - t} {t = $1}' "$tmp/requests")
  [[ -z $gaps ]] || fail "requests came $gaps s apart"
  quit_player
  stop "$server_pid"

  # No server where the setting points: one line, and the player runs on.
  start_player "MusicBrainz.Server=$server"
  poll 20000 said_one || fail "an unreachable server was not said"
  [[ $(said) == "tivral: MusicBrainz: disc ID $disc_id: cannot ask $server ("*"); the disc's names are not shown" ]] ||
    fail "the line was \"$(said)\""
  play_goes_through
  quit_player

  # HTTPS to a server whose certificate nobody trusts: refused, not asked.
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$tmp/key.pem" -out "$tmp/cert.pem" -days 1 \
    -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>>"$tmp/server.log" || fail "openssl made no certificate"
  tls=("$tmp/cert.pem" "$tmp/key.pem")
  serve "200 single.json"
  tls=()
  start_player "MusicBrainz.Server=$server"
  poll 20000 said_one || fail "an untrusted server was not said"
  [[ $(said) == "tivral: MusicBrainz: disc ID $disc_id: cannot ask $server (SSL handshake failed"*"); the disc's names are not shown" ]] ||
    fail "the line was \"$(said)\""
  (($(requests) == 0)) || fail "a server whose certificate is not trusted was asked"
  await_answer "metadata --format $names" "Track 1||||1"
  quit_player
  stop "$server_pid"

  # Turned off: not asked, nothing said; nor is a server that is no web address.
  serve "200 single.json"
  start_player "MusicBrainz.Lookup=0" "MusicBrainz.Server=$server"
  await_answer "metadata --format $names" "Track 1||||1"
  play_goes_through
  nothing_of_the_lookup_mapped "the lookup was turned off"
  quit_player
  (($(requests) == 0)) || fail "the lookup was turned off, yet the service was asked"
  [[ -z $(said) ]] || fail "the lookup was turned off, yet said: $(said)"
  # The built-in disc is nobody's pressing: not asked for either.
  CDAUDIO_DEVICE=virtual start_player "MusicBrainz.Server=$server"
  await_answer "metadata --format {{xesam:title}}" "Track 1"
  nothing_of_the_lookup_mapped "the built-in disc is not looked up"
  quit_player
  (($(requests) == 0)) || fail "the built-in disc was looked up"
  start_player "MusicBrainz.Server=file:///etc/passwd"
  expect_said "MusicBrainz.Server=file:///etc/passwd is no http or https address; discs are not looked up"
  quit_player
  echo "PASS (musicbrainz, faults): each fault was one line, and the player ran on"
  ;;
esac

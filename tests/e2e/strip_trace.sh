# Sourced after lib.sh: pointing at the strip's buttons, and reading the commands the player
# sent to its drive from the trace that CDAUDIO_TRACE writes (command TAB reply TAB code, a
# line each). Sets CDAUDIO_TRACE.

trace=$tmp/trace.txt
export CDAUDIO_TRACE=$trace
n0=0

fail_trace() { fail "$*"$'\n'"--- trace since line $((n0 + 1))"$'\n'"$(tail -n +$((n0 + 1)) "$trace" 2>/dev/null)"; }

# Complete lines of the trace so far (a line still being written has no newline yet).
lines() { if [[ -e $trace ]]; then wc -l <"$trace"; else echo 0; fi; }

# True once a trace line after line `$1` matches the awk pattern `$2`; sets `found` to its
# line number.
seen_after() {
  found=$(awk -v from="$1" -v n="$(lines)" -F'\t' "NR > from && NR <= n && $2 {print NR; exit}" "$trace" 2>/dev/null)
  [[ -n $found ]]
}
# Waits for such a line, `$3` saying what it is.
await_line() { poll 20000 seen_after "$1" "$2" || fail_trace "$3"; }

# The commands of lines `$1` + 1 to `$2`, one a line, without the poll's own ticks (current
# track, position, mode), which may fall between a click and the commands it sends.
sent_between() {
  awk -v from="$1" -v to="$2" -F'\t' '
    NR > from && NR <= to {cmd[++n] = $1}
    END {
      for (i = 1; i <= n; i++) {
        if (cmd[i] == "status cdaudio current track wait" && cmd[i + 1] == "status cdaudio position wait" &&
            cmd[i + 2] == "status cdaudio mode") { i += 2; continue }
        print cmd[i]
      }
    }' "$trace"
}

# Every reply after line `$1` came with result 0.
expect_all_succeeded() {
  local bad
  bad=$(awk -v from="$1" -F'\t' 'NR > from && $3 != "0"' "$trace")
  [[ -z $bad ]] || fail_trace "commands failed:"$'\n'"$bad"
}

# Sets sx, sy to the strip's top-left corner on the screen.
strip_origin() {
  read -r sx sy < <(xwininfo -id "$win" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} END {print x, y}')
}
pointer_to() {
  strip_origin
  centre_of "$1"
  pointer_at $((sx + cx)) $((sy + cy))
}

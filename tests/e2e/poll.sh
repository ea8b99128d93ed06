# Sourced: bounded waits for the end-to-end scripts. Every wait there is for a state (a
# window, a caption, a file, a trace line), never for a time; the bound only keeps a state
# that never comes from hanging the test, so it is generous: a busy machine may be slow.

now_us() { echo "${EPOCHREALTIME//[!0-9]/}"; }

# Runs "$@" until it succeeds; after `ms` milliseconds says what it waited for, on standard
# error (unless poll_quiet is set, for a wait that is tried again), and fails.
poll() {
  local ms=$1
  shift
  local end=$(($(now_us) + ms * 1000))
  until "$@"; do
    if (($(now_us) >= end)); then
      [[ -n ${poll_quiet-} ]] || echo "gave up after $ms ms waiting for: $*" >&2
      return 1
    fi
    sleep 0.02
  done
}

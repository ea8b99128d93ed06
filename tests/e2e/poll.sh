# Sourced: bounded waits for the end-to-end scripts. The only waits there are for real
# programs (windows, a sound server), which take their own time.

now_us() { echo "${EPOCHREALTIME//[!0-9]/}"; }

# Runs "$@" until it succeeds; fails after `ms` milliseconds.
poll() {
  local ms=$1
  shift
  local end=$(($(now_us) + ms * 1000))
  until "$@"; do
    (($(now_us) < end)) || return 1
    sleep 0.02
  done
}

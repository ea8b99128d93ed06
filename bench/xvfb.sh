# Sourced by the benchmarks: a virtual X server of their own, no window manager, nothing of
# the user's display.
#
#   xvfb_start DIR    (sets DISPLAY and xvfb_pid; exits the script if no server starts)

xvfb_start() {
  local dir=$1 cookie display=
  export XAUTHORITY=$dir/xauth
  cookie=$(mcookie)
  : >"$XAUTHORITY"
  xauth -q -f "$XAUTHORITY" add :65535 . "$cookie"
  mkfifo "$dir/displayfd"
  Xvfb -displayfd 3 -auth "$XAUTHORITY" -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$dir/displayfd" \
    >"$dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  read -r -t 10 display <"$dir/displayfd" || true
  [[ $display =~ ^[0-9]+$ ]] || { cat "$dir/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
  xauth -q -f "$XAUTHORITY" add ":$display" . "$cookie"
  export DISPLAY=:$display
}

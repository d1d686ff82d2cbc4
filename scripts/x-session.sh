# Sourced by the scripts that drive the real window: a private X server (on a
# display number the server picks as free) with a window manager, torn down
# on exit. The caller sets `work` (a scratch directory, removed at exit) and
# may set `app_pid` to a program to stop at exit, and `x_screen` to the
# screen's size (default 1280x1024x24).
#   start_x_session     starts both and exports DISPLAY, HOME, XDG_RUNTIME_DIR
#   wait_for TENTHS CMD waits up to TENTHS tenths of a second for CMD to succeed
#   fail MESSAGE        prints MESSAGE and exits 1

server_pid='' wm_pid='' app_pid=''
x_session_cleanup() {
  for pid in $app_pid $wm_pid $server_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap x_session_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

wait_for() {
  local tenths=$1
  shift
  for ((i = 0; i < tenths; i++)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

start_x_session() {
  Xvfb -displayfd 3 -screen 0 "${x_screen:-1280x1024x24}" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  server_pid=$!
  # Generous waits: under a parallel sanitizer run both take seconds to come up.
  wait_for 300 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
  mkdir -p -m 700 "$work/home"
  export HOME=$work/home XDG_RUNTIME_DIR=$work/home
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  wait_for 300 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    fail "openbox did not start$(kill -0 "$wm_pid" 2>/dev/null || echo ' (it exited)'): $(cat "$work/openbox.log")"
}

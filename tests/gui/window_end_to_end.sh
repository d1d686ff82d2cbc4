#!/usr/bin/env bash
# The real program in a real X window. Starts its own X server (on a display
# number the server picks as free) and a window manager, runs a copy of the
# executable from a temporary directory, finds the window titled "Quillmark"
# and closes it as a user does (Alt+F4, which the window manager turns into a
# close request). Checks the exit status and the settings file beside the copy.
set -euo pipefail

exe=${1:?usage: window_end_to_end.sh PATH_TO_QUILLMARK}
for tool in Xvfb xdotool openbox xprop xwininfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
source "$(dirname "$0")/../../scripts/x-session.sh"
start_x_session

mkdir -p "$work/app"
cp "$exe" "$work/app/quillmark"
ini="$work/app/Quillmark.ini"

# What the program is doing when it does not end: its state and, where gdb
# may attach, every thread's stack, so that a failure in CI can be read.
program_state() {
  echo "windows titled Quillmark: $(xdotool search --name '^Quillmark$' 2>/dev/null | tr '\n' ' ')"
  grep -E '^(State|Threads):' "/proc/$app_pid/status" 2>/dev/null || echo "process $app_pid is gone"
  if command -v gdb >/dev/null && kill -0 "$app_pid" 2>/dev/null; then
    timeout 60 gdb -p "$app_pid" -batch -ex 'thread apply all bt 12' 2>&1 | grep -E '^(Thread|#)' || true
  fi
  echo "program's output: $(cat "$work/app.log")"
}

# Alt+F4 as a user presses it, until the program has ended. On a loaded
# machine the window manager can miss the key (its grabs are set up after it
# announces itself), so the key is sent again while the program still runs; a
# program that outlives several presses fails the test. Whether the window
# went is not the test: under a parallel sanitizer run a closed window can be
# gone for seconds before its program has ended.
close_window() {
  for _ in 1 2 3 4; do
    xdotool key --clearmodifiers alt+F4
    wait_for 150 sh -c "! kill -0 $app_pid" && return 0
    if xdotool search --onlyvisible --name '^Quillmark$' | grep -qx "$1"; then
      echo "note: the program still runs 15 s after Alt+F4 and its window is there; pressing it again"
      timeout 10 xdotool windowactivate --sync "$1" 2>/dev/null || true
    else
      echo "note: the window has gone but the program still runs 15 s after Alt+F4; waiting"
      wait_for 450 sh -c "! kill -0 $app_pid" && return 0
      fail "the program did not end within a minute after its window was closed
$(program_state)"
    fi
  done
  fail "the program did not end after four presses of Alt+F4
$(program_state)"
}

# Starts the copy, runs ACTION (a command given the window id) if given,
# closes the window like a user and checks that the program exits 0.
run_and_close() {
  (cd "$work" && QT_QPA_PLATFORM=xcb exec "$work/app/quillmark") \
    >"$work/app.log" 2>&1 &
  app_pid=$!
  local window
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quillmark$' | head -n 1) ||
    fail "no window titled Quillmark: $(cat "$work/app.log")"
  xdotool windowactivate --sync "$window"
  if [ $# -gt 0 ]; then "$@" "$window"; fi
  close_window "$window"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=''
  [ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/app.log")"
}

# First start, nothing changed: no settings file afterwards.
run_and_close
[ ! -e "$ini" ] || fail "a settings file was created although nothing changed: $(cat "$ini")"
echo "ok: first start closed with status 0, no settings file"

# eFormFiller mode: its values are stored like any others, the switch is kept.
printf '[Quillmark]\noutput_charset_select=7\neFormFiller=1\n' >"$ini"
run_and_close
expected=$'[Quillmark]\noutput_charset_select=7\neFormFiller=1\ninput_charset_select=3\nautofilenaming_charset_select=2\n'
cmp -s "$ini" <(printf '%s' "$expected") || fail "settings file after the eFormFiller run:
$(cat -A "$ini")"
echo "ok: eFormFiller run closed with status 0, settings file as expected"

# Moved and resized by its user: the place is kept after every other key, and
# the next start opens the window there, not a title bar higher; a start that
# leaves it there writes nothing.
rm -f "$ini"
inside_at() {  # where the window's inside lies on the screen
  xwininfo -id "$1" | sed -n 's/^ *Absolute upper-left [XY]: *//p' | paste -sd,
}
move_and_resize() {
  xdotool windowsize --sync "$1" 800 500
  xdotool windowmove --sync "$1" 100 80
  sleep 0.5
  inside_at "$1" >"$work/moved"
}
run_and_close move_and_resize
expected=$'[Quillmark]\nwindow_left=N\nwindow_top=N\nwindow_width=800\nwindow_height=500'
[ "$(sed -E 's/^(window_left|window_top)=[0-9]+$/\1=N/' "$ini")" = "$expected" ] ||
  fail "the window's place and size were not kept: $(cat "$ini")"
kept=$(cat "$ini")
where_it_opens() {
  xdotool getwindowgeometry "$1" | sed -n 's/^ *Geometry: //p' >"$work/geometry"
  # Placed again once its frame is known: a moment after it shows.
  for ((i = 0; i < 30; i++)); do
    inside_at "$1" >"$work/opened"
    [ "$(cat "$work/opened")" = "$(cat "$work/moved")" ] && break
    sleep 0.1
  done
}
run_and_close where_it_opens
[ "$(cat "$work/geometry")" = "800x500" ] || fail "the next start opened at $(cat "$work/geometry"), not 800x500"
[ "$(cat "$work/opened")" = "$(cat "$work/moved")" ] ||
  fail "the next start put the window's inside at $(cat "$work/opened"), not at $(cat "$work/moved") where it was left"
[ "$(cat "$ini")" = "$kept" ] || fail "a start that changed nothing rewrote the settings: $(cat "$ini")"
echo "ok: the window's place and size kept after a move (inside at $(cat "$work/opened"), left at $(cat "$work/moved")), unchanged runs write nothing"

# Left in the screen's top-left corner, where a window with no place of its
# own starts: it opens there, not where the window manager would put it.
printf '[Quillmark]\nwindow_left=0\nwindow_top=0\nwindow_width=800\nwindow_height=500\n' >"$ini"
kept=$(cat "$ini")
echo 0,0 >"$work/moved"
run_and_close where_it_opens
[ "$(cat "$work/opened")" = 0,0 ] || fail "a window left at 0,0 opened with its inside at $(cat "$work/opened")"
[ "$(cat "$ini")" = "$kept" ] || fail "a start that changed nothing rewrote the settings: $(cat "$ini")"
echo "ok: a window left at the top-left corner opens there"

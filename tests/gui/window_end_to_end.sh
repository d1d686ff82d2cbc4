#!/usr/bin/env bash
# The real program in a real X window. Starts its own X server (on a display
# number the server picks as free) and a window manager, runs a copy of the
# executable from a temporary directory, finds the window titled "Quillmark"
# and closes it as a user does (Alt+F4, which the window manager turns into a
# close request). Checks the exit status and the settings file beside the copy.
set -euo pipefail

exe=${1:?usage: window_end_to_end.sh PATH_TO_QUILLMARK}
for tool in Xvfb xdotool openbox xprop; do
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

# Starts the copy, closes its window like a user and checks that it exits 0.
run_and_close() {
  (cd "$work" && QT_QPA_PLATFORM=xcb exec "$work/app/quillmark") \
    >"$work/app.log" 2>&1 &
  app_pid=$!
  local window
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quillmark$' | head -n 1) ||
    fail "no window titled Quillmark: $(cat "$work/app.log")"
  xdotool windowactivate --sync "$window"
  xdotool key --clearmodifiers alt+F4
  wait_for 200 sh -c "! kill -0 $app_pid" || fail "the program did not end after its window was closed"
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

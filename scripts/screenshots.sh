#!/usr/bin/env bash
# Takes the README's screenshots from the real window: one PNG per tab in
# docs/screenshots/, in English and (with the suffix -lt) in Lithuanian. Starts its own X server (on a display number the server
# picks as free) and window manager, runs a copy of the built program from a
# temporary directory (so no settings file lands in the build), converts a
# sample letter on the "Single file" tab and a sample folder on the "Batch
# convert" tab as a user would, and captures the window after each step.
#
#   scripts/screenshots.sh [BUILD_DIR]     (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" 2>/dev/null && pwd) || {
  echo "no build directory '${1:-build}': build first (make test, or cmake --build)" >&2
  exit 1
}
exe=$build/bin/quillmark
convert_tool=$build/bin/quillmark-convert
for program in "$exe" "$convert_tool"; do
  [ -x "$program" ] || { echo "$program is missing: build first" >&2; exit 1; }
done

missing=()
for tool in Xvfb openbox xdotool xprop xwd convert; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "missing: ${missing[*]}" >&2
  echo "install them with: sudo apt-get install xvfb openbox xdotool x11-utils x11-apps imagemagick" >&2
  exit 1
fi

out_dir=$root/docs/screenshots
work=$(mktemp -d /tmp/quillmark-screenshots.XXXXXX)
source "$root/scripts/x-session.sh"

# ---- samples: a letter and a folder of notes, in legacy encodings ----------------
samples=$work/Documents
mkdir -p "$samples/notes/2003"
utf8_to() { "$convert_tool" -q -f utf-8 -t "$1" - "$2"; }
utf8_to 1257 "$samples/letter.txt" <<'EOF'
Gerbiamas Jonai,

dėkoju už Jūsų laišką ir pridėtus dokumentus. Šių metų ataskaitą
išsiųsiu iki mėnesio pabaigos, o susitikimą siūlau perkelti į
ketvirtadienį, 14 val., Vilniaus biure.

Su pagarba
Rūta Žemaitytė
EOF
utf8_to 770 "$samples/notes/agenda.txt" <<'EOF'
Darbotvarkė: biudžetas, pirkimų planas, įvairūs klausimai.
EOF
utf8_to kbl "$samples/notes/2003/minutes.txt" <<'EOF'
Posėdžio protokolas. Dalyvavo: A. Žukauskas, Ė. Čepaitė, Ū. Šimkus.
EOF
utf8_to 4 "$samples/notes/readme.xml" <<'EOF'
<pastaba>Šie failai buvo parašyti senosiomis koduotėmis.</pastaba>
EOF

# ---- the X server, the window manager and the program ----------------------------
start_x_session
mkdir -p "$out_dir"

# Clicks at places in the window (its layout is fixed at this size), keys to
# the focused control, text typed as a user types it.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }
keys() { xdotool key --clearmodifiers --delay 60 "$@"; sleep 0.3; }
type_text() { xdotool type --clearmodifiers --delay 15 "$1"; sleep 0.3; }
shoot() {
  sleep 1
  xwd -silent -id "$window" | convert xwd:- "png:$out_dir/$1"
  echo "wrote docs/screenshots/$1"
}

# One round of pictures with the window in the language of LANG=$1, named
# with the suffix $2 (single-file$2.png, batch-convert$2.png, about$2.png).
take_shots() {
  local lang=$1 suffix=$2
  rm -rf "$samples/letter_out.txt" "$samples/notes_utf8" "$work/Quillmark"
  mkdir -p "$samples/notes_utf8" "$work/Quillmark"
  cp "$exe" "$work/Quillmark/quillmark"
  # Output in UTF-8, the subdirectories included.
  printf '[Quillmark]\noutput_charset_select=7\ninclude_subdirectories=1\n' >"$work/Quillmark/Quillmark.ini"
  (cd "$samples" && LANG=$lang LANGUAGE='' LC_ALL='' QT_QPA_PLATFORM=xcb exec "$work/Quillmark/quillmark") \
    >"$work/app.log" 2>&1 &
  app_pid=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quillmark$' | head -n 1) ||
    fail "no window titled Quillmark: $(cat "$work/app.log")"
  xdotool windowactivate --sync "$window"
  sleep 1

  # Names are typed relative to the program's working directory, the samples'
  # folder, so that the pictures do not show the temporary directory's name.
  # "Single file": both names typed, Enter converts.
  click 470 63
  type_text letter.txt
  click 470 116
  keys ctrl+a  # the name proposed for the typed input, typed over
  type_text letter_out.txt
  keys Return
  wait_for 100 test -s "$samples/letter_out.txt" || fail "the letter was not converted"
  shoot "single-file$suffix.png"

  # "Batch convert" (Ctrl+Tab moves between the tabs): both directories typed, Enter starts.
  keys ctrl+Tab
  click 470 61
  type_text notes
  click 470 108
  type_text notes_utf8
  keys Return
  wait_for 100 test -s "$samples/notes_utf8/2003/minutes.txt" || fail "the batch run did not finish"
  shoot "batch-convert$suffix.png"

  keys F1
  shoot "about$suffix.png"

  keys ctrl+q
  wait_for 100 sh -c "! kill -0 $app_pid" || fail "the window did not close on Ctrl+Q"
  wait "$app_pid" || true
  app_pid=''
}

take_shots C.UTF-8 ''
take_shots lt_LT.UTF-8 -lt

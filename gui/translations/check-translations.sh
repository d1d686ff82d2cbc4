#!/usr/bin/env bash
# Fails when a tr() text of the window has no finished Lithuanian translation.
# Brings a scratch copy of the .ts up to date with the sources (lupdate), so
# that a text added or changed in the sources without its translation shows
# as unfinished, and then looks for unfinished, empty or vanished entries.
#   check-translations.sh LUPDATE TS_FILE SCRATCH_DIR SOURCE...
set -euo pipefail
lupdate=$1 ts=$2 scratch=$3
shift 3
mkdir -p "$scratch"
copy=$scratch/$(basename "$ts")
cp "$ts" "$copy"
"$lupdate" -silent -no-obsolete -locations none "$@" -ts "$copy" >"$scratch/lupdate.log" 2>&1 || {
  cat "$scratch/lupdate.log" >&2
  exit 1
}
# One <message> per text; its <translation> must be filled and finished.
missing=$(awk '
  /<message/ { in_message = 1; source = ""; bad = 0 }
  in_message && /<source>/ { source = $0; sub(/.*<source>/, "", source); sub(/<\/source>.*/, "", source) }
  in_message && /<translation/ {
    if ($0 ~ /type="(unfinished|vanished|obsolete)"/ || $0 ~ /<translation[^>]*><\/translation>/ || $0 ~ /<translation[^>]*\/>/) bad = 1
  }
  /<\/message>/ { if (bad) print "  " source; in_message = 0 }
' "$copy")
if [ -n "$missing" ]; then
  echo "error: window texts without a finished Lithuanian translation in $ts:" >&2
  echo "$missing" >&2
  echo "Run the target quillmark_gui_lupdate (or update_translations), translate them (Qt Linguist), and build again." >&2
  exit 1
fi

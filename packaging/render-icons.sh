#!/usr/bin/env bash
# Renders the scalable icon into the PNG sizes of the hicolor theme
# (packaging/icons/NxN.png), which are installed beside it and built into the
# window program as its own icon. Run after changing the SVG; needs
# rsvg-convert (package librsvg2-bin).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$here/org.quillmark.Quillmark.svg" -o "$here/icons/${size}x${size}.png"
done

#!/usr/bin/env bash
# Builds the detection corpus and its accuracy report (a benchmark: `make
# test` needs none of this), and copies the chart to docs/ for the README.
# Installs what it needs: enca, uchardet and gnuplot-nox to compare and draw;
# the text packages are only downloaded.
#   bench/detect-corpus/run-corpus.sh [BUILD_DIR]     (default build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
missing=()
for p in enca uchardet gnuplot-nox; do
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)" = installed ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
cmake --build "$build" -j2 --target quillmark-convert
python3 "$here/build-corpus.py" "$build/detect-corpus"
python3 "$here/evaluate.py" "$build" "$build/detect-corpus"
cp "$build/detect-corpus/accuracy.png" "$root/docs/detection-accuracy.png"
echo "report: $build/detect-corpus/report.md, chart: docs/detection-accuracy.png"

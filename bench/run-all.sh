#!/usr/bin/env bash
# All benchmarks: the in-memory engine figures, then the whole-command comparison.
#   bench/run-all.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: bench/run-all.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
"$build/bin/quillmark-bench" --benchmark_repetitions="${REPETITIONS:-3}" --benchmark_report_aggregates_only=true
"$here/compare-sizes.sh" "$build"
"$here/compare-convert.sh" "$build"
"$here/compare-batch.sh" "$build"

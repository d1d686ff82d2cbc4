#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for SECONDS seconds.
#   fuzz/run.sh [SECONDS] [TARGET...]
# Targets: detect, transcode, transcode_block_edge (default all three).
# The growing corpus lives in the build directory; fuzz/corpus/ holds the small
# seed corpus. A crash leaves its input in $FUZZ_BUILD/artifacts/: keep it in
# fuzz/regressions/INPUTS/ (INPUTS: detect or transcode) so the normal test
# suite replays it.
set -euo pipefail

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(detect transcode transcode_block_edge)

root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
jobs=${JOBS:-2}

werror=OFF
[ -n "${CI:-}" ] && werror=ON
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DQUILLMARK_FUZZ=ON -DQUILLMARK_SANITIZE=ON -DQUILLMARK_WERROR=$werror \
  -DQUILLMARK_BUILD_GUI=OFF -DQUILLMARK_BUILD_TESTS=OFF -DQUILLMARK_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

mkdir -p "$build/artifacts"
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  inputs=${target%_block_edge}  # the block-edge variant reads the same inputs
  mkdir -p "$corpus"
  echo "== fuzz_$target for ${seconds}s"
  log="$build/fuzz_$target.log"
  set +e
  # Inputs up to 4 KiB from the first run on (no slow growth of the length).
  "$build/bin/fuzz_$target" "$corpus" "$root/fuzz/corpus/$inputs" "$root/fuzz/regressions/$inputs" \
    -max_total_time="$seconds" -max_len=4096 -len_control=0 -timeout=30 -rss_limit_mb=4096 \
    -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 >"$log" 2>&1
  status=$?
  set -e
  # Everything but the line per new coverage point.
  grep -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse)' "$log" || true
  if [ "$status" -ne 0 ]; then
    echo "fuzz_$target failed (status $status); its input is in $build/artifacts/" >&2
    exit 1
  fi
done

#!/usr/bin/env bash
# Batch speed: quillmark-convert --batch over a tree of 10,000 files of 4 KiB
# (100 directories of 100 Windows-1257 files), then 1,000 files of 1 MiB
# (10 of 100), beside a shell loop running iconv once per file and beside
# `cp -r` of the same tree, with hyperfine.
#   bench/compare-batch.sh BUILD_DIR
# Goals: faster than the iconv loop, at most 1.0x the time of cp -r.
# Environment: RUNS (3), BENCH_DIR (BUILD_DIR/bench-data; /dev/shm takes the
# disk out of the figures), KEEP=1 keeps the tree.
set -euo pipefail

build=${1:?usage: bench/compare-batch.sh BUILD_DIR}
bin=$(cd "$build/bin" && pwd)
runs=${RUNS:-3}
work=${BENCH_DIR:-$build/bench-data}
mkdir -p "$work"
work=$(cd "$work" && pwd)
tree=$work/batch-in
out=$work/batch-out
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$tree" "$out" "$work/batch.json"' EXIT

for tool in hyperfine iconv python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done

tree_run() {  # DIRECTORIES FILES_PER_DIRECTORY KIB_PER_FILE
  local dirs=$1 files=$2 kib=$3
  local mib=$(((dirs * files * kib + 1023) / 1024))
  rm -rf "$tree" "$out"
  "$bin/quillmark-bench-text" 4 "$mib" | python3 -c '
import os, sys
data, root = sys.stdin.buffer.read(), sys.argv[1]
dirs, files, size = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]) * 1024
for d in range(dirs):
    os.makedirs(f"{root}/d{d:03}")
    for f in range(files):
        k = d * files + f
        with open(f"{root}/d{d:03}/f{f:03}.txt", "wb") as fh:
            fh.write(data[k * size:(k + 1) * size])
' "$tree" "$dirs" "$files" "$kib"

  # The tool and iconv must agree before their times mean anything.
  "$bin/quillmark-convert" --batch -f 1257 -t utf-8 -e txt -r "$tree" "$out" >/dev/null
  for f in d000/f000.txt "d$(printf %03d $((dirs / 2)))/f042.txt" "d$(printf %03d $((dirs - 1)))/f099.txt"; do
    iconv -f CP1257 -t UTF-8 "$tree/$f" | cmp -s - "$out/$f" ||
      { echo "quillmark-convert and iconv disagree on $f" >&2; exit 1; }
  done
  echo
  echo "tree: $(find "$tree" -type f | wc -l) files, $(du -sh "$tree" | cut -f1), in $work"

  hyperfine --warmup 1 --runs "$runs" --export-json "$work/batch.json" --prepare "rm -rf '$out'" \
    -n quillmark-batch "'$bin/quillmark-convert' --batch -f 1257 -t utf-8 -e txt -r '$tree' '$out'" \
    -n quillmark-batch-j1 "'$bin/quillmark-convert' --batch -j 1 -f 1257 -t utf-8 -e txt -r '$tree' '$out'" \
    -n iconv-loop "cd '$tree' && for d in */; do mkdir -p '$out'/\$d; for f in \$d*.txt; do iconv -f CP1257 -t UTF-8 \"\$f\" > '$out'/\"\$f\"; done; done" \
    -n cp-r "cp -r '$tree' '$out'"
  python3 - "$work/batch.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
q = r["quillmark-batch"]["mean"]
print(f"quillmark-convert --batch {q*1000:.0f} ms: {r['iconv-loop']['mean']/q:.1f}x faster than the iconv loop, "
      f"{q/r['cp-r']['mean']:.2f}x the time of cp -r; one job: {r['quillmark-batch-j1']['mean']/q:.2f}x the time")
PY
}

tree_run 100 100 4
tree_run 10 100 1024

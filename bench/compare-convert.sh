#!/usr/bin/env bash
# Whole-command speed and memory: quillmark-convert beside iconv, plain
# `cat IN > OUT` and `cp IN OUT` on a 200 MiB Lithuanian text, Windows-1257
# -> UTF-8 and back, with each set of kernels listed; then autodetection
# beside the same conversion with -f.
#   bench/compare-convert.sh BUILD_DIR
# Environment: SIZE_MIB (200), RUNS (10), KERNELS (the sets to force through
# QUILLMARK_KERNELS, default "avx2 portable" plus avx512 where the processor
# has it), BENCH_DIR (BUILD_DIR/bench-data; /dev/shm takes the disk out of
# the figures), KEEP=1 keeps the files.
# Goals: >= 8x iconv and <= 1.3x cp with avx2 and avx512, >= 4x iconv with
# portable; autodetection <= 1.1x the time with -f; peak memory <= 16 MiB.
# cp copies in the kernel (copy_file_range), without the bytes ever reaching
# user space.
set -euo pipefail

build=${1:?usage: bench/compare-convert.sh BUILD_DIR}
bin=$(cd "$build/bin" && pwd)
size_mib=${SIZE_MIB:-200}
runs=${RUNS:-10}
work=${BENCH_DIR:-$build/bench-data}
mkdir -p "$work"
work=$(cd "$work" && pwd)
[ "${KEEP:-0}" = 1 ] || trap 'rm -f "$work"/in-1257.txt "$work"/in-utf8.txt "$work"/out.txt "$work"/*.json' EXIT

for tool in hyperfine iconv /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done

# The text holds only ASCII and the eighteen letters, so iconv converts it
# both ways without dropping anything; the UTF-8 twin comes from the tool itself.
in1257=$work/in-1257.txt
inutf8=$work/in-utf8.txt
out=$work/out.txt
"$bin/quillmark-bench-text" 4 "$size_mib" > "$in1257"
"$bin/quillmark-convert" -q -f 1257 -t utf-8 "$in1257" "$inutf8"
iconv -f CP1257 -t UTF-8 "$in1257" | cmp -s - "$inutf8" ||
  { echo "quillmark-convert and iconv disagree on the test text" >&2; exit 1; }
echo "input: $(stat -c %s "$in1257") bytes Windows-1257, $(stat -c %s "$inutf8") bytes UTF-8, in $work"

compare() {  # NAME FROM_FILE QUILLMARK_ARGS ICONV_ARGS
  local name=$1 in=$2 qargs=$3 iargs=$4
  echo
  echo "== $name, kernels $QUILLMARK_KERNELS =="
  hyperfine --warmup 2 --runs "$runs" --export-json "$work/$name.json" \
    -n quillmark-convert "$bin/quillmark-convert -q $qargs '$in' '$out'" \
    -n iconv "iconv $iargs '$in' > '$out'" \
    -n cat "cat '$in' > '$out'" \
    -n cp "cp '$in' '$out'"
  command -v python3 >/dev/null && python3 - "$work/$name.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
q = r["quillmark-convert"]["mean"]
# Wall-clock means, the fastest runs, and CPU time (user + system), which a
# busy shared machine disturbs least.
names = ("quillmark-convert", "iconv", "cat", "cp")
rows = [(stat, [r[n][stat] for n in names]) for stat in ("mean", "min")]
rows.append(("cpu", [r[n]["user"] + r[n]["system"] for n in names]))
for stat, (q, i, c, p) in rows:
    print(f"{stat:>4}: quillmark-convert {q*1000:.0f} ms, iconv {i*1000:.0f} ms, cat {c*1000:.0f} ms, "
          f"cp {p*1000:.0f} ms: {i/q:.1f}x faster than iconv, {q/c:.2f}x the time of cat, {q/p:.2f}x the time of cp")
PY
  local kib
  kib=$(/usr/bin/time -v "$bin/quillmark-convert" -q $qargs "$in" "$out" 2>&1 >/dev/null |
        awk -F': ' '/Maximum resident set size/ {print $2}')
  echo "peak memory: $((kib / 1024)) MiB"
}

kernels=${KERNELS:-"$(grep -qw avx512_vbmi2 /proc/cpuinfo && echo avx512 || true) avx2 portable"}
for k in $kernels; do
  export QUILLMARK_KERNELS=$k
  compare 1257-to-utf8 "$in1257" "-f 1257 -t utf-8" "-f CP1257 -t UTF-8"
  compare utf8-to-1257 "$inutf8" "-f utf-8 -t 1257" "-f UTF-8 -t CP1257"
done
unset QUILLMARK_KERNELS

# Autodetection reads each piece once: its time beside the same conversion
# named with -f.
for direction in "1257 utf-8 $in1257" "utf-8 1257 $inutf8"; do
  read -r from to in <<< "$direction"
  echo
  echo "== autodetect, $from -> $to =="
  hyperfine --warmup 2 --runs "$runs" --export-json "$work/auto.json" \
    -n with-f "$bin/quillmark-convert -q -f $from -t $to '$in' '$out'" \
    -n autodetect "$bin/quillmark-convert -q -t $to '$in' '$out'"
  python3 - "$work/auto.json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
print(f"autodetection takes {r['autodetect']/r['with-f']:.2f}x the time with -f")
PY
done

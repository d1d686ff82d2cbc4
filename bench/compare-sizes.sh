#!/usr/bin/env bash
# Whole-command speed by file size: quillmark-convert beside iconv on the
# same conversion, start-up included, for every size from
# 1 KiB up and every direction listed, with hyperfine. Prints one line per
# size and direction: the means, and how many times faster than iconv by the
# mean, the fastest run and CPU time.
#   bench/compare-sizes.sh BUILD_DIR
# Environment: SIZES (sizes with K/M/G, default "1K 64K 1M 16M 200M"),
# PAIRS ("QUILLMARK_FROM:ICONV_FROM>QUILLMARK_TO:ICONV_TO ..."), RUNS (10;
# sizes of 200M and more: 3), BENCH_DIR (BUILD_DIR/bench-data), and
# QUILLMARK_KERNELS passes through to the tool. Goal: faster than iconv on
# every line.
set -euo pipefail

build=${1:?usage: bench/compare-sizes.sh BUILD_DIR}
bin=$(cd "$build/bin" && pwd)
sizes=${SIZES:-1K 64K 1M 16M 200M}
pairs=${PAIRS:-"1257:CP1257>utf-8:UTF-8 utf-8:UTF-8>1257:CP1257 772:CP772>utf-8:UTF-8 utf-8:UTF-8>772:CP772 770:CP770>1257:CP1257 iso-8859-4:ISO-8859-4>utf-8:UTF-8"}
work=${BENCH_DIR:-$build/bench-data}
mkdir -p "$work"
work=$(cd "$work" && pwd)
[ "${KEEP:-0}" = 1 ] || trap 'rm -f "$work"/size-* "$work"/sizes.json' EXIT

for tool in hyperfine iconv python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done

bytes_of() {  # 1K 64K 1M 2G -> bytes
  local n=${1%[KMG]}
  case $1 in
    *K) echo $((n << 10)) ;;
    *M) echo $((n << 20)) ;;
    *G) echo $((n << 30)) ;;
    *) echo "$n" ;;
  esac
}

echo "kernels: ${QUILLMARK_KERNELS:-chosen by the processor}"
for size in $sizes; do
  bytes=$(bytes_of "$size")
  mib=$(((bytes >> 20) + 1))  # the text tool makes a little under MIB MiB: cut, never padded
  # Windows-1257 text of ASCII and the eighteen letters, which every charset
  # here holds, so each input is iconv's own conversion of it.
  "$bin/quillmark-bench-text" 4 "$mib" > "$work/size-CP1257"
  truncate -s "$bytes" "$work/size-CP1257"
  runs=${RUNS:-10}
  [ "$bytes" -ge $((200 << 20)) ] && runs=${RUNS:-3}
  for pair in $pairs; do
    from=${pair%%>*} to=${pair#*>}
    qfrom=${from%%:*} ifrom=${from#*:} qto=${to%%:*} ito=${to#*:}
    in=$work/size-$ifrom out=$work/size-out
    [ -f "$in" ] || iconv -f CP1257 -t "$ifrom" "$work/size-CP1257" > "$in"
    "$bin/quillmark-convert" -q -f "$qfrom" -t "$qto" "$in" "$out"
    iconv -f "$ifrom" -t "$ito" "$in" | cmp -s - "$out" ||
      { echo "quillmark-convert and iconv disagree on $size $qfrom -> $qto" >&2; exit 1; }
    hyperfine --shell=none --warmup 2 --runs "$runs" --export-json "$work/sizes.json" --style none \
      -n quillmark "$bin/quillmark-convert -q -f $qfrom -t $qto $in $out" \
      -n iconv "iconv -f $ifrom -t $ito -o $out $in" >/dev/null 2>&1
    python3 - "$work/sizes.json" "$size" "$qfrom -> $qto" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
q, i = r["quillmark"], r["iconv"]
# The mean, the fastest run and CPU time (user + system), which a busy
# shared machine disturbs least.
cpu = lambda x: x["user"] + x["system"]
print(f"{sys.argv[2]:>5} {sys.argv[3]:<22} mean {q['mean']*1000:8.2f} ms vs iconv {i['mean']*1000:8.2f} ms: "
      f"{i['mean']/q['mean']:5.2f}x; min {i['min']/q['min']:5.2f}x; cpu {cpu(i)/cpu(q):5.2f}x faster than iconv")
PY
  done
  rm -f "$work"/size-*
done

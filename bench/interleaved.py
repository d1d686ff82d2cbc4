#!/usr/bin/env python3
"""Two or more builds of quillmark-convert (and cp) on the same conversion,
run in turn rather than one after the other, so that a shared machine's
drift, which moves hyperfine's back-to-back series by a tenth or more, falls
on each alike. For comparing a change against the build before it.

    bench/interleaved.py FROM TO INPUT RUNS BINARY...

Prints each command's median and quartiles in milliseconds; the first three
rounds are warm-up and not counted. The output goes to OUTPUT (environment,
default /dev/shm/out.txt)."""
import os
import statistics
import subprocess
import sys
import time


def main():
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    charset_from, charset_to, source, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    out = os.environ.get("OUTPUT", "/dev/shm/out.txt")
    commands = {b: [b, "-q", "-f", charset_from, "-t", charset_to, source, out] for b in sys.argv[5:]}
    commands["cp"] = ["cp", source, out]
    times = {name: [] for name in commands}
    for _ in range(runs + 3):
        for name, command in commands.items():
            start = time.perf_counter()
            subprocess.run(command, check=True)
            times[name].append(time.perf_counter() - start)
    for name, series in times.items():
        q1, median, q3 = (x * 1000 for x in statistics.quantiles(series[3:], n=4))
        print(f"{name}: median {median:.1f} ms, quartiles {q1:.1f}-{q3:.1f}")


if __name__ == "__main__":
    main()

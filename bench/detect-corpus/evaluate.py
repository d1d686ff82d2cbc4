#!/usr/bin/env python3
"""Accuracy of charset detectors on the measuring half of the corpus.

    bench/detect-corpus/evaluate.py BUILD_DIR [CORPUS_DIR]

BUILD_DIR holds bin/quillmark-convert (the rules detection follows now). The
old rule (the letter count alone, a tie going to the lower index) is computed
here from the letter table. enca and uchardet are run where installed
(`apt-get install enca uchardet gnuplot-nox`; run-corpus.sh does it). Writes
CORPUS_DIR/report.md, CORPUS_DIR/accuracy.png and CORPUS_DIR/failures.tsv
(the samples the new rules get wrong).

A detection is right when the text its answer reads from the bytes is the
text the true entry reads: two entries that read a sample alike are both
right. enca and uchardet name code pages, not entries; their answer is read
with the code page they name (so "ISO-8859-2" is right for a sample whose
letters that code page holds too), and "UTF-8" counts as the entry with a
byte order mark when the file starts with one. A sample they give no answer
for is counted as wrong.
"""
import codecs
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import entries  # noqa: E402

LENGTHS = ["sentence", "paragraph", "document"]


def sample_files(samples):
    files = []
    for length in LENGTHS:
        for e in entries.ENTRIES:
            d = os.path.join(samples, length, str(e["index"]))
            files += [os.path.join(d, n) for n in sorted(os.listdir(d), key=int)]
    return files


def run_batched(cmd, files, parse):
    """Runs cmd over the files a few thousand at a time; parse(line) -> (path, answer)."""
    answers = {}
    for i in range(0, len(files), 2000):
        out = subprocess.run(cmd + files[i:i + 2000], capture_output=True, text=True,
                             errors="replace").stdout
        for line in out.splitlines():
            parsed = parse(line)
            if parsed:
                answers[parsed[0]] = parsed[1]
    return answers


def parse_colon(line):
    path, sep, rest = line.rpartition(": ")
    return (path, rest.strip()) if sep else None


# Codes of the eighteen letters in charsets 1..5 (the letter table) and the
# second bytes of their UTF-8 pairs.
LETTER_ROWS = {
    1: bytes.fromhex("B5B6B7B8BDBEC6C7CFD0D1D2D3D4D5D6D7D8"),
    2: bytes.fromhex("8F808B90AD9FA7A6928587 8A828D9E979691".replace(" ", "")),
    3: bytes.fromhex("DCDEF0F2F4F6F8FAFCDDDFF1F3F5F7F9FBFD"),
    4: bytes.fromhex("C0C8C6CBC1D0D8DBDEE0E8E6EBE1F0F8FBFE"),
    5: bytes.fromhex("A1C8CACCC7A9D9DEAEB1E8EAECE7B9F9FEBE"),
}
LETTER_PAIRS = {"ĄČĘĖĮŠŲŪŽąčęėįšųūž"[k].encode("utf-8") for k in range(18)}


def old_rule(data):
    """The letter count alone, as the program detected before."""
    if data[:3] == b"\xef\xbb\xbf":
        return 6
    scores = [0] * 8
    for row, codes in LETTER_ROWS.items():
        scores[row] = sum(data.count(bytes([c])) for c in set(codes))
    pairs = sum(data.count(p) for p in LETTER_PAIRS)
    try:
        data.decode("utf-8")
        if pairs > 0:
            return 7
    except UnicodeDecodeError:
        pass
    scores[7] = pairs
    best = 0
    for r in range(8):
        if scores[r] > scores[best]:
            best = r
    return best


def ours(binary, files, options=()):
    return {p: int(a.split()[0]) for p, a in run_batched([binary, *options, "--detect"], files, parse_colon).items()}


class NamedReadings:
    """Text of bytes read with a code page named by enca or uchardet."""

    def __init__(self, maps):
        self.maps = dict(maps)

    def read(self, name, data):
        key = name.upper()
        if key in ("UTF-8", "UTF8"):
            return data.decode("utf-8", "replace")
        try:
            codecs.lookup(key)
            if key not in self.maps:
                return data.decode(key, "replace")
        except LookupError:
            pass
        if key not in self.maps:
            m = entries.byte_map(key)
            self.maps[key] = m if sum(x is not None for x in m) > 128 else None
        m = self.maps[key]
        if m is None:
            return None
        return "".join(m[b] if m[b] is not None else "\ufffd" for b in data)


def judge_ours(answers, truth_of, data_of, maps):
    right = {}
    for path, answer in answers.items():
        true = truth_of(path)
        data = data_of(path)
        right[path] = answer == true or (
            answer in entries.BY_INDEX and entries.decode(answer, data, maps) == entries.decode(true, data, maps))
    return right


def judge_named(answers, truth_of, data_of, maps, named):
    right = {}
    for path, name in answers.items():
        data = data_of(path)
        true = truth_of(path)
        if name in ("???", "", "unknown") or name.startswith("enca:"):
            right[path] = False
            continue
        if name.upper() in ("UTF-8", "UTF8") and data[:3] == b"\xef\xbb\xbf":
            right[path] = true == 6 or entries.decode(6, data, maps) == entries.decode(true, data, maps)
            continue
        right[path] = named.read(name, data) == entries.decode(true, data, maps)
    return right


def table(right, files, truth_of, length_of):
    cells = {}
    for p in files:
        key = (truth_of(p), length_of(p))
        ok, n = cells.get(key, (0, 0))
        cells[key] = (ok + bool(right.get(p, False)), n + 1)
    return cells


def main():
    build = os.path.abspath(sys.argv[1])
    corpus = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "../../build/detect-corpus"))
    samples = os.path.join(corpus, "samples")
    with open(os.path.join(corpus, "readings.json")) as f:
        maps = json.load(f)
    files = sample_files(samples)

    def truth_of(p):
        return int(p.split("/")[-2])

    def length_of(p):
        return p.split("/")[-3]

    cache = {}

    def data_of(p):
        if p not in cache:
            with open(p, "rb") as f:
                cache[p] = f.read()
        return cache[p]

    detectors = []
    program = os.path.join(build, "bin/quillmark-convert")
    answers = ours(program, files)
    new = judge_ours(answers, truth_of, data_of, maps)
    failures = [(p, answers.get(p)) for p in files if not new.get(p)]
    detectors.append(("new rules", new))
    old = {p: old_rule(data_of(p)) for p in files}
    detectors.append(("old rule", judge_ours(old, truth_of, data_of, maps)))
    named = NamedReadings({})
    if shutil.which("enca"):
        answers = run_batched(["enca", "-L", "lithuanian", "-i"], files, parse_colon)
        detectors.append(("enca", judge_named(answers, truth_of, data_of, maps, named)))
    if shutil.which("uchardet"):
        answers = run_batched(["uchardet"], files, parse_colon)
        detectors.append(("uchardet", judge_named(answers, truth_of, data_of, maps, named)))
    cells = {name: table(right, files, truth_of, length_of) for name, right in detectors}
    counts = {length: len(os.listdir(os.path.join(samples, length, "0"))) for length in LENGTHS}

    def share(d, entry, length):
        ok, total = cells[d][(entry, length)]
        return 100.0 * ok / total

    names = [d for d, _ in detectors]
    lines = ["# Charset detection on the measuring half of the corpus", "",
             "Samples per entry: " + ", ".join(f"{counts[n]} {n}s" for n in LENGTHS) + ".", ""]
    lines.append("| entry | " + " | ".join(f"{n} {d}" for n in LENGTHS for d in names) + " |")
    lines.append("|" + "---|" * (1 + len(LENGTHS) * len(names)))
    for e in entries.ENTRIES:
        row = [f"{e['index']} {e['name']}"] + [f"{share(d, e['index'], n):.2f}" for n in LENGTHS for d in names]
        lines.append("| " + " | ".join(row) + " |")
    lines.append("")
    with open(os.path.join(corpus, "report.md"), "w") as f:
        f.write("\n".join(lines))
    with open(os.path.join(corpus, "failures.tsv"), "w") as f:
        for p, a in failures:
            f.write(f"{p}\t{a}\n")
    print("\n".join(lines))

    # One panel per length: accuracy per entry, a bar per detector.
    dat = os.path.join(corpus, "accuracy.dat")
    with open(dat, "w") as f:
        for n in LENGTHS:
            f.write(f'# {n}\n')
            for e in entries.ENTRIES:
                f.write(f'"{e["index"]} {e["name"]}" ' + " ".join(f"{share(d, e['index'], n):.3f}" for d in names) + "\n")
            f.write("\n\n")
    gp = os.path.join(corpus, "accuracy.gp")
    colours = ["#1b9e77", "#d95f02", "#7570b3", "#e7298a"]
    with open(gp, "w") as f:
        f.write(f"""set terminal pngcairo size 1500,{400 * len(LENGTHS) + 60} font "DejaVu Sans,12"
set output "{os.path.join(corpus, 'accuracy.png')}"
set multiplot layout {len(LENGTHS)},1 title "Charset detection by sample length: % of samples read as the right text"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.9 border -1
set boxwidth 0.9
set xrange [-0.6:{len(entries.ENTRIES) - 0.4}]
set yrange [0:119]
set ytics 0,20,100
set grid ytics
set xtics font ",10"
set key top center horizontal font ",11"
""")
        for i, n in enumerate(LENGTHS):
            f.write(f'set title "{n}s ({counts[n]} per entry)"\n')
            plots = [f'"{dat}" index {i} using {k + 2}:xtic(1) title "{d}" lc rgb "{colours[k % len(colours)]}"'
                     for k, d in enumerate(names)]
            f.write("plot " + ", ".join(p.replace(f'"{dat}"', '""') if k else p for k, p in enumerate(plots)) + "\n")
        f.write("unset multiplot\n")
    if shutil.which("gnuplot"):
        subprocess.run(["gnuplot", gp], check=True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Judges a setting of the model on the tuning split (CORPUS_DIR/dev and
CORPUS_DIR/dev2, the training half cut in two both ways by build-corpus.py):
for each, trains a model on its train.txt, builds detection with it beside
the committed one and detects its samples; prints the accuracy per entry and
length over both and the samples it gets wrong. The measuring half is never
read.

    bench/detect-corpus/tune.py [--build BUILD_DIR] [--corpus CORPUS_DIR]
                                [--show N] [NAME=VALUE...]

NAME=VALUE settings are passed to train-model.py (its upper-case constants).
BUILD_DIR must hold codec/libquillmark_codec.a (the other codec objects).
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "../.."))
sys.path.insert(0, HERE)
import entries  # noqa: E402
import evaluate  # noqa: E402


def build_detector(work, model, build):
    shutil.copy(os.path.join(ROOT, "codec/detection.cpp"), work)
    shutil.copy(model, os.path.join(work, "lithuanian_model.inc"))
    binary = os.path.join(work, "bin/quillmark-convert")
    os.makedirs(os.path.dirname(binary), exist_ok=True)
    subprocess.run(["g++", "-std=c++20", "-O2", "-march=x86-64-v2", "-I", os.path.join(ROOT, "codec"),
                    os.path.join(work, "detection.cpp"), os.path.join(HERE, "detect_files.cpp"),
                    os.path.join(build, "codec/libquillmark_codec.a"), "-o", binary], check=True)
    return binary


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--corpus", default=os.path.join(ROOT, "build/detect-corpus"))
    ap.add_argument("--show", type=int, default=0, help="print up to N failures per entry and length")
    ap.add_argument("settings", nargs="*")
    args = ap.parse_args()
    files, answers = [], {}
    for fold in ("dev", "dev2"):
        dev = os.path.join(os.path.abspath(args.corpus), fold)
        with tempfile.TemporaryDirectory() as work:
            model = os.path.join(work, "model.inc")
            subprocess.run([sys.executable, os.path.join(HERE, "train-model.py"), dev, model, *args.settings],
                           check=True)
            binary = build_detector(work, model, os.path.abspath(args.build))
            fold_files = evaluate.sample_files(os.path.join(dev, "samples"))
            fold_answers = evaluate.run_batched([binary], fold_files, evaluate.parse_colon)
        files += fold_files
        answers.update({p: int(a) for p, a in fold_answers.items()})
    import json
    with open(os.path.join(dev, "readings.json")) as f:
        maps = json.load(f)

    def truth_of(p):
        return int(p.split("/")[-2])

    def data_of(p):
        with open(p, "rb") as f:
            return f.read()

    right = evaluate.judge_ours(answers, truth_of, data_of, maps)
    cells = evaluate.table(right, files, truth_of, lambda p: p.split("/")[-3])
    print("entry | " + " | ".join(evaluate.LENGTHS))
    wrong_total = 0
    for e in entries.ENTRIES:
        row = []
        for n in evaluate.LENGTHS:
            ok, total = cells[(e["index"], n)]
            wrong_total += total - ok
            row.append(f"{100.0 * ok / total:6.2f} ({total - ok:3d})")
        print(f"{e['index']} {e['name'][:12]:12} | " + " | ".join(row))
    print(f"wrong: {wrong_total}")
    if args.show:
        shown = {}
        for p in files:
            if right[p]:
                continue
            key = (truth_of(p), p.split("/")[-3])
            shown[key] = shown.get(key, 0) + 1
            if shown[key] > args.show or key[1] == "document":
                continue
            data = data_of(p)
            text = entries.decode(truth_of(p), data, maps).strip()
            print(f"{key[1][0]} {key[0]}->{answers[p]} {p.split('/')[-1]}: {text[:160]!r}")


if __name__ == "__main__":
    main()

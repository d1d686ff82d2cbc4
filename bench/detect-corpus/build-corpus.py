#!/usr/bin/env python3
"""Builds the detection corpus: real Lithuanian text cut into samples and
encoded into every entry of the charset list.

    bench/detect-corpus/build-corpus.py [OUT_DIR]      (default build/detect-corpus)

Sources are Debian packages, fetched with `apt-get download` and unpacked
with dpkg-deb (never installed, so a language pack does not pull in its
program): prose from gimp-help-lt (HTML, markup stripped) and the strings of
firefox-esr-l10n-lt (.ftl and .properties files of its language pack) are cut
into both halves; the interface strings of libreoffice-l10n-lt (gettext
catalogues) and thunderbird-l10n-lt (a language pack like Firefox's) only
ever go to the training half, and any of their strings that also occurs in
the measuring half (the two Mozilla packs share many) is left out. The word
stems of hunspell-lt's dictionary go to lexicon.txt: interface strings never
show some of the language's words (none starts with ū), the dictionary does.
The words of wamerican's list go to english.txt: the model tells English
words (menu names left untranslated, "Bézier") from Lithuanian ones by
their letter pairs. The prose paragraphs of python3.11-doc's HTML go to
english-prose.txt: English set with typographic quotes, dashes and
ellipses (Sphinx writes ’ “ ” — – …), which the model learns how signs
stand next to letters from.

Written in Python because the work is text extraction (an HTML parser and
regular expressions come with the standard library) and the tool is run by
hand, never by the build or the tests.

Layout of OUT_DIR:
  train.txt                 UTF-8 text of the training half, documents split by form feeds
  lexicon.txt               the word stems of the hunspell-lt dictionary, one a line
  english.txt               the words of the wamerican list, one a line
  english-prose.txt         English prose paragraphs of python3.11-doc, one a line
  samples/LENGTH/ENTRY/N    measuring half: sample N of LENGTH (sentence,
                            paragraph, document) encoded into entry ENTRY
  readings.json             each entry's byte -> text map, as glibc iconv reads it
  dev/                      the same layout, cut from the training half alone:
                            half its documents are samples, the rest (and the
                            training-only sources, less any string the samples
                            hold) is dev/train.txt. Thresholds and weights are
                            chosen there (tune.py), never on the measuring half.
  dev2/                     the same with the halves swapped.

A document goes to the training half or the measuring half by a hash of its
name, so the split is the same on every run and no sentence of a measured
document is ever trained on.
"""
import hashlib
import html.parser
import json
import os
import re
import subprocess
import sys
import unicodedata
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import entries  # noqa: E402

PACKAGES = ["gimp-help-lt", "firefox-esr-l10n-lt"]
TRAINING_ONLY_PACKAGES = ["libreoffice-l10n-lt", "thunderbird-l10n-lt", "hunspell-lt"]
ENGLISH_PACKAGES = ["wamerican"]
PROSE_PACKAGES = ["python3.11-doc"]
LITHUANIAN = set("ąčęėįšųūžĄČĘĖĮŠŲŪŽ")


def fetch(out, packages=PACKAGES, name="debs"):
    """Unpacks the packages into OUT/NAME (once)."""
    root = os.path.join(out, name)
    stamp = os.path.join(root, ".unpacked")
    if os.path.exists(stamp) and open(stamp).read() == " ".join(packages):
        return root
    os.makedirs(root, exist_ok=True)
    for name in os.listdir(root):
        if name.endswith(".deb"):
            os.remove(os.path.join(root, name))
    subprocess.run(["apt-get", "download"] + packages, cwd=root, check=True)
    for name in sorted(os.listdir(root)):
        if name.endswith(".deb"):
            subprocess.run(["dpkg-deb", "-x", name, "tree"], cwd=root, check=True)
    with open(stamp, "w") as f:
        f.write(" ".join(packages))
    return root


def squeeze(text):
    return re.sub(r"\s+", " ", text).strip()


class HelpPage(html.parser.HTMLParser):
    """Paragraph texts of one gimp-help page, without navigation and code."""

    BLOCKS = {"p", "li", "td", "th", "dt", "dd", "h1", "h2", "h3", "h4", "h5", "h6",
              "div", "title", "tr", "table", "ul", "ol", "dl", "blockquote", "br", "caption"}
    SKIP = {"head", "script", "style", "pre"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.paragraphs, self.current, self.skip, self.stack = [], [], 0, []

    def flush(self):
        text = squeeze("".join(self.current))
        if text:
            self.paragraphs.append(text)
        self.current = []

    def handle_starttag(self, tag, attrs):
        cls = dict(attrs).get("class") or ""
        skipped = tag in self.SKIP or (tag == "div" and cls in ("navheader", "navfooter", "toc"))
        if tag not in ("br", "img", "hr", "meta", "link", "input"):
            self.stack.append(skipped)
            self.skip += skipped
        if tag in self.BLOCKS:
            self.flush()

    def handle_endtag(self, tag):
        if tag in self.BLOCKS:
            self.flush()
        if tag not in ("br", "img", "hr", "meta", "link", "input") and self.stack:
            self.skip -= self.stack.pop()

    def handle_data(self, data):
        if not self.skip:
            self.current.append(data)


class ProsePage(html.parser.HTMLParser):
    """The prose paragraphs (<p>, <li>, <dd>) of one page of Sphinx HTML,
    without code blocks; a paragraph nested in another ends the outer one's
    text so far."""

    PROSE = {"p", "li", "dd"}
    SKIP = {"head", "script", "style", "pre"}
    # The navigation: the sidebar's table of contents, the links above and
    # below the page, the footer.
    SKIP_DIVS = {"sphinxsidebar", "related", "footer"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.paragraphs, self.current, self.depth, self.skip, self.divs = [], [], 0, 0, []

    def flush(self):
        text = squeeze("".join(self.current))
        # ¶ is Sphinx's heading anchor; » joins the navigation's links.
        text = text.replace("¶", "")
        if text and "»" not in text:
            self.paragraphs.append(text)
        self.current = []

    def handle_starttag(self, tag, attrs):
        if tag == "div":
            skipped = bool(self.SKIP_DIVS & set((dict(attrs).get("class") or "").split()))
            self.divs.append(skipped)
            self.skip += skipped
        if tag in self.SKIP:
            self.skip += 1
        if tag in self.PROSE:
            self.flush()
            self.depth += 1

    def handle_endtag(self, tag):
        if tag == "div" and self.divs:
            self.skip -= self.divs.pop()
        if tag in self.SKIP and self.skip:
            self.skip -= 1
        if tag in self.PROSE and self.depth:
            self.flush()
            self.depth -= 1

    def handle_data(self, data):
        if self.depth and not self.skip:
            self.current.append(data)


def prose_paragraphs(root):
    """The prose paragraphs of every page of the Python documentation, less
    the index and the table of contents, which are lists of names."""
    base = os.path.join(root, "tree/usr/share/doc/python3.11/html")
    for d, dirs, files in sorted(os.walk(base)):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(".html") and not name.startswith(("genindex", "py-modindex", "contents", "search")):
                page = ProsePage()
                with open(os.path.join(d, name), encoding="utf-8") as f:
                    page.feed(f.read())
                page.flush()
                yield from page.paragraphs


SENTENCE_END = re.compile(r"(?<=[.!?…])\s+(?=[„\"(«A-ZĄČĘĖĮŠŲŪŽ0-9])")


def sentences_of(paragraph):
    return [s for s in (x.strip() for x in SENTENCE_END.split(paragraph)) if s]


def help_documents(root):
    """(name, [paragraph...]) per gimp-help page that holds Lithuanian text."""
    base = os.path.join(root, "tree/usr/share/gimp/2.0/help/lt")
    for name in sorted(os.listdir(base)):
        if not name.endswith(".html"):
            continue
        page = HelpPage()
        with open(os.path.join(base, name), encoding="utf-8") as f:
            page.feed(f.read())
        page.flush()
        paragraphs = page.paragraphs
        if any(c in LITHUANIAN for p in paragraphs for c in p):
            yield "gimp-help/" + name, paragraphs


PLACEABLE = re.compile(r"\{[^{}]*\}")


def fill_placeables(text):
    # Terms are product names; variables become a number, as the user sees them.
    def one(m):
        inner = m.group(0)[1:-1].strip()
        if inner.startswith("-"):
            return "Firefox"
        if inner.startswith('"') and inner.endswith('"'):
            return inner[1:-1]
        return "3"
    for _ in range(3):
        text = PLACEABLE.sub(one, text)
    return squeeze(text.replace("{", "").replace("}", ""))


def ftl_messages(source):
    """Groups of strings: the strings of one message (value, attributes,
    variants), consecutive messages joined until a blank line or comment."""
    groups, group, current = [], [], None

    def end_string():
        nonlocal current
        if current is not None:
            text = fill_placeables(current)
            if text and not text.endswith("->"):
                group.append(text)
        current = None

    for line in source.splitlines():
        stripped = line.strip()
        if not stripped or stripped.startswith("#"):
            end_string()
            if group:
                groups.append(group)
                group = []
            continue
        m = re.match(r"^(-?[A-Za-z][\w-]*|\.[\w-]+)\s*=\s*(.*)$", stripped)
        v = re.match(r"^\*?\[[^\]]*\]\s*(.*)$", stripped)
        if m:
            end_string()
            current = m.group(2)
        elif v:
            end_string()
            current = v.group(1)
        elif stripped == "}" or stripped.endswith("->"):
            end_string()
        elif current is not None:
            current += " " + stripped
    end_string()
    if group:
        groups.append(group)
    return groups


def properties_messages(source):
    groups, group = [], []
    for line in source.splitlines():
        stripped = line.strip()
        if not stripped or stripped.startswith("#"):
            if group:
                groups.append(group)
                group = []
            continue
        key, sep, value = stripped.partition("=")
        if not sep:
            continue
        value = re.sub(r"\\u([0-9a-fA-F]{4})", lambda m: chr(int(m.group(1), 16)), value)
        value = value.replace("\\n", " ")
        value = re.sub(r"%(\d\$)?[SsdDu]", "3", value)
        value = re.sub(r"#\d", "3", value)
        value = squeeze(value)
        if value:
            group.extend(v.strip() for v in value.split(";") if v.strip())
    if group:
        groups.append(group)
    return groups


def firefox_documents(root):
    """(name, [paragraph...]) per language-pack file; a paragraph is a group of
    strings (one per line), a sentence is one string."""
    xpis = []
    for d, _, files in os.walk(os.path.join(root, "tree")):
        xpis += [os.path.join(d, f) for f in files if f.endswith(".xpi")]
    for xpi in sorted(xpis):
        with zipfile.ZipFile(xpi) as z:
            for name in sorted(z.namelist()):
                if name.endswith(".ftl"):
                    groups = ftl_messages(z.read(name).decode("utf-8"))
                elif name.endswith(".properties"):
                    groups = properties_messages(z.read(name).decode("utf-8"))
                else:
                    continue
                paragraphs = ["\n".join(g) for g in groups if g]
                if any(c in LITHUANIAN for p in paragraphs for c in p):
                    yield "firefox/" + name, paragraphs


def libreoffice_documents(root):
    """(name, [string...]) per gettext catalogue of the LibreOffice language pack."""
    import gettext
    base = os.path.join(root, "tree/usr/lib/libreoffice/program/resource/lt/LC_MESSAGES")
    for name in sorted(os.listdir(base)) if os.path.isdir(base) else []:
        if not name.endswith(".mo"):
            continue
        with open(os.path.join(base, name), "rb") as f:
            catalogue = gettext.GNUTranslations(f)._catalog
        strings = []
        for key in sorted(catalogue, key=str):
            value = catalogue[key]
            if not key or not isinstance(value, str):
                continue
            # "~" marks the access key; placeholders become what the user sees.
            value = value.replace("~", "").replace("%PRODUCTNAME", "LibreOffice")
            value = squeeze(re.sub(r"\$\(ARG\d\)|%\d|%[a-zA-Z]+%?|\$[A-Z_]+\$?", "3", value))
            if value:
                strings.append(value)
        if any(c in LITHUANIAN for v in strings for c in v):
            yield "libreoffice/" + name, strings


def is_measured(doc_name):
    return hashlib.sha256(doc_name.encode()).digest()[0] & 1 == 1


def is_dev(doc_name):
    """Of the training half, the documents tuning measures on."""
    return hashlib.sha256(doc_name.encode()).digest()[1] & 1 == 1


def to_ascii(text):
    stripped = "".join(c for c in unicodedata.normalize("NFD", text) if not unicodedata.combining(c))
    return unicodedata.normalize("NFC", stripped)


def encode_all(texts, entry):
    """Encodes texts into entry with one iconv call (NUL separates them)."""
    if entry["codepage"] in ("UTF-8", "UTF-8-BOM"):
        bom = b"\xef\xbb\xbf" if entry["codepage"] == "UTF-8-BOM" else b""
        return [bom + t.encode("utf-8") for t in texts]
    if entry["codepage"] == "ASCII":
        texts = [to_ascii(t) for t in texts]
    joined = "\0".join(texts).encode("utf-8")
    # //TRANSLIT: a character the code page lacks becomes its usual stand-in
    # ("„" -> ",,", "–" -> "-", "€" -> "EUR", "é" -> "e"); -c drops what has none.
    env = dict(os.environ, LC_ALL="C.UTF-8")
    out = subprocess.run(["iconv", "-c", "-f", "UTF-8", "-t", entry["codepage"] + "//TRANSLIT"],
                         input=joined, capture_output=True, env=env).stdout
    parts = out.split(b"\0")
    assert len(parts) == len(texts), (entry, len(parts), len(texts))
    return parts


def cut(docs):
    """Training texts and the samples of the other documents, by `measured`."""
    train, measured = [], {"sentence": [], "paragraph": [], "document": []}
    seen = {"sentence": set(), "paragraph": set()}
    for name, paragraphs, is_sample in docs:
        if not is_sample:
            train.append("\n\n".join(paragraphs))
            continue
        measured["document"].append("\n\n".join(paragraphs) + "\n")
        for p in paragraphs:
            # A sample with nothing but ASCII is right for any detector and says nothing.
            if p not in seen["paragraph"] and any(ord(c) > 127 for c in p):
                seen["paragraph"].add(p)
                measured["paragraph"].append(p + "\n")
            for s in (sentences_of(p) if "\n" not in p else p.split("\n")):
                if s not in seen["sentence"] and any(ord(c) > 127 for c in s):
                    seen["sentence"].add(s)
                    measured["sentence"].append(s + "\n")
    return train, measured


def add_training_only(train, measured, extra_docs):
    """Appends the training-only documents to train, less every string a
    sample holds; returns how many strings were left out."""
    measured_lines = set()
    for p in measured["paragraph"]:
        measured_lines.update(line.strip() for line in p.split("\n") if line.strip())
    measured_lines.update(s.strip() for s in measured["sentence"])
    dropped = 0
    for name, paragraphs in extra_docs:
        kept = []
        for p in paragraphs:
            lines = [line for line in p.split("\n") if line.strip() and line.strip() not in measured_lines]
            dropped += p.count("\n") + 1 - len(lines)
            if lines:
                kept.append("\n".join(lines))
        if kept:
            train.append("\n\n".join(kept))
    return dropped


def write_corpus(out, train, measured, lexicon, english, prose, readings):
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "english-prose.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(prose) + "\n")
    with open(os.path.join(out, "lexicon.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(lexicon) + "\n")
    with open(os.path.join(out, "english.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(english) + "\n")
    with open(os.path.join(out, "train.txt"), "w", encoding="utf-8") as f:
        f.write("\n\f\n".join(train))
    with open(os.path.join(out, "readings.json"), "w") as f:
        json.dump(readings, f)
    samples = os.path.join(out, "samples")
    for length, texts in measured.items():
        for e in entries.ENTRIES:
            d = os.path.join(samples, length, str(e["index"]))
            os.makedirs(d, exist_ok=True)
            for name in os.listdir(d):
                os.remove(os.path.join(d, name))
            for i, data in enumerate(encode_all(texts, e)):
                with open(os.path.join(d, str(i)), "wb") as f:
                    f.write(data)


def main():
    out = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "../../build/detect-corpus"))
    os.makedirs(out, exist_ok=True)
    root = fetch(out)
    docs = list(help_documents(root)) + list(firefox_documents(root))
    extra = fetch(out, TRAINING_ONLY_PACKAGES, "debs-training")
    extra_docs = list(libreoffice_documents(extra)) + list(firefox_documents(extra))
    dictionary = os.path.join(extra, "tree/usr/share/hunspell/lt_LT.dic")
    with open(dictionary, encoding="iso-8859-13") as f:
        stems = sorted({line.split("/")[0].strip() for line in f.readlines()[1:] if line.strip()})
    english_root = fetch(out, ENGLISH_PACKAGES, "debs-english")
    with open(os.path.join(english_root, "tree/usr/share/dict/american-english"), encoding="utf-8") as f:
        english = sorted({w.strip() for w in f if w.strip()})
    prose = list(prose_paragraphs(fetch(out, PROSE_PACKAGES, "debs-prose")))
    readings = entries.readings()

    train, measured = cut([(name, paragraphs, is_measured(name)) for name, paragraphs in docs])
    dropped = add_training_only(train, measured, extra_docs)
    write_corpus(out, train, measured, stems, english, prose, readings)

    # The tuning split: the training half alone, cut again, both ways (dev/
    # and dev2/ swap samples and training), so a setting is judged on every
    # document of the training half.
    tuning = {}
    for fold, samples_are in (("dev", True), ("dev2", False)):
        kept = [(name, paragraphs, is_dev(name) == samples_are) for name, paragraphs in docs if not is_measured(name)]
        dev_train, dev_measured = cut(kept)
        # Strings of the measuring half stay out of the tuning split's training too.
        add_training_only(dev_train, {"paragraph": dev_measured["paragraph"] + measured["paragraph"],
                                      "sentence": dev_measured["sentence"] + measured["sentence"]}, extra_docs)
        write_corpus(os.path.join(out, fold), dev_train, dev_measured, stems, english, prose, readings)
        for length, texts in dev_measured.items():
            tuning[length] = tuning.get(length, 0) + len(texts)

    words = sum(len(t.split()) for t in train)
    print(f"documents: {len(docs)} ({len(measured['document'])} measured), {len(extra_docs)} training-only "
          f"({dropped} strings left out as measured); {len(train)} trained on, {words} training words")
    for length, texts in measured.items():
        print(f"{length}: {len(texts)} samples (tuning split, both ways: {tuning[length]})")


if __name__ == "__main__":
    main()

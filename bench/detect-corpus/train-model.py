#!/usr/bin/env python3
"""Writes codec/lithuanian_model.inc, the table the detection model reads.

    bench/detect-corpus/train-model.py [CORPUS_DIR] [OUT_FILE]

The model. Every character is put in one of a few dozen classes: each ASCII
letter, each of the nine Lithuanian letters with diacritics (case folded),
other Latin letters, Cyrillic and Greek letters, digits, white space, a few
kinds of ASCII punctuation, typographic quotes, dashes and the ellipsis,
common symbols (€ ° § © ± ×…), rare symbols and spacing accents (¤ ¦ ¨ ¸ ˇ…),
box drawing, and controls or unassigned bytes. The table holds, for each pair
of classes (a, b), the cost of b following a (-log2 P(b | a), in quarter bits),
learned from the training half of the corpus, plus the same for the case of
neighbouring characters (upper, lower, none). Reading a file as a given entry
turns its bytes into classes; the reading whose pairs cost least is the most
Lithuanian-looking one. Only the pairs that touch a byte >= 0x80 differ
between entries, so only those are summed.

Smoothing: P(b | a) = (n(a, b) + 8 P(b)) / (n(a) + 8), where P(b) is the
class frequency with half a count added to each class, so a class the corpus
never shows (box drawing, controls) costs about twenty bits anywhere. The
corpus has no DOS tables, yet box drawing comes in runs in real DOS files: the
generator adds runs of box drawing worth 0.1 % of the text so a table border
read in its own code page is not taken for a string of wrong letters. English
prose lends the pairs with a typographic sign on one side (’ — … after an
English word), which Lithuanian text seldom shows.

The table also holds the class of every character above U+007F that a code
page of the charset list holds (those come from glibc iconv, as the
code-page tables in codec/codepages.h do) and the cost of each class alone;
detection reads each byte through codepages.h and classes the character.

Python because it reads the corpus the Python corpus scripts wrote and only
runs by hand when the corpus or the classes change; the table it writes is
committed.
"""
import collections
import math
import os
import re
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import entries  # noqa: E402

LITHUANIAN = "ąčęėįšųūž"
ASCII_CLASSES = [
    ("newline", None), ("space", None), ("digit", None), (".!?", ".!?"), (",;:", ",;:"), ("quote", "\"'`"),
    ("bracket", "()[]{}<>"), ("dash", "-/_"), ("symbol", "#$%&*+=@\\^|~"),
]
# Non-letters a code page holds beside the letters, each group a class of
# its own so the model learns how each is used („ opens, “ closes, € and °
# follow numbers...).
SYMBOL_CLASSES = [
    ("lowquote", "„‚"), ("highquote", "“”‘’"), ("guillemet", "«»‹›"), ("endash", "–—‐‑―"),
    ("ellipsis", "…"), ("currency", "€£¢¥"), ("degree", "°"), ("section", "§¶"),
    ("math", "×÷±≈≤≥∞√·∙²³½¼¾µ"), ("mark", "©®™"), ("bullet", "•→←↑↓↔"),
]
CLASSES = [name for name, _ in ASCII_CLASSES] + list("abcdefghijklmnopqrstuvwxyz") + list(LITHUANIAN) + [
    "latin1", "latin", "cyrillic"] + [name for name, _ in SYMBOL_CLASSES] + ["rare", "box", "control"]
INDEX = {name: i for i, name in enumerate(CLASSES)}
# A letter-count winner is not trusted when one of its letters reads as one of
# these in another entry: short texts with no letter but such signs are common.
SPOILERS = [name for name, _ in SYMBOL_CLASSES]
NONE, LOWER, UPPER, LINE = 0, 1, 2, 3  # LINE: at a line break or the text's ends
SCALE = 4  # costs are in quarter bits
LEXICON_SHARE = 0.05
# English prose set with typographic punctuation (english-prose.txt) lends
# the pair table its pairs with a sign on one side ("it’s", "amount—the",
# "Open…"), weighed as ENGLISH_PROSE_SHARE of the text's pairs: Lithuanian
# text shows few signs after English letters, and English letter pairs lent
# too would blur the Lithuanian ones.
ENGLISH_PROSE_SHARE = 0.5
# Signs whose cost after a letter all letters share (see pair_costs); the
# other signs (quotes, °, ×, bullets) keep their own per letter.
SHARED_SIGNS = "ellipsis,mark,endash"
# Signs after which punctuation costs what it costs after any sign ("Levels….").
SHARED_AFTER = "ellipsis"
# The word around a high byte: up to WORD_LETTERS ASCII letters on each side
# are scored by their letter pairs as Lithuanian or English, the score put in
# one of WORD_BUCKETS buckets WORD_BUCKET_BITS wide.
WORD_LETTERS = 12
WORD_BUCKETS = 12
WORD_BUCKET_BITS = 2.0
WORD_PAIR_CAP = 8.0
WORD_CAP = 12.0
WORD_MIN = 0.5
# How much the word costs weigh, and a cost added to a Lithuanian letter
# next to ASCII letters (bits): the two knobs tune.py tries on the tuning
# split; the corpus is the same in every entry, so a misread short text costs
# alike whichever way it goes.
WORD_WEIGHT = 3.0
WORD_LETTER_BIAS = 0.0
# The whole text: the mean score of the letter pairs of its ASCII words (the
# word table's), over its first TEXT_WINDOW bytes, put in one of TEXT_BUCKETS
# buckets TEXT_BUCKET_BITS wide; a text of fewer than TEXT_MIN_PAIRS pairs
# has none. In an English text a high byte is far likelier a sign (… — ’ ™)
# than a Lithuanian letter: a table learnt like the word's, after it, adds a
# cost per kind of character, bucket and kind of word around the byte (no
# ASCII letters, a word bucket below TEXT_WORD_SPLIT, another). English texts
# are few, so the counts get TEXT_MIN added, and the costs are weighed like
# the word's: TEXT_WEIGHT where the text leans English (bucket
# TEXT_ENGLISH_BUCKET and above) and the word does too, at most 1 elsewhere
# (a Lithuanian heading, "į" alone, in an English manual page stays
# Lithuanian); TEXT_CAP bits at most either way.
TEXT_WINDOW = 4096
TEXT_BUCKETS = 8
TEXT_BUCKET_BITS = 0.5
TEXT_MIN_PAIRS = 8
TEXT_WORD_SPLIT = 7
TEXT_WORD_KINDS = 3
TEXT_MIN = 2.0
TEXT_WEIGHT = 8.0
TEXT_LITHUANIAN_WEIGHT = 1.0
TEXT_ALONE_WEIGHT = 1.0
TEXT_ENGLISH_BUCKET = 4
TEXT_CAP = 12.0


def classify(ch):
    """(class, case) of one character; None stands for an unassigned byte."""
    if ch is None or len(ch) != 1:
        return INDEX["control"], NONE
    o = ord(ch)
    if 0x80 <= o < 0xA0:  # C1 controls, NEL among them, are no white space in text
        return INDEX["control"], NONE
    if ch in "\n\r\f\v":
        return INDEX["newline"], LINE
    if ch.isspace() or ch == "\u00a0":
        return INDEX["space"], NONE
    if o < 0x80:
        if ch.isdigit():
            return INDEX["digit"], NONE
        if ch.isalpha():
            return INDEX[ch.lower()], UPPER if ch.isupper() else LOWER
        for name, chars in ASCII_CLASSES:
            if chars and ch in chars:
                return INDEX[name], NONE
        return INDEX["control"], NONE
    case = UPPER if ch.isupper() else LOWER if ch.islower() else NONE
    if ch.lower() in LITHUANIAN:
        return INDEX[ch.lower()], case
    for name, chars in SYMBOL_CLASSES:
        if ch in chars:
            return INDEX[name], NONE
    cat = unicodedata.category(ch)
    if cat.startswith("L"):
        script = unicodedata.name(ch, "")
        if script.startswith(("CYRILLIC", "GREEK")):
            return INDEX["cyrillic"], case
        # Western letters (é, ü, ø) come with loanwords and names; Latvian,
        # Estonian or Sami ones (ā, ķ, ŋ) far less often.
        return INDEX["latin1" if o <= 0xFF else "latin"], case
    if cat.startswith("N"):
        return INDEX["digit"], NONE
    if 0x2500 <= o <= 0x25FF:
        return INDEX["box"], NONE
    if cat in ("Cc", "Cf", "Co", "Cn"):
        return INDEX["control"], NONE
    return INDEX["rare"], NONE


# The case of a character after a blank that follows a sentence's end has a
# row of its own: there a capital is expected ("3.17. Šviesinimas", which
# ISO-8859-4 reads as "žviesinimas"). Those blanks count in the row of all
# blanks too, which stays as it was.
SENTENCE = 4


def count(text):
    n = len(CLASSES)
    pairs = [[0] * n for _ in range(n)]
    cases = [[0] * 4 for _ in range(5)]
    prev2, prev, prev_case = INDEX["newline"], INDEX["newline"], LINE
    for ch in text:
        c, k = classify(ch)
        pairs[prev][c] += 1
        cases[prev_case][k] += 1
        if prev == INDEX["space"] and prev2 == INDEX[".!?"]:
            cases[SENTENCE][k] += 1
        prev2, prev, prev_case = prev, c, k
    return pairs, cases


def case_costs(cases, prior_weight=8.0):
    totals = [sum(row[b] for row in cases) for b in range(4)]
    grand = sum(totals)
    unigram = [(t + 0.5) / (grand + 2.0) for t in totals]
    probs = [[(row[b] + prior_weight * unigram[b]) / (sum(row) + prior_weight) for b in range(4)]
             for row in cases[:SENTENCE]]
    # After a sentence's end only the share of capitals among the letters
    # changes: a sign there costs what it costs after any blank.
    row = cases[SENTENCE]
    upper = (row[UPPER] + 1.0) / (row[UPPER] + row[LOWER] + 2.0)
    letters = probs[NONE][LOWER] + probs[NONE][UPPER]
    probs.append(list(probs[NONE]))
    probs[SENTENCE][UPPER] = letters * upper
    probs[SENTENCE][LOWER] = letters * (1.0 - upper)
    return [[min(255, round(-math.log2(p) * SCALE)) for p in row] for row in probs]


# Classes only a byte of 0x80 and above can read as: the model's triples
# hold no others.
HIGH = set(INDEX[c] for c in LITHUANIAN) | {INDEX[c] for c in ("latin1", "latin", "cyrillic", "rare", "box", "control")} | {
    INDEX[name] for name, _ in SYMBOL_CLASSES}


def triples(text, pair_cost, min_count=5.0, threshold=3.0, cap=12.0):
    """(key, cost) of the class triples (a, b, c) touching a class of HIGH
    whose count in the text differs from what the pair table predicts, n(a,
    b) P(c | b), by a factor of 2^threshold or more, with at least min_count
    observed or expected: "tią" at a word's end, "…" after a menu name. The
    cost (in cost units, capped at `cap` bits) is added to the pair cost of
    (b, c) when it follows a; key = (a * classes + b) * classes + c. A line
    break as a or c counts as a space: both are word boundaries, and pooled
    they give word starts and ends enough evidence."""
    n = len(CLASSES)
    space = INDEX["space"]

    def blank(c):  # a line break and a space both end or start a word
        return space if c == INDEX["newline"] else c

    tri, bi = collections.Counter(), collections.Counter()
    prev2, prev = None, INDEX["newline"]
    for ch in text:
        c, _ = classify(ch)
        bi[(blank(prev), c)] += 1
        if prev2 is not None:
            tri[(blank(prev2), prev, blank(c))] += 1
        prev2, prev = prev, c
    out = []
    for (a, b), nab in bi.items():
        if nab < min_count:
            continue
        for c in range(n):
            if c == INDEX["newline"] or (a not in HIGH and b not in HIGH and c not in HIGH):
                continue
            p = 2 ** (-pair_cost[b][c] / SCALE)
            if c == space:
                p += 2 ** (-pair_cost[b][INDEX["newline"]] / SCALE)
            expected = nab * p
            observed = tri.get((a, b, c), 0)
            if expected < min_count and observed < min_count:
                continue
            ratio = math.log2((observed + 0.5) / (expected + 0.5))
            if abs(ratio) >= threshold:
                out.append(((a * n + b) * n + c, -round(max(-cap, min(cap, ratio)) * SCALE)))
    return sorted(out)


# Kinds of classes: an unseen pair backs off to how often its kinds follow
# each other, then to how common the class is among its kind.
KINDS = {"newline": "line", "space": "space", "digit": "digit"}
KINDS.update({c: "punctuation" for c in (".!?", ",;:", "quote", "bracket", "dash", "symbol")})
KINDS.update({c: "letter" for c in list("abcdefghijklmnopqrstuvwxyz") + list(LITHUANIAN) + ["latin1", "latin", "cyrillic"]})
KINDS.update({name: "sign" for name, _ in SYMBOL_CLASSES})
KINDS.update({c: "odd" for c in ("rare", "box", "control")})


def pair_costs(counts, prior_weight=8.0, kind_weight=2.0):
    """-log2 P(b | a) in cost units: the counts smoothed towards P(kind of b |
    a) P(b | kind of b), the first smoothed in turn towards how often the kind
    of b follows the kind of a. So a letter never seen after a space (a word
    starting with ū) costs what a rare letter after a space costs, not what
    anything never seen there costs."""
    n = len(counts)
    names = sorted(set(KINDS.values()))
    kind = [names.index(KINDS[c]) for c in CLASSES]
    k = len(names)
    column = [sum(counts[a][b] for a in range(n)) for b in range(n)]
    kind_total = [0] * k
    for b in range(n):
        kind_total[kind[b]] += column[b]
    members = [sum(1 for b in range(n) if kind[b] == g) for g in range(k)]
    within = [(column[b] + 0.5) / (kind_total[kind[b]] + 0.5 * members[kind[b]]) for b in range(n)]
    kind_pairs = [[0] * k for _ in range(k)]
    for a in range(n):
        for b in range(n):
            kind_pairs[kind[a]][kind[b]] += counts[a][b]
    grand = sum(kind_total)
    kind_alone = [(kind_total[g] + 0.5) / (grand + 0.5 * k) for g in range(k)]
    # Which of SHARED_SIGNS follows a letter hardly depends on the letter
    # ("Grid…" as much as "Atidaryti…", "ECI™"): the corpus shows them after
    # few letters, "…" mostly after Lithuanian "-ti" and "-is", so after a
    # letter each costs what the sign kind costs after it times its share of
    # the signs after any letter.
    letter_kind, sign_kind = names.index("letter"), names.index("sign")
    after_letters = [sum(counts[a][b] for a in range(n) if kind[a] == letter_kind) for b in range(n)]
    signs_after_letters = sum(after_letters[b] for b in range(n) if kind[b] == sign_kind)
    shared = {INDEX[name] for name in SHARED_SIGNS.split(",") if name}
    shared_after = {INDEX[name] for name in SHARED_AFTER.split(",") if name}
    punct_kind = names.index("punctuation")
    # How often punctuation follows any sign.
    sign_row = kind_pairs[sign_kind]
    punct_after_sign = (sign_row[punct_kind] + 0.5) / (sum(sign_row) + 0.5 * k)
    table = []
    for a in range(n):
        by_kind = [0] * k
        for b in range(n):
            by_kind[kind[b]] += counts[a][b]
        row_kinds = kind_pairs[kind[a]]
        after_kind = [(row_kinds[g] + kind_weight * kind_alone[g]) / (sum(row_kinds) + kind_weight) for g in range(k)]
        after_a = [(by_kind[g] + kind_weight * after_kind[g]) / (sum(by_kind) + kind_weight) for g in range(k)]
        row_total = sum(counts[a])
        row = []
        for b in range(n):
            p = (counts[a][b] + prior_weight * after_a[kind[b]] * within[b]) / (row_total + prior_weight)
            if a in shared_after and kind[b] == punct_kind:
                p = punct_after_sign * within[b]
            if kind[a] == letter_kind and b in shared:
                p = ((by_kind[sign_kind] + prior_weight * after_a[sign_kind]) / (row_total + prior_weight) *
                     (after_letters[b] + 0.5) / (signs_after_letters + 0.5 * members[sign_kind]))
            row.append(min(255, round(-math.log2(p) * SCALE)))
        table.append(row)
    return table


def costs(counts, prior_weight=8.0):
    n = len(counts)
    totals = [sum(counts[a][b] for a in range(n)) for b in range(n)]
    grand = sum(totals)
    unigram = [(totals[b] + 0.5) / (grand + 0.5 * n) for b in range(n)]
    table = []
    for a in range(n):
        row_total = sum(counts[a])
        row = []
        for b in range(n):
            p = (counts[a][b] + prior_weight * unigram[b]) / (row_total + prior_weight)
            row.append(min(255, round(-math.log2(p) * SCALE)))
        table.append(row)
    return table, unigram


# What the word feature tells apart: the kind of character a high byte is.
WORD_GROUP_NAMES = ["lithuanian", "foreign", "cyrillic", "sign", "odd"]


def word_group(c):
    name = CLASSES[c]
    if name in LITHUANIAN:
        return 0
    if name in ("latin1", "latin"):
        return 1
    if name == "cyrillic":
        return 2
    if KINDS.get(name) == "sign":
        return 3
    return 4


def ascii_letter(ch):
    """1..26 for an ASCII letter, else 0."""
    o = ord(ch) | 0x20
    return o - 96 if ch.isascii() and 97 <= o <= 122 else 0


def word_pair_table(lithuanian_words, english_words):
    """Log2 of how much likelier each pair of ASCII letters (0 = the word's
    start or end) is in a Lithuanian word than in an English one, in cost
    units: runs of ASCII letters in words, the word's edges marked where a
    run touches them."""
    def counts(words):
        n = [[0] * 27 for _ in range(27)]
        for w in words:
            runs, run = [], []
            for k, ch in enumerate(w):
                if ascii_letter(ch):
                    run.append(ascii_letter(ch))
                    continue
                if run:
                    runs.append((run, len(runs) == 0 and k == len(run), False))
                run = []
            if run:
                runs.append((run, len(run) == len(w), True))
            for letters, start, end in runs:
                seq = ([0] if start else []) + letters + ([0] if end else [])
                for x, y in zip(seq, seq[1:]):
                    n[x][y] += 1
        return n

    lt, en = counts(lithuanian_words), counts(english_words)

    def probs(n):
        total = [sum(n[x][y] for x in range(27)) + 0.5 for y in range(27)]
        grand = sum(total)
        return [[(n[x][y] + 1.0 * total[y] / grand) / (sum(n[x]) + 1.0) for y in range(27)] for x in range(27)]

    plt, pen = probs(lt), probs(en)
    cap = WORD_PAIR_CAP
    return [[round(max(-cap, min(cap, math.log2(pen[x][y] / plt[x][y]))) * SCALE) for y in range(27)]
            for x in range(27)]


def word_score(text, i, word_pair):
    """Cost-unit score (below 0: Lithuanian-like) of the ASCII letters around
    text[i], or None when there are none. Mirrors the detector."""
    score, any_letter = 0, False
    j, letters = i - 1, []
    while j >= 0 and ascii_letter(text[j]) and len(letters) < WORD_LETTERS:
        letters.append(ascii_letter(text[j]))
        j -= 1
    if letters:
        any_letter = True
        letters.reverse()
        if len(letters) < WORD_LETTERS and (j < 0 or ord(text[j]) < 0x80):
            letters.insert(0, 0)
        score += sum(word_pair[x][y] for x, y in zip(letters, letters[1:]))
    j, letters = i + 1, []
    while j < len(text) and ascii_letter(text[j]) and len(letters) < WORD_LETTERS:
        letters.append(ascii_letter(text[j]))
        j += 1
    if letters:
        any_letter = True
        if len(letters) < WORD_LETTERS and (j >= len(text) or ord(text[j]) < 0x80):
            letters.append(0)
        score += sum(word_pair[x][y] for x, y in zip(letters, letters[1:]))
    return score if any_letter else None


def word_bucket(score):
    width = round(WORD_BUCKET_BITS * SCALE)
    return max(0, min(WORD_BUCKETS - 1, score // width + WORD_BUCKETS // 2))


def word_costs(text, pair_cost, triple_cost, word_pair, records=None):
    """Cost (cost units) to add to a high character of each group in each
    bucket of its word's score: log2 of how often the group comes there
    against how often the pair and triple tables expect it, among the
    characters a high byte can be."""
    n = len(CLASSES)
    space, newline = INDEX["space"], INDEX["newline"]
    triple = {key: cost for key, cost in triple_cost}

    def blank(c):
        return space if c == newline else c

    def t(a, b, c):
        return triple.get((blank(a) * n + b) * n + blank(c), 0)

    high = sorted(HIGH)
    groups = len(WORD_GROUP_NAMES)
    observed = [[0.0] * groups for _ in range(WORD_BUCKETS)]
    expected = [[0.0] * groups for _ in range(WORD_BUCKETS)]
    cache = {}
    classes = [classify(ch)[0] for ch in text]
    for i, ch in enumerate(text):
        if ord(ch) < 0x80 or classes[i] not in HIGH:
            continue
        score = word_score(text, i, word_pair)
        if score is None and records is None:
            continue
        a2 = classes[i - 2] if i >= 2 else newline
        a1 = classes[i - 1] if i >= 1 else newline
        n1 = classes[i + 1] if i + 1 < len(text) else newline
        n2 = classes[i + 2] if i + 2 < len(text) else newline
        key = (a2, a1, n1, n2)
        post = cache.get(key)
        if post is None:
            costs_ = [pair_cost[a1][c] + pair_cost[c][n1] + t(a2, a1, c) + t(a1, c, n1) + t(c, n1, n2) for c in high]
            low = min(costs_)
            weights = [2 ** (-(x - low) / SCALE) for x in costs_]
            total = sum(weights)
            post = [0.0] * groups
            for c, w in zip(high, weights):
                post[word_group(c)] += w / total
            cache[key] = post
        if score is None:
            records.append((i, None, post, word_group(classes[i])))
            continue
        b = word_bucket(score)
        observed[b][word_group(classes[i])] += 1
        for g in range(groups):
            expected[b][g] += post[g]
        if records is not None:
            records.append((i, b, post, word_group(classes[i])))
    table = []
    for b in range(WORD_BUCKETS):
        row = []
        for g in range(groups):
            ratio = math.log2((observed[b][g] + WORD_MIN) / (expected[b][g] + WORD_MIN))
            bits = -max(-WORD_CAP, min(WORD_CAP, ratio)) * WORD_WEIGHT + (WORD_LETTER_BIAS if g == 0 else 0)
            row.append(max(-127, min(127, round(bits * SCALE))))
        table.append(row)
    return table, observed, expected


def text_score(unit, word_pair):
    """(sum, pairs) of the word table's scores of the letter pairs of the
    ASCII letter runs in unit[:TEXT_WINDOW], word edges included where an
    ASCII byte or the text's start or end bounds a run. Mirrors the detector."""
    unit = unit[:TEXT_WINDOW]
    score = pairs = 0
    prev = 0  # the last letter, 0 after anything else
    after_ascii = True  # the last character was ASCII (or none)
    for ch in unit:
        letter = ascii_letter(ch)
        if letter:
            if prev or after_ascii:
                score += word_pair[prev][letter]
                pairs += 1
        elif prev and ord(ch) < 0x80:
            score += word_pair[prev][0]
            pairs += 1
        prev = letter
        after_ascii = ord(ch) < 0x80
    if prev and len(unit) < TEXT_WINDOW:
        score += word_pair[prev][0]
        pairs += 1
    return score, pairs


def text_bucket(score, pairs):
    """The bucket of a text's mean pair score, None when it has too few pairs."""
    if pairs < TEXT_MIN_PAIRS:
        return None
    width = round(TEXT_BUCKET_BITS * SCALE)
    return max(0, min(TEXT_BUCKETS - 1, score // (pairs * width) + TEXT_BUCKETS // 2))


def text_costs(text, records, word_cost, word_pair):
    """Cost (cost units) to add to a high character of each group in each
    bucket of its text's score, as word_costs learns its own, the word costs
    taken into what the model expects. A text is a paragraph of the corpus."""
    groups = len(WORD_GROUP_NAMES)
    bucket_at = []
    for unit in re.split(r"(\n\s*\n|\f)", text):
        bucket_at.extend([text_bucket(*text_score(unit, word_pair))] * len(unit))
    cells = TEXT_BUCKETS * TEXT_WORD_KINDS
    observed = [[0.0] * groups for _ in range(cells)]
    expected = [[0.0] * groups for _ in range(cells)]
    for i, wb, post, group in records:
        tb = bucket_at[i]
        if tb is None:
            continue
        cell = tb * TEXT_WORD_KINDS + text_word_kind(wb)
        weights = [post[g] * (2 ** (-word_cost[wb][g] / SCALE) if wb is not None else 1) for g in range(groups)]
        total = sum(weights)
        observed[cell][group] += 1
        for g in range(groups):
            expected[cell][g] += weights[g] / total
    table = []
    for b in range(cells):
        row = []
        weight = (TEXT_ALONE_WEIGHT, TEXT_LITHUANIAN_WEIGHT, TEXT_WEIGHT)[b % TEXT_WORD_KINDS]
        if b // TEXT_WORD_KINDS < TEXT_ENGLISH_BUCKET:
            weight = min(weight, 1.0)
        for g in range(groups):
            ratio = math.log2((observed[b][g] + TEXT_MIN) / (expected[b][g] + TEXT_MIN))
            bits = -max(-WORD_CAP, min(WORD_CAP, ratio)) * weight
            row.append(round(max(-TEXT_CAP, min(TEXT_CAP, bits)) * SCALE))
        table.append(row)
    return table, observed, expected


def text_word_kind(word_bucket_):
    """0: no ASCII letters next to the byte, 1: a Lithuanian-looking word, 2: another."""
    if word_bucket_ is None:
        return 0
    return 1 if word_bucket_ < TEXT_WORD_SPLIT else 2


def c_array(values, per_line=16, fmt="{}"):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(fmt.format(v) for v in values[i:i + per_line]) + ",")
    return "\n".join(lines)


def main():
    # NAME=VALUE arguments override the constants above (tune.py tries settings so).
    settings = [a for a in sys.argv[1:] if "=" in a]
    positional = [a for a in sys.argv[1:] if "=" not in a]
    for setting in settings:
        name, _, value = setting.partition("=")
        assert name.isupper() and name in globals(), name
        globals()[name] = type(globals()[name])(value)
    corpus = os.path.abspath(positional[0] if positional else os.path.join(HERE, "../../build/detect-corpus"))
    out = positional[1] if len(positional) > 1 else os.path.join(HERE, "../../codec/lithuanian_model.inc")
    with open(os.path.join(corpus, "train.txt"), encoding="utf-8") as f:
        text = f.read()
    pairs, cases = count(text)
    # The dictionary's stems, one a line, weigh as much as LEXICON_SHARE of the
    # text: they give the pairs interface strings lack a few counts without
    # changing the frequencies of those they hold.
    lexicon_path = os.path.join(corpus, "lexicon.txt")
    if os.path.exists(lexicon_path):
        with open(lexicon_path, encoding="utf-8") as f:
            lexicon_pairs, _ = count(f.read())
        weight = LEXICON_SHARE * sum(map(sum, pairs)) / max(1, sum(map(sum, lexicon_pairs)))
        for a in range(len(CLASSES)):
            for b in range(len(CLASSES)):
                pairs[a][b] += lexicon_pairs[a][b] * weight
    runs = max(1, len(text) // 1000)
    box, space = INDEX["box"], INDEX["space"]
    pairs[box][box] += runs
    pairs[space][box] += runs // 8 + 1
    pairs[box][space] += runs // 8 + 1
    # The tables learnt after the pairs (triples, word, text) correct them by
    # what the text shows against what its own pairs predict. Measured
    # against the pairs with the English prose lent, they would take the loan
    # back wherever the Lithuanian text lacks what the prose shows: a triple
    # making "…" after "en" dearer by 4 bits read "File Open…" as 770's
    # "File Openą".
    own_pair_cost = pair_costs(pairs)
    prose_path = os.path.join(corpus, "english-prose.txt")
    if ENGLISH_PROSE_SHARE > 0:
        # A corpus built before the prose was part of it would make the model
        # without it, silently: build-corpus.py writes the file.
        if not os.path.exists(prose_path):
            sys.exit(f"{prose_path} is missing: run build-corpus.py again")
        with open(prose_path, encoding="utf-8") as f:
            prose_pairs, _ = count(f.read())
        sign = [KINDS[c] == "sign" for c in CLASSES]
        weight = ENGLISH_PROSE_SHARE * sum(map(sum, pairs)) / max(1, sum(map(sum, prose_pairs)))
        for a in range(len(CLASSES)):
            for b in range(len(CLASSES)):
                if sign[a] or sign[b]:
                    pairs[a][b] += prose_pairs[a][b] * weight
    _, unigram = costs(pairs)
    pair_cost = pair_costs(pairs)
    case_cost = case_costs(cases)
    triple_cost = triples(text, own_pair_cost)

    # Word shapes: Lithuanian words are the corpus's words with a Lithuanian
    # letter and the dictionary's stems; English ones the English list's.
    lithuanian_words = {w.lower() for w in re.findall(r"[^\W\d_]+", text) if any(c in LITHUANIAN for c in w.lower())}
    if os.path.exists(lexicon_path):
        with open(lexicon_path, encoding="utf-8") as f:
            lithuanian_words.update(line.strip().lower() for line in f if line.strip())
    english_path = os.path.join(corpus, "english.txt")
    with open(english_path, encoding="utf-8") as f:
        english_words = {w.strip().lower() for w in f if w.strip().isascii() and w.strip().isalpha()}
    word_pair = word_pair_table(lithuanian_words, english_words)
    records = []
    word_cost, observed, expected = word_costs(text, own_pair_cost, triple_cost, word_pair, records)
    text_cost, text_observed, text_expected = text_costs(text, records, word_cost, word_pair)
    if os.environ.get("WORD_DEBUG"):
        for name, table, obs, exp in (("word", word_cost, observed, expected),
                                      ("text", text_cost, text_observed, text_expected)):
            for b in range(len(table)):
                print(name, b, " ".join(f"{WORD_GROUP_NAMES[g]}:{obs[b][g]:.0f}/{exp[b][g]:.0f}={table[b][g]}"
                                        for g in range(len(WORD_GROUP_NAMES))))

    # Every character a code page of the list holds above 0x7F; detection
    # reads the code pages themselves from codec/codepages.h.
    maps = entries.readings()
    chars = set()
    for m in maps.values():
        for b in range(0x80, 0x100):
            if m[b] is not None and len(m[b]) == 1 and ord(m[b]) >= 0xA0:  # C1 controls: none
                chars.add(m[b])
    char_classes = []
    for ch in sorted(chars):
        c, k = classify(ch)
        char_classes.append((ord(ch), c | k << 6))
    ascii_symbols = []
    for b in range(0x80):
        c, k = classify(chr(b))
        ascii_symbols.append(c | k << 6)
    class_cost = [min(255, round(-math.log2(u) * SCALE)) for u in unigram]

    n = len(CLASSES)
    parts = [
        "// Generated by bench/detect-corpus/train-model.py from the training half of the",
        f"// detection corpus ({len(text.split())} words); do not edit. Included by the",
        "// detection model inside its namespace.",
        "// Classes: " + " ".join(c if len(c) == 1 else f"[{c}]" for c in CLASSES),
        f"inline constexpr int kModelClasses = {n};",
        f"// Cost unit: 1/{SCALE} bit.",
        f"inline constexpr int kModelCostScale = {SCALE};",
        "// Classes that spoil a letter-count winner (bit c = class c).",
        "inline constexpr unsigned long long kModelSpoilerClasses = 0x{:X}ull;".format(
            sum(1 << INDEX[c] for c in SPOILERS)),
        "// Class | case << 6 (case 0 none, 1 lower, 2 upper, 3 line break) of bytes 0x00..0x7F.",
        "inline constexpr unsigned char kModelAsciiClass[128] = {",
        c_array(ascii_symbols, fmt="0x{:02X}"),
        "};",
        "// Class | case << 6 of every character above U+007F that a code page of the",
        "// charset list holds, by code point.",
        "struct ModelCharClass {",
        "  char16_t code_point;",
        "  unsigned char symbol;",
        "};",
        f"inline constexpr ModelCharClass kModelCharClasses[{len(char_classes)}] = {{",
        c_array([f"{{0x{cp:04X}, 0x{sym:02X}}}" for cp, sym in char_classes], per_line=6),
        "};",
        "// Cost of each class on its own: where the code pages of one entry disagree",
        "// on a byte, the most common of their characters stands for it.",
        "inline constexpr unsigned char kModelClassCost[kModelClasses] = {",
        c_array(class_cost, per_line=24),
        "};",
    ]
    parts += ["// Cost of class b after class a: [a][b].",
              "inline constexpr unsigned char kModelPairCost[kModelClasses][kModelClasses] = {"]
    for a in range(n):
        parts += [f"  {{  // after {CLASSES[a]}", c_array(pair_cost[a], per_line=24), "  },"]
    parts += ["};",
              "// Cost of case b after case a (none, lower, upper, line break; 4: a blank",
              "// after a sentence's end): [a][b].",
              "inline constexpr unsigned char kModelCaseCost[5][4] = {"]
    parts += ["  {" + ", ".join(str(v) for v in row) + "}," for row in case_cost]
    parts += ["};",
              "// The word around a high byte: the ASCII letters next to it on either side,",
              "// at most kModelWordLetters each, scored by their pairs (letter 1..26, 0 for",
              "// the word's start or end): kModelWordPair[x][y], in cost units, is how much",
              "// likelier the pair is in English than in Lithuanian.",
              f"inline constexpr int kModelWordLetters = {WORD_LETTERS};",
              "inline constexpr signed char kModelWordPair[27][27] = {"]
    parts += ["  {" + ", ".join(str(v) for v in row) + "}," for row in word_pair]
    parts += ["};",
              "// The score's bucket: floor(score / kModelWordBucketWidth) + kModelWordBuckets / 2,",
              "// clamped; the cost to add to a high byte of each group (kModelWordGroup of its",
              "// class: " + ", ".join(WORD_GROUP_NAMES) + ") in each bucket.",
              f"inline constexpr int kModelWordBuckets = {WORD_BUCKETS};",
              f"inline constexpr int kModelWordBucketWidth = {round(WORD_BUCKET_BITS * SCALE)};",
              f"inline constexpr int kModelWordGroups = {len(WORD_GROUP_NAMES)};",
              "inline constexpr unsigned char kModelWordGroup[kModelClasses] = {",
              c_array([word_group(c) for c in range(n)], per_line=32),
              "};",
              "inline constexpr signed char kModelWordCost[kModelWordBuckets][kModelWordGroups] = {"]
    parts += ["  {" + ", ".join(str(v) for v in row) + "}," for row in word_cost]
    parts += ["};",
              "// The whole text: the sum of kModelWordPair over the letter pairs of its ASCII",
              "// letter runs (edges where an ASCII byte or the text's start or end bounds a",
              "// run) in its first kModelTextWindow bytes, divided by their number; the",
              "// bucket floor(mean / kModelTextBucketWidth) + kModelTextBuckets / 2, clamped,",
              "// none below kModelTextMinPairs pairs. The cost to add to every high byte",
              "// of each group in each bucket and kind of word (no ASCII letters next to the",
              "// byte, a word bucket below kModelTextWordSplit, another).",
              f"inline constexpr int kModelTextWindow = {TEXT_WINDOW};",
              f"inline constexpr int kModelTextBuckets = {TEXT_BUCKETS};",
              f"inline constexpr int kModelTextBucketWidth = {round(TEXT_BUCKET_BITS * SCALE)};",
              f"inline constexpr int kModelTextMinPairs = {TEXT_MIN_PAIRS};",
              f"inline constexpr int kModelTextWordSplit = {TEXT_WORD_SPLIT};",
              "inline constexpr signed char kModelTextCost[kModelTextBuckets][3][kModelWordGroups] = {"]
    parts += ["  {" + ", ".join("{" + ", ".join(str(v) for v in text_cost[b * TEXT_WORD_KINDS + w]) + "}"
                                for w in range(TEXT_WORD_KINDS)) + "},"
              for b in range(TEXT_BUCKETS)]
    parts += ["};",
              "// Class triples whose pair cost a third class before them corrects: key",
              "// (a * kModelClasses + b) * kModelClasses + c << 8 | the cost to add to the",
              "// pair (b, c) after a, as a signed byte. Sorted.",
              f"inline constexpr unsigned kModelTriples[{len(triple_cost)}] = {{",
              c_array([f"0x{key << 8 | (cost & 0xFF):07X}" for key, cost in triple_cost], per_line=8),
              "};", ""]
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(parts))
    table_bytes = (128 + len(char_classes) * 3 + n + n * n + 16 + len(triple_cost) * 3 + 27 * 27 + n +
                   (WORD_BUCKETS + TEXT_BUCKETS * TEXT_WORD_KINDS) * len(WORD_GROUP_NAMES))
    print(f"{out}: {n} classes, {len(char_classes)} characters, {len(triple_cost)} triples, "
          f"{table_bytes} bytes of tables")


if __name__ == "__main__":
    main()

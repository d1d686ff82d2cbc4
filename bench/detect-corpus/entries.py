"""The entries of the charset list as the corpus tools see them: the code page
each entry's samples are written in (and read back with when a detection is
judged), and every code page the entry stands for (the model takes the most
plausible of their readings for each byte)."""
import subprocess

ENTRIES = [
    {"index": 0, "name": "ASCII", "codepage": "ASCII", "family": []},
    {"index": 1, "name": "772/774/775", "codepage": "CP775", "family": ["CP775", "CP774", "CP772"]},
    {"index": 2, "name": "770", "codepage": "CP770", "family": ["CP770"]},
    {"index": 3, "name": "771/773 KBL", "codepage": "CP773", "family": ["CP773", "CP771"]},
    {"index": 4, "name": "Windows-1257/ISO-8859-13", "codepage": "CP1257", "family": ["CP1257", "ISO-8859-13"]},
    {"index": 5, "name": "ISO-8859-4", "codepage": "ISO-8859-4", "family": ["ISO-8859-4"]},
    {"index": 6, "name": "UTF-8 BOM", "codepage": "UTF-8-BOM", "family": []},
    {"index": 7, "name": "UTF-8", "codepage": "UTF-8", "family": []},
    {"index": 8, "name": "ISO-8859-10", "codepage": "ISO-8859-10", "family": ["ISO-8859-10"]},
]
BY_INDEX = {e["index"]: e for e in ENTRIES}
SINGLE_BYTE = [e["index"] for e in ENTRIES if e["family"]]


def byte_map(codepage):
    """Text of each byte 0..255 in codepage as glibc iconv reads it; None where
    iconv refuses the byte."""
    if codepage == "ASCII":
        return [chr(b) if b < 0x80 else None for b in range(256)]
    out = []
    for b in range(256):
        r = subprocess.run(["iconv", "-f", codepage, "-t", "UTF-8"], input=bytes([b]), capture_output=True)
        out.append(r.stdout.decode("utf-8") if r.returncode == 0 and r.stdout else None)
    return out


def readings():
    pages = {"ASCII"}
    for e in ENTRIES:
        if e["family"]:
            pages.add(e["codepage"])
            pages.update(e["family"])
    return {p: byte_map(p) for p in sorted(pages)}


def decode(index, data, maps):
    """The text a file of bytes `data` has when read as entry `index`."""
    cp = BY_INDEX[index]["codepage"]
    if cp == "UTF-8-BOM":
        return data[3:].decode("utf-8", "replace") if data[:3] == b"\xef\xbb\xbf" else data.decode("utf-8", "replace")
    if cp == "UTF-8":
        return data.decode("utf-8", "replace")
    m = maps[cp]
    return "".join(m[b] if m[b] is not None else "\ufffd" for b in data)

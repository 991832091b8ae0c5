"""A small reader of the attempt log, examresults.txt, written from its format alone: each line
is tab-separated escaped fields, the last the CRC-32 of the bytes before its tab, so that the
tests read what the programs wrote without the programs' own reader."""
import re
import zlib

KINDS = (b"begin", b"answer", b"end", b"insert", b"delete", b"rewrite")
ESCAPE = re.compile(rb"\\(x[0-9a-f]{2}|[\\tnr])")
NAMES = {
    "begin": "attempt time user host bank bankid count",
    "answer": "attempt time place questionid key answer right milliseconds question a b c d",
    "end": "attempt time score answered",
    "insert": "time user host bank program questionid question a b c d answer",
    "delete": "time user host bank program questionid question a b c d answer",
    "rewrite": "time user host bank program before after",
}


def checks(raw):
    return (len(raw) >= 10 and raw[-9:-8] == b"\t" and
            re.fullmatch(rb"[0-9a-f]{8}", raw[-8:]) is not None and
            zlib.crc32(raw[:-9]) == int(raw[-8:], 16))


def unescape(field):
    def one(m):
        e = m.group(1)
        return bytes([int(e[1:], 16)]) if e.startswith(b"x") else {
            b"\\": b"\\", b"t": b"\t", b"n": b"\n", b"r": b"\r"}[e]
    return ESCAPE.sub(one, field).decode("utf-8", "surrogateescape")


class Line(dict):
    """One good line: its kind, its line number and its fields by name."""

    def __init__(self, number, fields):
        kind = fields[0].decode()
        super().__init__(zip(NAMES[kind].split(), map(unescape, fields[1:])))
        self.kind, self.number, self.raw = kind, number, fields


def whole(raw):
    """The whole line that a torn one ends with, or None."""
    for at in range(1, len(raw)):
        if any(raw.startswith(k + b"\t", at) for k in KINDS) and checks(raw[at:]):
            return raw[at:]
    return None


def read(data):
    """The good lines of a log, and the numbers of the lines that failed their check. A torn
    line followed, on the same line, by a whole one gives that one."""
    good, bad = [], []
    lines = data.split(b"\n")
    if lines[-1] == b"":
        lines.pop()
    for number, raw in enumerate(lines, 1):
        if not checks(raw):
            raw = whole(raw)
            bad.append(number)
            if raw is None:
                continue
        good.append(Line(number, raw[:-9].split(b"\t")))
    return good, bad


def readfile(path):
    with open(path, "rb") as f:
        return read(f.read())


def attempts(lines):
    """The attempts of a log, by their identity: each a list of its lines in order."""
    found = {}
    for line in lines:
        if line.kind in ("begin", "answer", "end"):
            found.setdefault(line["attempt"], []).append(line)
    return found


def questionid(question, answer, a, b, c, d):
    """A record's identity: the CRC-32 of its two lines in the bank format."""
    text = f"{question}\t{answer}\n{a}\t{b}\t{c}\t{d}\n".encode()
    return f"{zlib.crc32(text):08x}"

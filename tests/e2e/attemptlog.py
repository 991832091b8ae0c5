"""Attempt logs written as the exam writes them, for the report's tests: tab-separated fields,
escaped, and the CRC-32 of the line's bytes as 8 lowercase hex digits; and a class of
students whose answers depend on their ability, drawn from a seeded generator."""
import datetime
import random
import re
import zlib

NEEDSESCAPE = re.compile("[\x00-\x1f\x7f\\\\]")

START = datetime.datetime(2026, 12, 22, 8, 0)


def escape(text):
    """A field as the log writes it; text is valid UTF-8, so only ASCII needs escapes."""
    if not NEEDSESCAPE.search(text):
        return text
    out = bytearray()
    for byte in text.encode():
        if byte in b"\\\t\n\r":
            out += {0x5C: b"\\\\", 0x09: b"\\t", 0x0A: b"\\n", 0x0D: b"\\r"}[byte]
        elif byte < 0x20 or byte == 0x7F:
            out += b"\\x%02x" % byte
        else:
            out.append(byte)
    return out.decode()


def line(kind, *fields):
    body = "\t".join([kind] + [escape(str(f)) for f in fields])
    return f"{body}\t{zlib.crc32(body.encode()):08x}\n"


def questionid(record):
    """The identity of a record: the CRC-32 of its two lines in the bank format."""
    return f"{zlib.crc32(banktext([record]).encode()):08x}"


def banktext(records):
    return "".join(f"{q}\t{k}\n{a}\t{b}\t{c}\t{d}\n" for q, k, a, b, c, d in records)


def bankid(records):
    return f"{zlib.crc32(banktext(records).encode()):08x}"


class Writer:
    """Lines of attempts, each begun, answered and ended as the exam does."""

    def __init__(self, seed=1):
        self.random = random.Random(seed)
        self.lines = []
        self.minute = 0

    def attempt(self, user, bank, records, answers, finished=True, host="server1", bankrecords=None,
                times=None, asked=None, after=None):
        """An attempt of user at bank: answers is a list of (record, key), times the milliseconds
        of each (1500 when not given; None for a line without its time), asked the count asked
        for (len(answers) when not given), after the seconds after its begin at which each
        answer was given (all at its begin when not given); gives its id."""
        attempt = f"{self.random.getrandbits(64):016x}"
        self.minute += 1
        began = START + datetime.timedelta(minutes=self.minute)
        when = began.strftime("%Y-%m-%dT%H:%M:%S+0800")
        self.lines.append(line("begin", attempt, when, user, host, bank,
                               bankid(bankrecords or records),
                               len(answers) if asked is None else asked))
        right = 0
        for place, (record, key) in enumerate(answers, 1):
            ms = 1500 if times is None else times[place - 1]
            good = int(key in (record[1], record[1].lower()))
            right += good
            given = began + datetime.timedelta(seconds=0 if after is None else after[place - 1])
            self.lines.append(line("answer", attempt, given.strftime("%Y-%m-%dT%H:%M:%S+0800"),
                                   place, questionid(record), key,
                                   record[1], good, "" if ms is None else ms, record[0],
                                   *record[2:]))
        if finished:
            self.lines.append(line("end", attempt, when, right, len(answers)))
        return attempt

    def text(self):
        return "".join(self.lines)


def bank(count, prefix="第"):
    """count records with answers spread over A to D."""
    return [(f"{prefix}{i + 1}题是哪个", "ABCD"[i % 4], f"甲{i}", f"乙{i}", f"丙{i}", f"丁{i}")
            for i in range(count)]


def generated(seed, students, records, draws, attempts=1, unfinished=0):
    """A class: each student of some ability takes attempts exams of draws questions each,
    then unfinished ones left in the middle. A question's difficulty and a student's ability
    make the chance of a right answer; a wrong one picks another option, some more often."""
    r = random.Random(seed)
    w = Writer(seed)
    difficulty = [r.uniform(-2, 2) for _ in records]
    for s in range(students):
        ability = r.gauss(0, 1)
        user = f"student{s:03d}"
        for k in range(attempts + (s < unfinished)):
            drawn = r.sample(range(len(records)), draws)
            answers = []
            for i in drawn:
                record = records[i]
                chance = 1 / (1 + pow(2.718281828, difficulty[i] - 1.5 * ability))
                if r.random() < chance:
                    key = record[1]
                else:
                    wrong = [c for c in "ABCD" if c != record[1]]
                    key = r.choices(wrong, weights=[5, 2, 1])[0] if r.random() < 0.97 else "x"
                answers.append((record, key))
            w.attempt(user, 1, records, answers, finished=k < attempts)
    return w.text()

"""exam under strace: killed at each system call of a change, a bank is the old one or the new
one, whole; a call made to fail says so truthfully, before the rename as a failure with the old
bank kept, after it as a warning beside the change that was made."""
import collections
import fcntl
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import DELETESCRIPT, EXAM, Session, insertscript, record

STRACE = shutil.which("strace")
NOTSYNCED = "题库已改动,但未能确认已写入磁盘"
BANK = "questionbank1.txt"


def near(n, char, size):
    """A field of n and char repeated to just under size bytes."""
    text = f"{n:02d}"
    return text + char * ((size - 1 - len(text)) // len(char.encode()))


def question(n):
    """Question n with fields just under their widths: 199 and 99 bytes."""
    return [near(n, "问", 200), near(n, "甲", 100), near(n, "乙", 100), near(n, "丙", 100),
            near(n, "丁", 100)]


def records(numbers):
    return "".join(record(q, "B", *options) for q, *options in map(question, numbers)).encode()


# (name, the bank before or None for none, the script that changes it, the bank after)
INSERT45 = insertscript(map(question, range(6, 51)), "B")
CHANGES = [
    ("insertion of 45 after 5", records(range(1, 6)), INSERT45, records(range(1, 51))),
    ("insertion of 50 into a new bank", None, insertscript(map(question, range(1, 51)), "B"),
     records(range(1, 51))),
    ("deletion of 1 of 50", records(range(1, 51)), DELETESCRIPT, records(range(2, 51))),
    ("insertion of 45 after 5 in GB18030, converted on the way",
     records(range(1, 6)).decode().encode("gb18030"), INSERT45, records(range(1, 51))),
]

CALL = re.compile(r"(?:\d+ +)?((\w+)\(.*)")


def calls(trace):
    """The calls of a trace as (name, its number among the calls of that name, the call)."""
    seen = collections.Counter()
    for line in trace.splitlines():
        match = CALL.fullmatch(line)
        if match:
            seen[match[2]] += 1
            yield match[2], seen[match[2]], match[1]


def change(trace):
    """The calls that the change makes: from taking the bank lock exclusive to letting it go."""
    made = list(calls(trace))
    first = next(i for i, (name, _, line) in enumerate(made)
                 if name == "flock" and "LOCK_EX" in line)
    lock = re.search(r"flock\((\d+),", made[first][2])[1]
    last = next(i for i in range(first, len(made)) if made[i][2].startswith(f"close({lock})"))
    return made[first:last + 1]


@unittest.skipUnless(STRACE, "strace is not installed")
class Crash(Session):
    def traced(self, script, *options):
        """Runs exam under strace with options and script as its whole input, in a pipe that
        holds it all before exam starts, so that exam makes the same calls on every run. Gives
        how it ended, what it wrote and strace's trace."""
        read, write = os.pipe()
        fcntl.fcntl(write, fcntl.F_SETPIPE_SZ, 1 << 20)
        os.write(write, script)
        os.close(write)
        # LeakSanitizer traces the process itself at exit and cannot while strace does.
        env = dict(os.environ, LC_ALL="C.UTF-8", ASAN_OPTIONS="detect_leaks=0")
        with tempfile.TemporaryFile() as out, tempfile.NamedTemporaryFile() as trace:
            run = subprocess.run([STRACE, "-f", "-o", trace.name, *options, EXAM], cwd=self.dir,
                                 env=env, stdin=read, stdout=out, stderr=subprocess.PIPE,
                                 timeout=60)
            os.close(read)
            out.seek(0)
            return (run.returncode, out.read().decode(errors="replace"),
                    trace.read().decode(errors="replace"))

    def reset(self, bank):
        for name in os.listdir(self.dir):
            os.remove(self.path(name))
        if bank is not None:
            with open(self.path(BANK), "wb") as f:
                f.write(bank)

    def now(self):
        """The bank file, or None when there is none."""
        return self.bankbytes(1) if os.path.exists(self.path(BANK)) else None

    def test_a_kill_at_any_call_of_a_change_leaves_the_old_bank_or_the_new_one(self):
        for name, old, script, new in CHANGES:
            with self.subTest(name):
                self.reset(old)
                status, _, trace = self.traced(script)
                self.assertEqual(0, status)
                self.assertEqual(new, self.now())
                # A temp name is drawn from getrandom as often as a draw is rejected: the number
                # of those calls differs from run to run, and they touch no file.
                made = [c for c in change(trace) if c[0] != "getrandom"]
                # the bank is written in several calls, so a kill can fall between them
                self.assertGreater(sum(call == "write" for call, _, _ in made), 2)
                left = []
                for call, number, line in made:
                    self.reset(old)
                    status, _, _ = self.traced(script, "-e",
                                               f"inject={call}:signal=KILL:when={number}")
                    self.assertEqual(-9, status, line)
                    bank = self.now()
                    self.assertIn(bank, (old, new), f"killed at {line}")
                    left.append(bank == new)
                # old up to the rename, new from there on, and never anything else
                switch = left.index(True)
                self.assertEqual([False] * switch + [True] * (len(left) - switch), left)
                self.assertIn("rename(", made[switch - 1][2] + made[switch][2])

    def test_a_failing_call_is_told_as_it_left_the_bank(self):
        fail = "写入题库文件时出错: 磁盘读写错误"
        # (the call made to fail: how its line in the trace starts, with {new} the new file's
        # descriptor, and which of the calls that start so; its error; the line told; whether
        # the change is made)
        rows = [("write of the new file", "write({new},", 0, "ENOSPC",
                 "写入题库文件时出错: 磁盘空间不足", False),
                ("last write of the new file", "write({new},", -1, "ENOSPC",
                 "写入题库文件时出错: 磁盘空间不足", False),
                ("sync of the new file", "fsync({new})", 0, "EIO", fail, False),
                ("close of the new file", "close({new})", 0, "EIO", fail, False),
                ("rename", "rename(", 0, "EIO", fail, False),
                ("folder opened to be synced", "openat(", -1, "EACCES", NOTSYNCED, True),
                ("sync of the folder", "fsync(", -1, "EIO", NOTSYNCED, True)]
        # the change, and the line that ends what it tells when it is made or not
        changes = [(CHANGES[0], "保存成功!", "保存失败!"),
                   (CHANGES[2], "删除成功", "删除失败,题库未改动")]
        for (name, old, script, new), success, failure in changes:
            self.reset(old)
            made = change(self.traced(script)[2])
            newfile = next(re.search(r"= (\d+)$", line)[1] for call, _, line in made
                           if call == "openat" and "O_EXCL" in line)
            for failing, start, index, error, told, changed in rows:
                with self.subTest(name, fails=failing):
                    self.reset(old)
                    start = start.format(new=newfile)
                    call, number, _ = [c for c in made if c[2].startswith(start)][index]
                    status, out, _ = self.traced(
                        script, "-e", f"inject={call}:error={error}:when={number}")
                    self.assertEqual(0, status)
                    self.assertIn(f"{told}\n{success if changed else failure}\n", out)
                    self.assertEqual(new if changed else old, self.now())
                    self.assertEqual([BANK], os.listdir(self.dir))


if __name__ == "__main__":
    unittest.main()

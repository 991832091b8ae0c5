"""Random typing: a fixed-seed stream of hostile input at every prompt, through every command,
on a terminal and through a pipe. The program must never die or hang, and must leave both
banks in the bank format. A whole random script through a pipe must end by itself."""
import os
import random
import re
import select
import unittest
import warnings

import pexpect
from pexpect.popen_spawn import PopenSpawn

from harness import EXAM, MENU, Session, record

warnings.filterwarnings("ignore", category=DeprecationWarning, module="pexpect")  # its setDaemon

# What the program waits at, told by the end of its output, and the kind of read there.
PROMPTS = [
    (r"5\.退出系统 +\|\r\n\t\t  -{38}\r\n", "menu"),
    (r"\|\r\n\t\t-{38}\r\n", "number"),  # the question-type screen
    (r"你输入的指令不正确,请重新输入\r\n", "number"),
    (r"请输入需要答题的题目数\r\n", "number"),
    (r"请输入要插入的题目数\(<=50\)\r\n", "number"),
    (r"输入需要删除的题号:\r\n", "number"),
    (r"(?<!请)输入答案:", "line"),
    (r"请输入答案:\r\n", "line"),
    (r"请输入题目\r\n", "line"),
    (r"请输入选项[A-D]:", "line"),
    (r"按任意键返回主界面\r\n", "key"),
    (r"请按任意键继续执行\r\n", "key"),
    (r"保存成功!\r\n", "key"),
    (r"保存失败!\r\n", "key"),
    (r"是请输入Y\t否请按任意键\r\n", "quit"),
]
PATTERNS = [re.compile(p) for p, _ in PROMPTS]
# Through a pipe a line ends in a bare newline.
PIPEPATTERNS = [re.compile(p.replace(r"\r\n", r"\n")) for p, _ in PROMPTS]
CSPACE = " \t\n\v\f\r"

# Bytes that the terminal itself acts on (signals, end of file, flow control, line editing and a
# carriage return that would end the line) are not typed: they test the terminal, not the program.
CONTROLS = [chr(c) for c in range(32) if c not in (3, 4, 13, 10, 17, 18, 19, 21, 22, 23, 26, 28)]
# A pipe passes every byte but the newline that ends a line.
PIPECONTROLS = [chr(c) for c in range(32) if c != 10] + ["\x7f"]
KEYS = ["k", " ", "\t", "\n", "\x1b", "\x1b[A", "\x1b[15~", "\x1bOP", "中", "é", "\x00", "5", "1"]


def hostile(rng, controls=CONTROLS):
    kind = rng.randrange(9)
    if kind == 0:
        return ""
    if kind == 1:
        return "".join(rng.choice(" \t\v\f") for _ in range(rng.randrange(1, 6)))
    if kind == 2:
        return rng.choice("x中") * rng.choice([100, 1000, 3400, 10000])
    if kind == 3:
        return "".join(chr(rng.randrange(0x4e00, 0x9fa5)) for _ in range(rng.randrange(1, 40)))
    if kind == 4:
        return "".join(rng.choice(controls) for _ in range(rng.randrange(1, 8)))
    if kind == 5:
        return rng.choice(["99999999999999999999", "-2147483649", "2147483648", "+-3", "--1"])
    if kind == 6:
        return rng.choice(["\x1b[A", "\x1b[2J", "\x1bOP", "\x1b]0;t\x07", "a\x1b[Bb"])
    return rng.choice(["1", "2", "3", "4", "0", "-1", "1", "2", "A", "b", "d", "q w", "1 2"])


def sample(bank):
    return "".join(record(f"题{bank}_{n}", "ABCD"[n % 4], "甲", "乙", "丙", "丁") for n in range(5))


class Typing(Session):
    patterns = PATTERNS
    controls = CONTROLS
    seed = 20261222

    def wait(self):
        """The kind of read the program now waits at; fails when it does not come back soon."""
        index = self.child.expect(self.patterns, timeout=3)
        return PROMPTS[index][1]

    def check_bank(self, bank):
        lines = self.bankbytes(bank).decode("utf-8").split("\n")
        self.assertEqual("", lines.pop())
        self.assertEqual(0, len(lines) % 2)
        self.assertLessEqual(len(lines), 100)
        for first, second in zip(lines[0::2], lines[1::2]):
            question, answer = first.split("\t")
            options = second.split("\t")
            self.assertIn(answer, "ABCD")
            self.assertEqual(4, len(options))
            for field in [question] + options:
                self.assertTrue(field and not any(c in CSPACE for c in field), repr(field))

    def test_hostile_typing_never_kills_hangs_or_garbles(self):
        rng = random.Random(self.seed)
        self.writebank(1, sample(1))
        self.writebank(2, sample(2))
        self.start()
        kind = "menu"
        for step in range(600):
            if kind == "key":
                self.key(rng.choice(KEYS))
            elif kind == "quit":
                self.key(rng.choice([k for k in KEYS if k not in "yY"]))
            else:
                # numbers from 1 to 4 at the menu and the bank screen move the session along
                line = hostile(rng, self.controls) if rng.random() < 0.6 else rng.choice("1234")
                self.line(line)
                if kind == "number" and all(c in CSPACE for c in line):
                    continue  # a number read skips blank lines: still waiting
            kind = self.wait()
        # back to the menu: "1" or "0" passes every number prompt, whatever the banks hold
        for step in range(1000):
            if kind == "menu":
                break
            self.key("k") if kind in ("key", "quit") else self.line("10"[step % 2] if kind == "number" else "A")
            kind = self.wait()
        self.assertEqual("menu", kind)
        self.assertEqual(0, self.quit())
        self.assertIsNone(self.child.signalstatus)
        self.check_bank(1)
        self.check_bank(2)


class Counter:
    """A logfile for pexpect that counts what the program wrote."""
    def __init__(self):
        self.total = 0

    def write(self, text):
        self.total += len(text)

    def flush(self):
        pass


class PipeTyping(Typing):
    """The same, through pipes: the program's reads see each line whole, every byte but the
    newline can come, and a key is a line."""
    patterns = PIPEPATTERNS
    controls = PIPECONTROLS
    seed = 20261223
    LIMIT = 16 << 20  # the whole session writes some 50 kB; a loop on a line writes on and on

    def start(self):
        env = dict(os.environ, LC_ALL="C.UTF-8")
        self.written = Counter()
        self.child = PopenSpawn([EXAM], cwd=self.dir, env=env, encoding="utf-8",
                                codec_errors="replace", timeout=5)
        self.child.logfile_read = self.written
        self.child.expect_exact(MENU)

    def wait(self):
        kind = super().wait()
        self.assertLess(self.written.total, self.LIMIT, "the program writes on without reading")
        return kind

    def tearDown(self):
        if self.child is not None:
            if self.child.proc.poll() is None:
                self.child.proc.kill()
            self.child.proc.wait()
            self.child.proc.stdin.close()
            self.child.proc.stdout.close()
        self.child = None
        super().tearDown()

    def send(self, text):
        """Writes to the program's input; fails when the program stops reading it."""
        data = text.encode()
        fd = self.child.proc.stdin.fileno()
        os.set_blocking(fd, False)
        while data:
            if not select.select([], [fd], [], 5)[1]:
                self.fail("the program does not read its input")
            try:
                data = data[os.write(fd, data):]
            except BlockingIOError:
                pass

    def line(self, text):
        self.send(text + "\n")

    def key(self, k):
        self.send(k + "\n")

    def quit(self):
        self.line("5")
        self.child.expect_exact("是请输入Y\t否请按任意键\n")
        self.key("y")
        self.child.expect(pexpect.EOF)
        return self.child.wait()

    def test_a_random_script_ends_by_itself(self):
        """A whole script written ahead, as a rig feeds it: whatever its lines, the program
        reads on to the end of it or to a quit, and never loops on a line."""
        for seed in range(40):
            with self.subTest(seed=seed):
                rng = random.Random(seed)
                self.writebank(1, sample(1))
                self.writebank(2, sample(2))
                lines = []
                for _ in range(rng.randrange(50, 400)):
                    pick = rng.random()
                    if pick < 0.5:
                        lines.append(hostile(rng, PIPECONTROLS))
                    elif pick < 0.9:
                        lines.append(rng.choice("12341234k"))
                    else:
                        lines.append(rng.choice(KEYS))
                script = "".join(l + "\n" for l in lines)
                run = self.pipe(script, timeout=10, limit=64 << 20)
                self.assertFalse(run.killed, f"ran {run.seconds:.1f} s, wrote {len(run.out)} bytes")
                self.assertIn(run.status, (0, 1), run.err[-300:])
                if run.status == 1:
                    self.assertTrue(run.err.decode().endswith("输入已结束,程序退出\n"))
                self.check_bank(1)
                self.check_bank(2)


if __name__ == "__main__":
    unittest.main()

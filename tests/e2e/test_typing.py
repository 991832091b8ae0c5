"""Random typing: a fixed-seed stream of hostile input at every prompt, through every command.
The program must never die or hang, and must leave both banks in the bank format."""
import random
import re
import unittest

import pexpect

from harness import Session, record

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
CSPACE = " \t\n\v\f\r"

# Bytes that the terminal itself acts on (signals, end of file, flow control, line editing and a
# carriage return that would end the line) are not typed: they test the terminal, not the program.
CONTROLS = [chr(c) for c in range(32) if c not in (3, 4, 13, 10, 17, 18, 19, 21, 22, 23, 26, 28)]
KEYS = ["k", " ", "\t", "\n", "\x1b", "\x1b[A", "\x1b[15~", "\x1bOP", "中", "é", "\x00", "5", "1"]


def hostile(rng):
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
        return "".join(rng.choice(CONTROLS) for _ in range(rng.randrange(1, 8)))
    if kind == 5:
        return rng.choice(["99999999999999999999", "-2147483649", "2147483648", "+-3", "--1"])
    if kind == 6:
        return rng.choice(["\x1b[A", "\x1b[2J", "\x1bOP", "\x1b]0;t\x07", "a\x1b[Bb"])
    return rng.choice(["1", "2", "3", "4", "0", "-1", "1", "2", "A", "b", "d", "q w", "1 2"])


def sample(bank):
    return "".join(record(f"题{bank}_{n}", "ABCD"[n % 4], "甲", "乙", "丙", "丁") for n in range(5))


class Typing(Session):
    def wait(self):
        """The kind of read the program now waits at; fails when it does not come back soon."""
        index = self.child.expect(PATTERNS, timeout=3)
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
        rng = random.Random(20261222)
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
                line = hostile(rng) if rng.random() < 0.6 else rng.choice("1234")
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


if __name__ == "__main__":
    unittest.main()

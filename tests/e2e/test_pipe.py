"""exam fed by a script through a pipe, as scripts, IDE consoles and test rigs run it, and with
standard output that cannot be written."""
import os
import resource
import signal
import termios
import time
import unittest

import pexpect

from harness import BANKSCREEN, CLEAR, EXAM, MENU, Session, record

BANK1 = record("栈的特点是", "B", "先进先出", "后进先出", "随机存取", "顺序存取")
BANK2 = record("C语言的注释是", "A", "/*", "--", "#", "REM")
NEW = record("题二", "C", "甲", "乙", "丙", "丁")

BANKWRONG = "你输入的指令不正确,请重新输入\n"
COUNTWRONG = "输入有误,请重新输入题目数\n"
QUIT = "5\ny\n"

# One row per number prompt: a script with a wrong line there, then valid lines. The wrong
# line is told once and dropped, the next line is read, and the session ends as the script
# says. message is told count times; banks are the bank files after the run.
ROWS = [
    # at the exam's count, then the end of the script
    dict(name="exam count, letter, then end of input", script="1\n1\nA\n",
         message=COUNTWRONG, count=1, status=1, err="输入已结束"),
    dict(name="bank number, letter", script="1\nx\n1\n1\nB\nk\n" + QUIT,
         message=BANKWRONG, count=1, status=0, shows="答对1题\n"),
    dict(name="bank number, out of range then letter", script="3\n3\nx\n1\nk\n" + QUIT,
         message=BANKWRONG, count=2, status=0, shows="1.栈的特点是\n"),
    dict(name="batch size, letters", script="2\n2\nabc\n1\n题二\n甲\n乙\n丙\n丁\nc\nk\n" + QUIT,
         message=COUNTWRONG, count=1, status=0, shows="保存成功!\n", banks={2: BANK2 + NEW}),
    dict(name="exam count, Chinese", script="1\n1\n中\n1\nB\nk\n" + QUIT,
         message=COUNTWRONG, count=1, status=0, shows="答对1题\n"),
    dict(name="exam count, blank lines skipped, three wrong lines",
         script="1\n1\n\n   \nA\n\t\nb c\n+\n1\nB\nk\n" + QUIT,
         message=COUNTWRONG, count=3, status=0, shows="答对1题\n"),
    # the deletion's number is read once: its line is the number's, the next line is the key
    dict(name="deletion number, letter", script="4\n1\nx\nk\n" + QUIT,
         message="没有这个题号的试题\n", count=1, status=0, banks={1: BANK1}),
    dict(name="bank number, letters at every prompt, then end of input",
         script="2\nq\n2\nr\n", message=BANKWRONG, count=1, status=1, err="输入已结束"),
]


class Pipe(Session):
    def setUp(self):
        super().setUp()
        self.writebank(1, BANK1)
        self.writebank(2, BANK2)

    def test_a_wrong_line_at_a_number_prompt_is_told_once_and_dropped(self):
        for row in ROWS:
            with self.subTest(row["name"]):
                self.writebank(1, BANK1)
                self.writebank(2, BANK2)
                run = self.pipe(row["script"], timeout=2, limit=1 << 16)
                self.assertFalse(run.killed, f"ran {run.seconds:.1f} s, wrote {len(run.out)} bytes")
                self.assertLess(run.seconds, 1)
                out = run.out.decode()
                self.assertEqual(row["count"], out.count(row["message"]), out)
                self.assertEqual(row["status"], run.status, run.err.decode())
                self.assertTrue(out.startswith(MENU))
                if "shows" in row:
                    self.assertIn(row["shows"], out)
                if "err" in row:
                    self.assertIn(row["err"], run.err.decode())
                else:
                    self.assertEqual(b"", run.err)
                for bank, text in row.get("banks", {}).items():
                    self.assertEqual(text.encode(), self.bankbytes(bank))

    def test_leading_number_of_a_line_is_read_as_scanf_does(self):
        # "1abc", "+1", " 1" and "1.9" all choose bank 1, and the rest of the line is dropped
        for typed in ["1abc", "+1", " 1", "1.9", "\n1"]:
            with self.subTest(typed=typed):
                run = self.pipe(f"3\n{typed}\nk\n" + QUIT)
                out = run.out.decode()
                self.assertEqual(0, run.status, out)
                self.assertIn("1.栈的特点是\n", out)
                self.assertNotIn(BANKWRONG, out)

    def test_output_to_dev_full_ends_with_status_one_and_says_why(self):
        for script in [QUIT, "1\n1\nA\n", ""]:
            with self.subTest(script=script):
                run = self.pipe(script, stdout="/dev/full")
                self.assertFalse(run.killed)
                self.assertEqual(1, run.status)
                err = run.err.decode()
                self.assertEqual(1, err.count("输出未能写入(磁盘空间不足)"), err)
                self.assertTrue(err.endswith("\n"))

    def test_a_write_failing_at_the_last_screen_makes_quitting_fail(self):
        # everything fits but the form feed that clears the screen on the way out
        before = (MENU + "\f" + "是请输入Y\t否请按任意键\n").encode()

        def full():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (len(before), len(before)))

        for limit, status in [(full, 1), (None, 0)]:
            with self.subTest(full=bool(limit)):
                run = self.pipe(QUIT, stdout=self.path("out"), preexec=limit)
                with open(self.path("out"), "rb") as f:
                    written = f.read()
                self.assertEqual(status, run.status, run.err.decode())
                if limit:
                    self.assertEqual(before, written)
                    self.assertIn("输出未能写入(文件太大)", run.err.decode())
                else:
                    self.assertEqual(before + b"\f", written)
                    self.assertEqual(b"", run.err)

    def test_a_closed_pipe_ends_by_sigpipe_or_with_status_one_when_ignored(self):
        read, write = os.pipe()
        os.close(read)
        try:
            run = self.pipe(QUIT, stdout=write)
            self.assertEqual(-signal.SIGPIPE, run.status)
            run = self.pipe(QUIT, stdout=write,
                            preexec=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
            self.assertEqual(1, run.status)
            self.assertIn("输出未能写入(管道另一端已关闭)", run.err.decode())
        finally:
            os.close(write)


class Terminal(Session):
    def setUp(self):
        super().setUp()
        self.writebank(1, BANK1)

    def test_a_wrong_line_ended_by_ctrl_d_is_told_at_once(self):
        # the terminal gives the line without a newline; the discard must not wait for one
        self.start()
        self.line("3")
        self.expect(CLEAR + BANKSCREEN)
        self.key("x")
        self.child.sendeof()
        self.expect(BANKWRONG)
        self.line("1")
        self.expect("1.栈的特点是\n")
        self.expect("按任意键返回主界面\n")
        self.key("k")
        self.menu()
        self.assertEqual(0, self.quit())

    def test_output_failing_at_a_key_wait_restores_the_terminal(self):
        out = self.path("out")
        menu = len(MENU.encode())

        def redirect():
            fd = os.open(out, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
            os.dup2(fd, 1)
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (menu, menu))

        self.child = pexpect.spawn(EXAM, cwd=self.dir, env=dict(os.environ, TERM="xterm", LC_ALL="C.UTF-8"),
                                   encoding="utf-8", timeout=5, preexec_fn=redirect)
        end = time.monotonic() + 5
        while not os.path.exists(out) or os.path.getsize(out) < menu:
            self.assertLess(time.monotonic(), end, "the menu was not written")
            time.sleep(0.01)
        before = termios.tcgetattr(self.child.child_fd)
        self.child.sendline("5")  # the key prompt cannot be written once the terminal is raw
        self.child.expect_exact("输出未能写入(文件太大),程序退出")
        self.child.expect(pexpect.EOF)
        self.assertEqual(before, termios.tcgetattr(self.child.child_fd))
        self.child.close()
        self.assertEqual(1, self.child.exitstatus)


if __name__ == "__main__":
    unittest.main()

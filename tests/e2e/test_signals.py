"""Signals while a key is awaited: the terminal is never left without echo. Ctrl-Z gives the
terminal back as it was and the key wait takes it raw again when the program goes on; a signal
that ends the program restores the terminal first and still ends it. A signal that ends the
program while it changes a bank removes the change's temporary file first, and once the change
is done the key waits restore the terminal as before."""
import os
import re
import resource
import shutil
import signal
import tempfile
import termios
import time
import unittest

import pexpect

from harness import CLEAR, EXAM, MENU, Session, record

STRACE = shutil.which("strace")
RAW = termios.ICANON | termios.ECHO
BANK = "questionbank1.txt"
THREE = "".join(record(f"问题{n}", "A", f"甲{n}", f"乙{n}", "丙", "丁") for n in (1, 2, 3))
NEW = ["问题10", "甲10", "乙10", "丙", "丁"]
KEYPROMPT = "是请输入Y\t否请按任意键\n"

# Signals whose default ends the process, sent from outside. The faults (SIGSEGV, SIGBUS,
# SIGFPE, SIGILL) are left out: a sanitizer build catches them itself.
ENDING = [signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGINT,
          signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE, signal.SIGVTALRM, signal.SIGPROF,
          signal.SIGXCPU, signal.SIGXFSZ, signal.SIGPOLL, signal.SIGPWR, signal.SIGSYS,
          signal.SIGABRT, signal.SIGTRAP, signal.SIGRTMIN, signal.SIGRTMIN + 5, signal.SIGRTMAX]


def name(sig):
    try:
        return signal.Signals(sig).name
    except ValueError:
        return f"SIGRTMIN+{sig - signal.SIGRTMIN}"


def shelllike():
    """The signals as a shell leaves them for a program (Python ignores SIGPIPE and SIGXFSZ, and
    pexpect's child inherits that), and no core files."""
    for sig in (signal.SIGPIPE, signal.SIGXFSZ):
        signal.signal(sig, signal.SIG_DFL)
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def state(pid):
    """The process state letter from /proc: T when stopped."""
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0]


class Signals(Session):
    def until(self, condition, what, timeout=3):
        end = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > end:
                self.fail(what)
            time.sleep(0.01)

    def raw(self):
        return not self.lflag() & RAW

    def keywait(self):
        """Asks to leave, so that the program waits for a key with the terminal raw; gives the
        terminal as it was before."""
        before = termios.tcgetattr(self.child.child_fd)
        self.assertEqual(RAW, before[3] & RAW)
        self.line("5")
        self.expect(CLEAR + KEYPROMPT)
        self.until(self.raw, "the key wait did not make the terminal raw")
        return before

    def takes_one_key(self, before):
        """The key wait takes a single key without Enter and restores the terminal."""
        self.key("n")
        self.menu()
        self.assertEqual(before, termios.tcgetattr(self.child.child_fd))
        self.assertEqual(0, self.quit())

    def test_ctrl_z_restores_the_terminal_and_fg_makes_it_raw_again(self):
        self.startjob()
        pid = self.jobpid
        before = self.keywait()
        self.child.sendcontrol("z")
        self.expect(f"[stopped {signal.SIGTSTP}]\n")
        self.assertEqual("T", state(pid))
        self.assertEqual(before, termios.tcgetattr(self.child.child_fd))  # echo, line mode
        self.line("fg")
        self.until(self.raw, "after fg the key wait is not raw again")
        self.assertNotEqual("T", state(pid))
        self.takes_one_key(before)

    def test_ctrl_z_twice_then_fg(self):
        self.startjob()
        before = self.keywait()
        for _ in range(2):
            self.child.sendcontrol("z")
            self.expect(f"[stopped {signal.SIGTSTP}]\n")
            self.assertEqual(before, termios.tcgetattr(self.child.child_fd))
            self.line("fg")
            self.until(self.raw, "after fg the key wait is not raw again")
        self.takes_one_key(before)

    def test_bg_leaves_the_terminal_to_the_shell_until_fg(self):
        self.startjob()
        before = self.keywait()
        self.child.sendcontrol("z")
        self.expect(f"[stopped {signal.SIGTSTP}]\n")
        self.line("bg")
        # in the background it may not touch the terminal: its read stops it instead
        self.expect(f"[stopped {signal.SIGTTIN}]\n")
        self.assertEqual(before, termios.tcgetattr(self.child.child_fd))
        self.line("fg")
        self.until(self.raw, "after fg the key wait is not raw again")
        self.takes_one_key(before)

    def test_ctrl_z_without_a_job_control_parent_keeps_waiting_raw(self):
        # pexpect's child leads its own session, so the kernel discards the stop
        self.start()
        before = self.keywait()
        self.child.sendcontrol("z")
        time.sleep(0.3)
        self.assertNotEqual("T", state(self.child.pid))
        self.assertTrue(self.raw())
        self.takes_one_key(before)

    def test_sigtstp_sent_by_kill_under_job_control(self):
        self.startjob()
        before = self.keywait()
        os.kill(self.jobpid, signal.SIGTSTP)
        self.expect(f"[stopped {signal.SIGTSTP}]\n")
        self.assertEqual(before, termios.tcgetattr(self.child.child_fd))
        self.line("fg")
        self.until(self.raw, "after fg the key wait is not raw again")
        self.takes_one_key(before)

    def test_sigcont_after_sigstop_makes_the_terminal_raw_again(self):
        # SIGSTOP cannot be caught; whoever had the terminal meanwhile may have reset it
        self.start()
        before = self.keywait()
        os.kill(self.child.pid, signal.SIGSTOP)
        self.until(lambda: state(self.child.pid) == "T", "SIGSTOP did not stop it")
        termios.tcsetattr(self.child.child_fd, termios.TCSANOW, before)
        os.kill(self.child.pid, signal.SIGCONT)
        self.until(self.raw, "after SIGCONT the key wait is not raw again")
        self.takes_one_key(before)

    def test_ending_signals_restore_the_terminal_then_end_the_program(self):
        for sig in ENDING:
            with self.subTest(sig=name(sig)):
                self.start(preexec=shelllike)
                before = self.keywait()
                os.kill(self.child.pid, sig)
                self.child.expect(pexpect.EOF)
                self.assertEqual(before, termios.tcgetattr(self.child.child_fd))
                self.child.close()
                self.assertEqual(sig, self.child.signalstatus)

    def test_keys_that_signal_restore_the_terminal(self):
        for control, sig in [("\\", signal.SIGQUIT), ("c", signal.SIGINT)]:
            with self.subTest(sig=sig.name):
                self.start(preexec=shelllike)
                before = self.keywait()
                self.child.sendcontrol(control)
                self.child.expect(pexpect.EOF)
                self.assertEqual(before, termios.tcgetattr(self.child.child_fd))
                self.child.close()
                self.assertEqual(sig, self.child.signalstatus)

    def test_ctrl_backslash_under_job_control(self):
        self.startjob()
        before = self.keywait()
        self.child.sendcontrol("\\")
        self.child.expect(pexpect.EOF)
        self.assertEqual(before, termios.tcgetattr(self.child.child_fd))
        self.child.close()
        self.assertEqual(signal.SIGQUIT, self.child.signalstatus)

    def test_ending_signals_outside_a_key_wait_end_the_program_as_before(self):
        for waited in (False, True):  # the handlers are set at the first key wait
            with self.subTest(waited=waited):
                self.start(preexec=shelllike)
                before = termios.tcgetattr(self.child.child_fd)
                if waited:
                    self.keywait()
                    self.key("n")
                    self.menu()
                os.kill(self.child.pid, signal.SIGUSR1)
                self.child.expect(pexpect.EOF)
                self.assertEqual(before, termios.tcgetattr(self.child.child_fd))
                self.child.close()
                self.assertEqual(signal.SIGUSR1, self.child.signalstatus)

    def test_signals_ignored_at_the_start_stay_ignored(self):
        ignored = [signal.SIGUSR1, signal.SIGHUP, signal.SIGTSTP, signal.SIGINT]

        def ignore():
            shelllike()
            for sig in ignored:
                signal.signal(sig, signal.SIG_IGN)

        self.start(preexec=ignore)
        before = self.keywait()
        for sig in ignored:
            os.kill(self.child.pid, sig)
        time.sleep(0.3)
        self.assertTrue(self.child.isalive())
        self.assertNotEqual("T", state(self.child.pid))
        self.assertTrue(self.raw())
        self.takes_one_key(before)

    def insert(self, listed):
        """Inserts a question into bank 1; with listed, lists the bank first, so that its key
        wait has set the program's handlers before the change."""
        self.writebank(1, THREE)
        if listed:
            self.listing()
            self.key("k")
            self.menu()
        self.choose("2", "1")
        self.expect("请输入要插入的题目数(<=50)\n")
        self.line("1")
        self.typequestion(1, NEW, "A")

    def temporary(self):
        return [name for name in os.listdir(self.dir)
                if re.fullmatch(rf"\.{re.escape(BANK)}\.\w{{6}}", name)]

    @unittest.skipUnless(STRACE, "strace is not installed")
    def test_a_signal_during_a_change_removes_its_temporary_file_and_ends_the_program(self):
        # strace holds each fsync for a second (and sees nothing more meanwhile), so a signal
        # sent as soon as the temporary file is there comes before the rename.
        tracedir = tempfile.mkdtemp(prefix="exam-trace-")
        self.addCleanup(shutil.rmtree, tracedir, ignore_errors=True)
        trace = os.path.join(tracedir, "trace")
        env = dict(os.environ, TERM="xterm", LC_ALL="C.UTF-8", ASAN_OPTIONS="detect_leaks=0")
        for listed in (False, True):
            for sig in (signal.SIGINT, signal.SIGTERM):
                with self.subTest(listed=listed, sig=sig.name):
                    self.child = pexpect.spawn(
                        STRACE, ["-f", "-qq", "-o", trace, "-e", "trace=fsync",
                                 "-e", "inject=fsync:delay_enter=1s", EXAM],
                        cwd=self.dir, env=env, encoding="utf-8", codec_errors="replace",
                        timeout=5, dimensions=(60, 160), preexec_fn=shelllike)
                    self.expect(MENU)
                    before = termios.tcgetattr(self.child.child_fd)
                    self.insert(listed)
                    self.until(self.temporary, "no temporary file was made")
                    with open(f"/proc/{self.child.pid}/task/{self.child.pid}/children") as f:
                        os.kill(int(f.read().split()[0]), sig)
                    self.child.expect(pexpect.EOF)
                    self.assertEqual(before, termios.tcgetattr(self.child.child_fd))
                    self.child.close()
                    self.assertEqual(sig, self.child.signalstatus)
                    with open(trace) as f:
                        last = f.read().splitlines()[-1]
                    self.assertEqual(f"+++ killed by {sig.name} +++", last.split(None, 1)[1])
                    self.assertEqual([BANK], os.listdir(self.dir))
                    self.assertEqual(THREE.encode(), self.bankbytes(1))

    def test_after_a_change_a_signal_at_a_key_wait_still_restores_the_terminal(self):
        for listed in (False, True):
            with self.subTest(listed=listed):
                self.start(preexec=shelllike)
                before = termios.tcgetattr(self.child.child_fd)
                self.insert(listed)
                self.expect("保存成功!\n")
                self.until(self.raw, "the key wait after the change did not make it raw")
                os.kill(self.child.pid, signal.SIGINT)
                self.child.expect(pexpect.EOF)
                self.assertEqual(before, termios.tcgetattr(self.child.child_fd))
                self.child.close()
                self.assertEqual(signal.SIGINT, self.child.signalstatus)
                self.assertEqual((THREE + record(NEW[0], "A", *NEW[1:])).encode(),
                                 self.bankbytes(1))


if __name__ == "__main__":
    unittest.main()

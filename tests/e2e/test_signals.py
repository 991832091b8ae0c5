"""Signals while a key is awaited: the terminal is never left without echo. Ctrl-Z gives the
terminal back as it was and the key wait takes it raw again when the program goes on; a signal
that ends the program restores the terminal first and still ends it."""
import os
import resource
import signal
import termios
import time
import unittest

import pexpect

from harness import CLEAR, Session

RAW = termios.ICANON | termios.ECHO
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


if __name__ == "__main__":
    unittest.main()

"""Runs the real exam on a pseudo-terminal, in a scratch directory, waiting for each prompt
before typing as a person would."""
import collections
import contextlib
import os
import resource
import selectors
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unicodedata
import unittest

import pexpect

EXAM = os.environ["EXAM"]
# exam built with a bank lock that gives up after SHORTLOCK seconds, for the tests of a copy
# that cannot get the lock; the programs themselves wait longer.
EXAM_SHORTLOCK = os.environ["EXAM_SHORTLOCK"]
SHORTLOCK = int(os.environ["SHORTLOCKMS"]) / 1000
CLEAR = "\x1b[H\x1b[2J"

MENU = (
    "\n\n\n\n\n"
    "\t\t  --------------------------------------\n"
    "\t\t  |      单项选择题标准化考试系统      |\n"
    "\t\t  |                                    |\n"
    "\t\t  |              1.答题                |\n"
    "\t\t  |                                    |\n"
    "\t\t  |              2.试题插入            |\n"
    "\t\t  |                                    |\n"
    "\t\t  |              3.显示题库题目        |\n"
    "\t\t  |                                    |\n"
    "\t\t  |              4.删除试题            |\n"
    "\t\t  |                                    |\n"
    "\t\t  |              5.退出系统            |\n"
    "\t\t  --------------------------------------\n"
)

BANKSCREEN = (
    "\n\n\n\n\n"
    "\t\t--------------------------------------\n"
    "\t\t|        选择试题类型                |\n"
    "\t\t|                                    |\n"
    "\t\t|            1.数据结构              |\n"
    "\t\t|                                    |\n"
    "\t\t|            2.c/c++                 |\n"
    "\t\t|                                    |\n"
    "\t\t--------------------------------------\n"
)


# A shell's job control in little, for the tests of stops: it starts exam in a process group of
# its own as the terminal's foreground, the way a shell starts a job, and says the job's pid.
# When the job stops, it takes the terminal back, says so and reads commands: "fg" gives the
# terminal to the job and continues it, "bg" continues it in the background. It ends as the job
# ended, by the same signal or with the same status. Under pexpect alone exam would lead its
# own session, and the kernel discards a stop there.
JOBSHELL = r"""
import os, resource, signal, sys
resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
signal.signal(signal.SIGTTOU, signal.SIG_IGN)
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)
    os.tcsetpgrp(0, os.getpid())
    for s in (signal.SIGTTOU, signal.SIGPIPE, signal.SIGXFSZ):
        signal.signal(s, signal.SIG_DFL)
    os.write(1, b"[job %d]\n" % os.getpid())
    os.execv(sys.argv[1], sys.argv[1:])
try:
    os.setpgid(pid, pid)
except OSError:
    pass
def command():
    line = b""
    while not line.endswith(b"\n"):
        byte = os.read(0, 1)
        if not byte:
            sys.exit(2)
        line += byte
    return line.strip()
while True:
    _, status = os.waitpid(pid, os.WUNTRACED)
    if os.WIFSTOPPED(status):
        os.tcsetpgrp(0, os.getpgrp())
        os.write(1, b"[stopped %d]\n" % os.WSTOPSIG(status))
        c = command()
        while c not in (b"fg", b"bg"):
            c = command()
        if c == b"fg":
            os.tcsetpgrp(0, pid)
        os.killpg(pid, signal.SIGCONT)
    elif os.WIFSIGNALED(status):
        signal.signal(os.WTERMSIG(status), signal.SIG_DFL)
        os.kill(os.getpid(), os.WTERMSIG(status))
    else:
        sys.exit(os.WEXITSTATUS(status))
"""

# How a run over pipes ended: status as subprocess gives it (minus the signal that ended it),
# what it wrote to each stream, whether it was killed for taking too long or writing too much,
# and how long it took.
Piped = collections.namedtuple("Piped", "status out err killed seconds")


def width(text):
    """Columns on a terminal: a Chinese character takes two."""
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


def record(question, answer, a, b, c, d):
    return f"{question}\t{answer}\n{a}\t{b}\t{c}\t{d}\n"


def crlf(text):
    return text.replace("\n", "\r\n")


def gbk(text):
    """text with CR LF line ends, encoded by iconv as a Chinese Windows console writes it."""
    return subprocess.run(["iconv", "-f", "UTF-8", "-t", "GBK"], input=crlf(text).encode(),
                          capture_output=True, check=True).stdout


def insertscript(questions, answer):
    """Command 2 typed through a pipe: questions, each its five fields, into bank 1, each with
    answer; then quit."""
    questions = list(questions)
    typed = "".join("\n".join(fields) + f"\n{answer}\n" for fields in questions)
    return f"2\n1\n{len(questions)}\n{typed}k\n5\ny\n".encode()


DELETESCRIPT = b"4\n1\n1\nk\n5\ny\n"  # command 4 through a pipe: question 1 of bank 1, then quit


class Session(unittest.TestCase):
    """One scratch directory and one exam process in it per test."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="exam-e2e-")
        self.child = None

    def tearDown(self):
        if self.child is not None and self.child.isalive():
            self.child.kill(signal.SIGKILL)
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def writebank(self, bank, text, mode="w"):
        with open(self.path(f"questionbank{bank}.txt"), mode, encoding="utf-8") as f:
            f.write(text)

    def bankbytes(self, bank):
        with open(self.path(f"questionbank{bank}.txt"), "rb") as f:
            return f.read()

    def start(self, filelimit=None, locale="C.UTF-8", encoding="utf-8", preexec=None,
              program=EXAM, **env):
        """Starts exam (or program); with filelimit, no file it writes may grow past that many
        bytes, as on a full disk. preexec runs in the child before exam does."""
        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (filelimit, filelimit))

        def setup():
            if filelimit:
                limit()
            if preexec:
                preexec()

        env = dict(os.environ, TERM="xterm", LC_ALL=locale, **env)
        self.child = pexpect.spawn(program, cwd=self.dir, env=env, encoding=encoding,
                                   codec_errors="replace", timeout=5, dimensions=(60, 160),
                                   preexec_fn=setup if filelimit or preexec else None)
        self.expect(MENU)
        return self.child

    def startcopy(self, **options):
        """Starts one more exam in this folder, as from a second terminal, and gives its child;
        self.child stays the copy it was. The helpers drive the new copy inside on()."""
        first = self.child
        copy = self.start(**options)
        self.child = first
        self.addCleanup(lambda: copy.isalive() and copy.kill(signal.SIGKILL))
        return copy

    @contextlib.contextmanager
    def on(self, copy):
        """Makes the helpers drive copy, one of several exams in this folder, for a while."""
        was, self.child = self.child, copy
        try:
            yield copy
        finally:
            self.child = was

    def startjob(self, locale="C.UTF-8", **env):
        """Starts exam as a shell's job (see JOBSHELL); self.jobpid is its pid."""
        env = dict(os.environ, TERM="xterm", LC_ALL=locale, **env)
        self.child = pexpect.spawn(sys.executable, ["-c", JOBSHELL, EXAM], cwd=self.dir, env=env,
                                   encoding="utf-8", codec_errors="replace", timeout=5,
                                   dimensions=(60, 160))
        self.child.expect(r"\[job (\d+)\]\r\n")
        self.jobpid = int(self.child.match.group(1))
        self.expect(MENU)
        return self.child

    def pipe(self, script, timeout=2.0, limit=1 << 20, stdout=subprocess.PIPE, preexec=None,
             locale="C.UTF-8"):
        """Runs exam with script (str or bytes) as its whole input through a pipe, as a script
        or a test rig feeds it. It is killed when it runs past timeout seconds or writes more
        than limit bytes; stdout may be a file object or path to write to instead of a pipe."""
        if isinstance(script, str):
            script = script.encode()
        if isinstance(stdout, str):
            with open(stdout, "wb") as f:
                return self.pipe(script, timeout, limit, f, preexec, locale)
        env = dict(os.environ, LC_ALL=locale)
        began = time.monotonic()
        proc = subprocess.Popen([EXAM], cwd=self.dir, env=env, stdin=subprocess.PIPE,
                                stdout=stdout, stderr=subprocess.PIPE, preexec_fn=preexec)
        out, err, killed = bytearray(), bytearray(), False
        sel = selectors.DefaultSelector()
        os.set_blocking(proc.stdin.fileno(), False)
        sel.register(proc.stdin, selectors.EVENT_WRITE)
        sel.register(proc.stderr, selectors.EVENT_READ, err)
        if proc.stdout is not None:
            sel.register(proc.stdout, selectors.EVENT_READ, out)
        sent = 0
        if not script:
            sel.unregister(proc.stdin)
            proc.stdin.close()
        while sel.get_map():
            left = began + timeout - time.monotonic()
            if left <= 0 or len(out) + len(err) > limit:
                killed = True
                proc.kill()
                break
            for key, _ in sel.select(left):
                if key.fileobj is proc.stdin:
                    try:
                        sent += os.write(proc.stdin.fileno(), script[sent:sent + 65536])
                    except BrokenPipeError:
                        sent = len(script)
                    if sent == len(script):
                        sel.unregister(proc.stdin)
                        proc.stdin.close()
                    continue
                data = os.read(key.fileobj.fileno(), 65536)
                if data:
                    key.data.extend(data)
                else:
                    sel.unregister(key.fileobj)
        for f in (proc.stdin, proc.stdout, proc.stderr):
            if f is not None and not f.closed:
                f.close()
        status = proc.wait()
        return Piped(status, bytes(out), bytes(err), killed, time.monotonic() - began)

    def expect(self, text):
        """Waits for text and gives what came before it, with line ends as the program wrote."""
        self.child.expect_exact(crlf(text))
        return self.child.before.replace("\r\n", "\n")

    def line(self, text):
        """Types a line. A long one goes in pieces with its echo read in between, as a terminal
        does: a pty whose echo nobody reads stops taking input, and the writer would hang."""
        delay, self.child.delaybeforesend = self.child.delaybeforesend, None
        while len(text) > 256:
            self.child.send(text[:256])
            text = text[256:]
            try:
                while self.child.read_nonblocking(65536, timeout=0.01):
                    pass
            except pexpect.TIMEOUT:
                pass
        self.child.delaybeforesend = delay
        self.child.sendline(text)

    def key(self, k):
        self.child.send(k)

    def choose(self, command, bank):
        """Runs a menu command and picks a bank on the question-type screen."""
        self.line(command)
        self.expect(CLEAR + BANKSCREEN)
        self.line(bank)

    def listing(self, bank="1"):
        """Lists bank at command 3; gives what came up to the line that asks for a key."""
        self.choose("3", bank)
        return self.expect("按任意键返回主界面\n")

    def examine(self, count, bank="1"):
        """Starts an exam of count questions from bank at command 1."""
        self.choose("1", bank)
        self.expect("请输入需要答题的题目数\n")
        self.line(str(count))

    def typequestion(self, number, fields, answer=None):
        """Types question number of a batch at command 2, its five fields each at its prompt,
        and waits for the answer's prompt; then types answer, when given."""
        self.expect(f"请输入第{number}道题题目,选项和答案:\n")
        for prompt, text in zip(["请输入题目\n", "请输入选项A:", "\n请输入选项B:",
                                 "\n请输入选项C:", "\n请输入选项D:"], fields):
            self.expect(prompt)
            self.line(text)
        self.expect("\n请输入答案:\n")
        if answer is not None:
            self.line(answer)

    def lflag(self):
        return termios.tcgetattr(self.child.child_fd)[3]

    def menu(self):
        self.expect(CLEAR + MENU)

    def quit(self):
        self.line("5")
        self.expect("是请输入Y\t否请按任意键\n")
        self.key("y")
        return self.finish()

    def finish(self):
        self.child.expect(pexpect.EOF)
        self.child.close()
        return self.child.exitstatus

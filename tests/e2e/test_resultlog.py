"""The attempt log, examresults.txt: what an attempt and a change of a bank leave in it, on a
terminal and over a pipe; an attempt cut short by a kill; the log's bad states and what the
student is told of them; many copies writing at once; copies started together drawing apart."""
import grp
import os
import pwd
import re
import shutil
import signal
import socket
import subprocess
import time
import unittest
import zlib

import banktool
import resultlog
from harness import EXAM, Session, insertscript, record

EXAMBANK = os.environ["EXAMBANK"]
STRACE = shutil.which("strace")
LOG = "examresults.txt"
FIELDS = {n: (f"问题{n}", letter, f"甲{n}", f"乙{n}", f"丙{n}", f"丁{n}")
          for n, letter in zip(range(1, 4), "ABC")}
BANK = "".join(record(*FIELDS[n]) for n in (1, 2, 3))
ONE = record(*FIELDS[1])
USER = pwd.getpwuid(os.getuid()).pw_name
HOST = socket.gethostname()
TIME = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d{4}$")
NOTRECORDED = "答题记录不能写入({}),本次答题不会被记录\n"
# Two exams of one question and a quit, over a pipe; then the same with a question inserted.
TWOEXAMS = "1\n1\n1\nA\nk\n1\n1\n1\nB\nk\n5\ny\n"
NOBODY = 65534
COUNT = "请输入需要答题的题目数\n"  # over a pipe the count typed is not echoed


def asnobody():
    if os.geteuid() == 0:
        os.setgroups([])
        os.setgid(NOBODY)
        os.setuid(NOBODY)


class Recorded(Session):
    def setUp(self):
        super().setUp()
        self.writebank(1, BANK)
        self.writebank(2, ONE)
        self.put(LOG, b"")

    def put(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def log(self):
        with open(self.path(LOG), "rb") as f:
            data = f.read()
        lines, bad = resultlog.read(data)
        self.assertEqual([], bad, data)
        return lines

    def assertbegin(self, line, bank, bankid, count):
        self.assertEqual("begin", line.kind)
        self.assertRegex(line["attempt"], r"^[0-9a-f]{16}$")
        self.assertRegex(line["time"], TIME)
        self.assertEqual((USER, HOST, str(bank), bankid, str(count)),
                         (line["user"], line["host"], line["bank"], line["bankid"], line["count"]))

    def assertanswer(self, line, attempt, place, number, key, right):
        fields = FIELDS[number]
        self.assertEqual(("answer", attempt, str(place)), (line.kind, line["attempt"], line["place"]))
        self.assertEqual(resultlog.questionid(*fields), line["questionid"])
        self.assertEqual((key, fields[1], "1" if right else "0"),
                         (line["key"], line["answer"], line["right"]))
        self.assertEqual((fields[0], *fields[2:]),
                         tuple(line[k] for k in "question a b c d".split()))

    def test_an_attempt_on_a_terminal_leaves_a_line_as_it_goes(self):
        self.start()
        self.examine(2)
        asked = []
        for place, (typed, wait) in enumerate([("a", 0.3), ("", 0)], 1):
            self.child.expect(rf"{place}\.问题(\d)\r\n")
            asked.append(int(self.child.match.group(1)))
            self.expect("输入答案:")
            time.sleep(wait)
            self.line(typed)
            self.expect("答对了\n" if typed == "a" and asked[-1] == 1 else "正确答案是")
        self.expect("按任意键返回主界面\n")
        lines = self.log()
        self.assertEqual(["begin", "answer", "answer", "end"], [l.kind for l in lines])
        begin, first, second, end = lines
        self.assertbegin(begin, 1, f"{zlib.crc32(BANK.encode()):08x}", 2)
        attempt = begin["attempt"]
        self.assertanswer(first, attempt, 1, asked[0], "a", asked[0] == 1)
        self.assertanswer(second, attempt, 2, asked[1], "\n", False)
        self.assertIn(b"\t\\n\t", second.raw[5] + b"\t\\n\t")  # the newline typed, escaped
        self.assertGreaterEqual(int(first["milliseconds"]), 300)
        self.assertLess(int(first["milliseconds"]), 5000)
        right = int(asked[0] == 1)
        self.assertEqual(("end", attempt, str(right), "2"),
                         (end.kind, end["attempt"], end["score"], end["answered"]))
        self.key("k")
        self.menu()
        self.assertEqual(0, self.quit())

    def test_the_screens_are_the_same_with_a_log_as_without_and_no_log_is_made(self):
        script = (insertscript([["新题", "甲", "乙", "丙", "丁"]], "D")[:-4] +
                  b"1\n2\n1\nB\nk\n3\n2\nk\n4\n2\n2\nk\n1\n2\n0\nk\n5\ny\n")
        runs = {}
        for with_log in (True, False):
            self.writebank(2, ONE)
            if not with_log:
                os.remove(self.path(LOG))
            runs[with_log] = self.pipe(script)
            self.assertEqual(0, runs[with_log].status, runs[with_log].err)
        self.assertEqual(runs[True].out, runs[False].out)
        self.assertEqual(b"", runs[False].err)
        self.assertNotIn(LOG, os.listdir(self.dir))

    def test_an_attempt_over_a_pipe_and_a_count_of_zero(self):
        run = self.pipe("1\n2\n1\nB\nk\n1\n2\n0\nk\n5\ny\n")
        self.assertEqual(0, run.status)
        lines = self.log()
        # The exam of no question leaves nothing.
        self.assertEqual(["begin", "answer", "end"], [l.kind for l in lines])
        self.assertbegin(lines[0], 2, f"{zlib.crc32(ONE.encode()):08x}", 1)
        self.assertanswer(lines[1], lines[0]["attempt"], 1, 1, "B", False)
        self.assertEqual(("0", "1"), (lines[2]["score"], lines[2]["answered"]))

    def test_exambank_report_reads_what_real_exams_wrote(self):
        # Three attempts of the whole bank and one left at its first answer; which question
        # each key met is the draw's, so the figures are held against the log itself.
        for keys in ("ABC", "BBB", "CAB"):
            self.assertEqual(0, self.pipe("1\n1\n3\n" + "".join(k + "\n" for k in keys) +
                                          "k\n5\ny\n").status)
        self.assertEqual(1, self.pipe("1\n1\n3\nA\n").status)  # input ends mid-exam
        lines = self.log()
        answers = [l for l in lines if l.kind == "answer"]
        finished = {l["attempt"] for l in lines if l.kind == "end"}
        out = subprocess.run([EXAMBANK, "report", "-f", "csv", "--table=attempts"], cwd=self.dir,
                             capture_output=True, text=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
        self.assertEqual(0, out.returncode, out.stderr)
        rows = banktool.csvrows(out.stdout)
        self.assertEqual([USER] * 4, [r["学生"] for r in rows])
        for row in rows:
            mine = [a for a in answers if a["attempt"] == row["答题编号"]]
            right = sum(a["right"] == "1" for a in mine)
            self.assertEqual((str(len(mine)), str(right)), (row["答题数"], row["答对"]))
            if row["答题编号"] in finished:
                self.assertEqual(f"{100 * right / len(mine):.1f}", row["得分"])
            else:
                self.assertNotEqual("是", row["计入统计"])
        # The first finished attempt counts: each question's facility is its share right there.
        first = next(r["答题编号"] for r in rows if r["答题编号"] in finished)
        out = subprocess.run([EXAMBANK, "report", "-f", "csv", "--table=questions"], cwd=self.dir,
                             capture_output=True, text=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
        self.assertEqual(0, out.returncode, out.stderr)
        questions = banktool.csvrows(out.stdout)
        self.assertEqual(3, len(questions))
        for q in questions:
            mine = [a for a in answers if a["attempt"] == first and a["questionid"] == q["题目标识"]]
            self.assertEqual(("1", f"{int(mine[0]['right']):.3f}"), (q["作答次数"], q["难度"]))

    def test_an_attempt_cut_short_by_kill_keeps_its_answers(self):
        def onterminal():
            self.start()
            self.examine(3)
            self.expect("输入答案:")
            self.line("A")
            return self.child.pid

        def overpipe():
            proc = subprocess.Popen([EXAM], cwd=self.dir, stdin=subprocess.PIPE,
                                    stdout=subprocess.DEVNULL, env=dict(os.environ, LC_ALL="C.UTF-8"))
            self.addCleanup(proc.wait)
            self.addCleanup(proc.stdin.close)
            proc.stdin.write(b"1\n1\n3\nA\n")
            proc.stdin.flush()
            return proc.pid

        for name, begin in [("terminal", onterminal), ("pipe", overpipe)]:
            with self.subTest(name):
                self.put(LOG, b"")
                pid = begin()
                deadline = time.monotonic() + 5
                # Lines are counted by their ends: a line being written is not read as torn.
                while (open(self.path(LOG), "rb").read().count(b"\n") < 2 and
                       time.monotonic() < deadline):
                    time.sleep(0.01)
                os.kill(pid, signal.SIGKILL)
                time.sleep(0.1)
                lines = self.log()
                self.assertEqual(["begin", "answer"], [l.kind for l in lines])
                self.assertEqual(lines[0]["attempt"], lines[1]["attempt"])


def runexam(folder, script, prefix=(), preexec=None):
    """exam over a pipe in folder, as the student sees it: status, output, errors."""
    # LeakSanitizer cannot work in a sanitizer build traced by strace.
    env = dict(os.environ, LC_ALL="C.UTF-8", ASAN_OPTIONS="detect_leaks=0")
    run = subprocess.run([*prefix, EXAM], cwd=folder, input=script.encode(), capture_output=True,
                         env=env, preexec_fn=preexec, timeout=30)
    return run.returncode, run.stdout.decode(), run.stderr.decode()


def injected(when):
    """strace failing the log's writes with ENOSPC from the when-th on, as a full disk does."""
    return (STRACE, "-f", "-o", "/dev/null", "-P", LOG, "-e", "trace=write",
            "-e", f"inject=write:error=ENOSPC:when={when}+")


class BadLogs(Session):
    """Each bad state of the log: what the student sees, and what the log holds after."""

    def setUp(self):
        super().setUp()
        self.writebank(1, ONE)
        os.chmod(self.dir, 0o755)
        self.baseline = runexam(self.dir, TWOEXAMS)[1]

    def fifo(self, reader):
        os.mkfifo(self.path(LOG))
        if reader:
            fd = os.open(self.path(LOG), os.O_RDONLY | os.O_NONBLOCK)
            self.addCleanup(os.close, fd)

    def readonly(self):
        with open(self.path(LOG), "wb"):
            pass
        os.chmod(self.path(LOG), 0o444)

    def linked(self):
        target = self.path("elsewhere.txt")
        with open(target, "wb"):
            pass
        os.symlink(target, self.path(LOG))

    def torn(self):
        with open(self.path(LOG), "wb") as f:
            f.write(b"answer\t0123456789abcdef\t2026-12-22T10:31:05+0800\t1\t0c")

    def empty(self):
        with open(self.path(LOG), "wb"):
            pass

    def test_each_bad_state_is_told_once_where_a_line_fails_and_the_exam_goes_on(self):
        # name, make, what is told (None: nothing), where (after which screen text), the
        # kinds that the log holds after, the exam run how
        rows = [
            ("missing", lambda: None, None, None, None, {}),
            ("not writable", self.readonly, "没有权限", COUNT, [], dict(preexec=asnobody)),
            ("FIFO without a reader", lambda: self.fifo(False), "设备或管道另一端不存在", COUNT,
             None, {}),
            ("FIFO with a reader", lambda: self.fifo(True), "不是普通文件", COUNT, None, {}),
            ("symbolic link", self.linked, "符号链接太多或不允许符号链接", COUNT, None, {}),
            ("folder", lambda: os.mkdir(self.path(LOG)), "是文件夹", COUNT, None, {}),
            ("full disk at once", self.empty, "磁盘空间不足", COUNT, [],
             dict(prefix=injected(1))),
            ("full disk after the first line", self.empty, "磁盘空间不足", "答对了\n",
             ["begin"], dict(prefix=injected(2))),
            ("torn last line", self.torn, None, None,
             ["begin", "answer", "end", "begin", "answer", "end"], {}),
        ]
        for name, make, told, where, kinds, how in rows:
            if "prefix" in how and not STRACE:
                continue
            with self.subTest(name):
                for leftover in ("examresults.txt", "elsewhere.txt"):
                    path = self.path(leftover)
                    if os.path.isdir(path) and not os.path.islink(path):
                        os.rmdir(path)
                    elif os.path.lexists(path):
                        os.remove(path)
                make()
                status, out, err = runexam(self.dir, TWOEXAMS, **how)
                self.assertEqual(0, status, err)
                message = NOTRECORDED.format(told) if told else ""
                if told:
                    self.assertEqual(1, out.count(message), out)
                    self.assertIn(where + message, out)
                self.assertEqual(self.baseline, out.replace(message, ""))
                self.assertNotIn("答题记录", out.replace(message, ""))
                if kinds is not None:
                    with open(self.path(LOG), "rb") as f:
                        lines, bad = resultlog.read(f.read())
                    self.assertEqual(kinds, [l.kind for l in lines])
                    self.assertEqual([1] if name == "torn last line" else [], bad)
                if name == "symbolic link":
                    self.assertEqual(0, os.path.getsize(self.path("elsewhere.txt")))


class BankChanges(Session):
    """Insertions and deletions in the exam, exambank import and fix: a line for each change
    made, after it is made, with all of the record."""

    def setUp(self):
        super().setUp()
        self.writebank(1, BANK)
        with open(self.path(LOG), "wb"):
            pass

    def tool(self, *args):
        return subprocess.run([EXAMBANK, *args], cwd=self.dir, capture_output=True, text=True,
                              env=dict(os.environ, LC_ALL="C.UTF-8"), timeout=30)

    def lines(self):
        lines, bad = resultlog.readfile(self.path(LOG))
        self.assertEqual([], bad)
        return lines

    def assertchange(self, line, kind, program, fields):
        self.assertEqual((kind, USER, HOST, "1", program),
                         (line.kind, line["user"], line["host"], line["bank"], line["program"]))
        self.assertRegex(line["time"], TIME)
        self.assertEqual(resultlog.questionid(*fields), line["questionid"])
        self.assertEqual(fields, tuple(line[k] for k in "question answer a b c d".split()))

    def test_each_change_made_is_recorded_with_its_records(self):
        new = [["新题一", "甲", "乙", "丙", "丁"], ["新题二", "子", "丑", "寅", "卯"]]
        self.assertEqual(0, self.pipe(insertscript(new, "C")).status)
        self.assertEqual(0, self.pipe(b"4\n1\n2\nk\n5\ny\n").status)  # question 2 goes
        # A deletion refused makes no line: there is no question 9.
        self.assertEqual(0, self.pipe(b"4\n1\n9\nk\n5\ny\n").status)
        with open(self.path("more.txt"), "w", encoding="utf-8") as f:
            f.write("1.栈的特点是\nA.先进先出\nB.后进先出\nC.随机存取\nD.按优先级出栈\n答案：B\n")
        self.assertEqual(0, self.tool("import", "-b", "1", "more.txt").returncode)
        self.assertEqual(0, self.tool("import", "-b", "1", "more.txt").returncode)  # adds nothing
        lines = self.lines()
        self.assertEqual(["insert", "insert", "delete", "insert"], [l.kind for l in lines])
        for line, fields in zip(lines, new):
            self.assertchange(line, "insert", "exam", (fields[0], "C", *fields[1:]))
        self.assertchange(lines[2], "delete", "exam", FIELDS[2])
        self.assertchange(lines[3], "insert", "exambank import",
                          ("栈的特点是", "B", "先进先出", "后进先出", "随机存取", "按优先级出栈"))

    def test_a_fix_is_recorded_with_the_bank_before_and_after(self):
        before = "问题\tb\n甲 乙\t丙\t丁\t戊\n"
        self.writebank(1, before)
        self.assertEqual(0, self.tool("fix", "-b", "1").returncode)
        self.assertEqual(0, self.tool("fix", "-b", "1").returncode)  # nothing to fix: no line
        (line,) = self.lines()
        self.assertEqual(("rewrite", "exambank fix", "1"), (line.kind, line["program"], line["bank"]))
        loaded = "问题\tb\n甲\t乙\t丙\t丁\n"  # what the exam loaded: fields split at the blank
        self.assertEqual(f"{zlib.crc32(loaded.encode()):08x}", line["before"])
        self.assertEqual(f"{zlib.crc32(self.bankbytes(1)):08x}", line["after"])

    def test_exambank_warns_once_of_a_log_it_cannot_write_and_the_change_stands(self):
        os.remove(self.path(LOG))
        os.mkdir(self.path(LOG))
        with open(self.path("more.txt"), "w", encoding="utf-8") as f:
            f.write("1.另一问\nA.子\nB.丑\nC.寅\nD.卯\n答案：A\n")
        run = self.tool("import", "-b", "1", "more.txt")
        self.assertEqual(0, run.returncode)
        self.assertEqual("examresults.txt: 警告: 答题记录不能写入(是文件夹),这次改动没有记下\n",
                         run.stderr)
        self.assertIn("另一问", self.bankbytes(1).decode())


class Record(Session):
    def tool(self, *args, umask=0o077, preexec=lambda: None):
        def setup():
            os.umask(umask)
            preexec()
        return subprocess.run([EXAMBANK, *args], cwd=self.dir, capture_output=True, text=True,
                              env=dict(os.environ, LC_ALL="C.UTF-8"), timeout=30,
                              preexec_fn=setup)

    def bytesof(self, path):
        with open(path, "rb") as f:
            return f.read()

    def test_record_makes_a_log_that_all_may_append_to(self):
        run = self.tool("record")
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertIn("examresults.txt: 已建立,权限0622", run.stdout)
        self.assertEqual("", run.stderr)
        self.assertEqual(0o100622, os.stat(self.path(LOG)).st_mode)

    def test_record_over_what_is_there_takes_only_a_log_the_exam_can_write(self):
        """Where something is already named like the log, record changes nothing: it is
        content only with a log that the exam can append to, held as record makes one."""
        self.writebank(1, BANK)
        with open(self.path("more.txt"), "w", encoding="utf-8") as f:
            f.write("1.另一问\nA.子\nB.丑\nC.寅\nD.卯\n答案：A\n")
        self.assertEqual(0, self.tool("record").returncode)
        self.assertEqual(0, self.tool("import", "-b", "1", "more.txt").returncode)
        log = self.bytesof(self.path(LOG))
        os.remove(self.path(LOG))
        self.assertEqual(1, len(resultlog.read(log)[0]))
        with open(self.path("other.txt"), "wb") as f:
            f.write(log)
        os.chmod(self.path("other.txt"), 0o622)
        there = ("examresults.txt: 已经有了,没有改动,权限0622: 只有你能读;所有用户都能追加写入"
                 "(exam没有以setgid安装,信得过的用户才这样用)\n")
        MYGROUP = grp.getgrgid(os.getgid()).gr_name
        notlog = "这一行不是答题记录的行:这个文件不是exam的答题记录,没有改动"

        def file(data, mode=0o622):
            def make(path):
                with open(path, "wb") as f:
                    f.write(data)
                os.chmod(path, mode)
            return make
        # what is there, and what record says of it on standard output or as an error
        cases = [
            ("an empty log", file(b""), there, None),
            ("a log", file(log), there, None),
            ("a log whose last line a full disk cut short", file(log + log[:20]), there, None),
            ("a log that a teacher gave a group of students", file(log, 0o620),
             f"examresults.txt: 已经有了,没有改动,属于你和组{MYGROUP},权限0620: 只有你能读;"
             f"组{MYGROUP}的用户都能追加写入(exam没有以setgid安装,信得过的用户才这样用)\n", None),
            ("notes", file("上课要点\n".encode()), None, f"{LOG}:1: 错误: {notlog}"),
            ("notes after a log's line", file(log + b"kept\n"), None, f"{LOG}:2: 错误: {notlog}"),
            ("one line without its end", file(b"kept"), None, f"{LOG}:1: 错误: {notlog}"),
            ("a log that others may read", file(log, 0o644), None,
             f"{LOG}: 错误: 权限是0644,不是0622(用chmod 0622 {LOG}改正),没有改动"),
            ("a log that others may not write", file(log, 0o600), None,
             f"{LOG}: 错误: 权限是0600,不是0622(用chmod 0622 {LOG}改正),没有改动"),
            ("a link to a log", lambda path: os.symlink("other.txt", path), None,
             f"{LOG}: 错误: 是指向other.txt的符号链接:exam不通过符号链接写答题记录,没有改动"),
            ("a link to nothing", lambda path: os.symlink("nowhere", path), None,
             f"{LOG}: 错误: 是指向不存在的nowhere的符号链接:exam不通过符号链接写答题记录,"
             "没有改动"),
            ("a folder", os.mkdir, None, f"{LOG}: 错误: 是文件夹,不是答题记录,没有改动"),
            ("a FIFO", os.mkfifo, None, f"{LOG}: 错误: 是管道(FIFO),不是答题记录,没有改动"),
        ]
        if os.geteuid() == 0:
            def othersfile(path):
                file(log)(path)
                os.chown(path, NOBODY, -1)
            name = pwd.getpwuid(NOBODY).pw_name
            cases.append(("another user's log", othersfile, None,
                          f"{LOG}: 错误: 属于用户{name},不是你:只有{name}能读这个答题记录,没有改动"))
        for name, make, says, error in cases:
            with self.subTest(name):
                path = self.path(LOG)
                make(path)
                before = os.lstat(path)
                content = self.bytesof(path) if os.path.isfile(path) else None
                run = self.tool("record")
                if error is None:
                    self.assertEqual((0, says, ""), (run.returncode, run.stdout, run.stderr))
                else:
                    self.assertEqual((2, "", error + "\n"),
                                     (run.returncode, run.stdout, run.stderr))
                after = os.lstat(path)
                self.assertEqual((before.st_mode, before.st_uid, before.st_gid, before.st_ino),
                                 (after.st_mode, after.st_uid, after.st_gid, after.st_ino))
                if content is not None:
                    self.assertEqual(content, self.bytesof(path))
                self.assertFalse(os.path.lexists(self.path("nowhere")))
                if os.path.isdir(path) and not os.path.islink(path):
                    os.rmdir(path)
                else:
                    os.remove(path)

    def test_record_warns_of_a_folder_that_others_may_write(self):
        for mode, warned in [(0o777, True), (0o1777, False), (0o755, False)]:
            with self.subTest(oct(mode)):
                os.chmod(self.dir, mode)
                run = self.tool("record")
                self.assertEqual(0, run.returncode)
                self.assertEqual(warned, "警告: 别的用户也能写这个文件夹" in run.stderr, run.stderr)
                os.remove(self.path(LOG))

    def test_record_never_makes_a_log_where_it_may_not(self):
        os.chmod(self.dir, 0o755 if os.geteuid() == 0 else 0o555)
        run = self.tool("record", preexec=asnobody)
        os.chmod(self.dir, 0o700)
        self.assertEqual((2, ""), (run.returncode, run.stdout))
        self.assertEqual("examresults.txt: 错误: 不能建立:没有权限\n", run.stderr)


class ManyCopies(Session):
    def setUp(self):
        super().setUp()
        self.writebank(1, "".join(record(f"问题{n}", "A", "甲", "乙", "丙", "丁")
                                  for n in range(40)))
        with open(self.path(LOG), "wb"):
            pass

    def startall(self, count, script):
        """count copies over pipes, all started before any is given its script."""
        procs = [subprocess.Popen([EXAM], cwd=self.dir, stdin=subprocess.PIPE,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  env=dict(os.environ, LC_ALL="C.UTF-8"))
                 for _ in range(count)]
        for p in procs:
            p.stdin.write(script)
            p.stdin.close()
        for p in procs:
            self.assertEqual(0, p.wait(timeout=120), p.stderr.read())
            p.stderr.close()

    def test_500_attempts_at_once_lose_no_line_and_tear_none(self):
        self.startall(500, b"1\n1\n3\nA\nB\nA\nk\n5\ny\n")
        lines, bad = resultlog.readfile(self.path(LOG))
        self.assertEqual([], bad)
        found = resultlog.attempts(lines)
        self.assertEqual(500, len(found))
        for attempt in found.values():
            self.assertEqual(["begin", "answer", "answer", "answer", "end"],
                             [l.kind for l in attempt])
            self.assertEqual(["1", "2", "3"], [l["place"] for l in attempt[1:4]])
            self.assertEqual(("2", "3"), (attempt[4]["score"], attempt[4]["answered"]))

    def test_copies_started_in_one_second_draw_different_papers(self):
        # Seeded from the second alone, every copy would ask the same questions in the same
        # order. The copies must begin within one second for the test to say anything.
        for _ in range(5):
            with open(self.path(LOG), "wb"):
                pass
            self.startall(20, b"1\n1\n5\n" + b"A\n" * 5 + b"k\n5\ny\n")
            found = resultlog.attempts(resultlog.readfile(self.path(LOG))[0])
            self.assertEqual(20, len(found))
            seconds = {lines[0]["time"] for lines in found.values()}
            if len(seconds) == 1:
                break
        self.assertEqual(1, len(seconds), "the copies never began within one second")
        papers = {tuple(l["question"] for l in lines[1:6]) for lines in found.values()}
        self.assertGreater(len(papers), 10)
        for paper in papers:
            self.assertEqual(5, len(set(paper)))


if __name__ == "__main__":
    unittest.main()

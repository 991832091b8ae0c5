"""exambank when things go wrong around it: imports of the same file at once, reads and seeks
that fail (injected with strace), endless inputs, an export onto its own bank, names at the
length limit, standard output that fails after the bank was written, files left by a killed
change, writes interrupted by a signal, and the messages of each."""
import fcntl
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from banktool import EXAMBANK, EXAMBANK_SHORTLOCK, Tool

STRACE = shutil.which("strace")
BANK = "questionbank1.txt"
SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "banks", BANK)
NEW = "::新::新题是{=对 ~错 ~错二 ~错三}\n"
NEWRECORD = "新题是\tA\n对\t错\t错二\t错三\n".encode()


def sample():
    with open(SAMPLE, "rb") as f:
        return f.read()


class Faults(Tool):
    def setUp(self):
        super().setUp()
        self.put("q.gift", NEW)

    def env(self, **extra):
        # LeakSanitizer traces the process itself at exit and cannot while strace does.
        return dict(os.environ, LC_ALL="C.UTF-8", ASAN_OPTIONS="detect_leaks=0", **extra)

    def traced(self, path, call, when, *args):
        """exambank args with the when-th call (0 for none) on the file path failing with EIO;
        gives the result, how many such calls it made, and whether the C library mended the
        failed one: a read that glibc's fseek makes to fill its buffer from the block before
        the place sought, which it gives up for a plain seek (lseek SEEK_CUR) when it fails,
        and which reads nothing that the program uses."""
        trace = self.path("trace")
        inject = ["-e", f"inject={call}:error=EIO:when={when}"] if when else []
        result = subprocess.run([STRACE, "-f", "-qq", "-o", trace, "-P", self.path(path),
                                 "-e", "trace=read,lseek", *inject, EXAMBANK, *args],
                                cwd=self.dir, env=self.env(), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        with open(trace) as f:
            lines = [line for line in f if re.match(r"\d+\s+(read|lseek)\(", line)]
        os.unlink(trace)
        calls = sum(1 for line in lines if re.match(rf"\d+\s+{call}\(", line))
        failed = [i for i, line in enumerate(lines) if "(INJECTED)" in line]
        mended = (call == "read" and bool(failed) and failed[0] + 1 < len(lines)
                  and "SEEK_CUR" in lines[failed[0] + 1])
        result.stderr = re.sub(r"strace: Requested path .*\n", "", result.stderr.decode())
        result.mended = mended
        return result, calls

    @unittest.skipUnless(STRACE, "strace is not installed")
    def test_a_failed_read_or_seek_of_the_bank_changes_nothing(self):
        """Every read of every pass over the bank is made to fail in turn: the command ends
        with status 2 naming the error and leaves everything as it was. Only a failure that the
        C library mends on its own leaves the command done, and a read after the bank was
        rewritten, which can only keep the change out of the log and says so."""
        crlf = sample().replace(b"\n", b"\r\n")
        gb18030 = sample().decode().encode("gb18030")
        # the command, the calls on the bank it makes, the bank before, the file it writes,
        # what that holds when it works, and the warning of a read after the change
        cases = [
            (["import", "-b", "1", "q.gift"], ("read", "lseek"), sample(), BANK,
             sample() + NEWRECORD, None),
            (["import", "-b", "1", "q.gift"], ("read",), gb18030, BANK,
             sample() + NEWRECORD, None),
            (["import", "--dry-run", "-b", "1", "q.gift"], ("read",), sample(), BANK,
             sample(), None),
            (["export", "-b", "1", "-o", "out.csv"], ("read", "lseek"), sample(), "out.csv",
             None, None),
            (["export", "-b", "1", "-o", "out.csv"], ("read",), gb18030, "out.csv", None, None),
            (["fix", "-b", "1"], ("read", "lseek"), crlf, BANK, sample(),
             "改写后读取失败:磁盘读写错误"),
        ]
        for args, seen, before, written, after, reread in cases:
            for call in seen:
                self.put(BANK, before)
                self.put("out.csv", "旧的")
                result, calls = self.traced(BANK, call, 0, *args)
                self.assertEqual(result.returncode, 0, result.stderr)
                done = after if after is not None else self.get(written)
                self.assertGreater(calls, 0)
                for when in range(1, calls + 1):
                    kind = {crlf: "CR LF", gb18030: "GB18030"}.get(before, "UTF-8")
                    with self.subTest(args=args, bank=kind, call=call, when=when):
                        self.put(BANK, before)
                        self.put("out.csv", "旧的")
                        result, _ = self.traced(BANK, call, when, *args)
                        if result.returncode == 0:
                            # a failed seek that changed nothing shows in what was written
                            if call == "read" and not result.mended:
                                self.assertIsNotNone(reread, "a failed read was not reported")
                                self.assertIn(reread, result.stderr)
                            self.assertEqual(self.get(written), done)
                        else:
                            self.assertEqual(result.returncode, 2, result.stderr)
                            self.assertIn("磁盘读写错误", result.stderr)
                            self.assertEqual(self.get(BANK), before)
                            self.assertEqual(self.get("out.csv"), "旧的".encode())

    @unittest.skipUnless(STRACE, "strace is not installed")
    def test_a_failed_read_or_seek_of_the_input_imports_nothing(self):
        # an input of a format its name tells, and one whose format its content tells in a
        # pass of its own before it is read again from its start
        self.put("q.txt", "1.新题是\nA.对\nB.错\nC.错二\nD.错三\n答案:A\n")
        for name in ("q.gift", "q.txt"):
            for call in ("read", "lseek"):
                self.put(BANK, sample())
                result, calls = self.traced(name, call, 0, "import", "-b", "1", name)
                self.assertEqual(result.returncode, 0, result.stderr)
                for when in range(1, calls + 1):
                    with self.subTest(input=name, call=call, when=when):
                        self.put(BANK, sample())
                        result, _ = self.traced(name, call, when, "import", "-b", "1", name)
                        if result.returncode == 0:
                            self.assertTrue(call == "lseek" or result.mended, result.stderr)
                            self.assertEqual(result.stdout.decode(), f"{BANK}: 导入了1道题\n")
                            self.assertEqual(self.get(BANK), sample() + NEWRECORD)
                        else:
                            self.assertEqual(result.returncode, 2, result.stderr)
                            self.assertEqual(result.stderr,
                                             f"{name}: 错误: 读取失败:磁盘读写错误\n"
                                             f"exambank: 什么也没有写入{BANK}\n")
                            self.assertEqual(self.get(BANK), sample())

    @unittest.skipUnless(STRACE, "strace is not installed")
    def test_a_failed_read_of_a_log_there_leaves_record_with_nothing_changed(self):
        log = "examresults.txt"
        self.assertEqual(0, self.run_tool("record").returncode)
        self.put(BANK, sample())
        self.assertEqual(0, self.run_tool("import", "-b", "1", "q.gift").returncode)
        before = self.get(log)
        result, calls = self.traced(log, "read", 0, "record")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertGreater(calls, 0)
        for when in range(1, calls + 1):
            with self.subTest(when=when):
                result, _ = self.traced(log, "read", when, "record")
                self.assertEqual((2, "", f"{log}: 错误: 读取失败:磁盘读写错误,没有改动\n"),
                                 (result.returncode, result.stdout.decode(), result.stderr))
                self.assertEqual(before, self.get(log))

    def test_imports_of_the_same_file_at_once_add_it_once(self):
        copies = 8
        said = []
        for trial in range(3):
            with self.subTest(trial=trial):
                self.put(BANK, sample())
                # Each copy reads the bank, then waits for its input on a pipe; all are given
                # it at once, so that each has read the bank without the new question.
                procs = [subprocess.Popen([EXAMBANK, "import", "-b", "1", "-f", "gift", "-"],
                                          cwd=self.dir, env=dict(os.environ, LC_ALL="C.UTF-8"),
                                          stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE)
                         for _ in range(copies)]
                for p in procs:
                    self.waitforinput(p.pid)
                for p in procs:
                    p.stdin.write(NEW.encode())
                    p.stdin.close()
                outputs = [(p.stdout.read(), p.stderr.read(), p.wait(timeout=30)) for p in procs]
                for p in procs:
                    p.stdout.close()
                    p.stderr.close()
                self.assertEqual([status for _, _, status in outputs], [0] * copies,
                                 [err.decode() for _, err, _ in outputs])
                self.assertEqual(self.get(BANK), sample() + NEWRECORD)
                summaries = sorted(out.decode() for out, _, _ in outputs)
                self.assertEqual(summaries[-1], f"{BANK}: 导入了1道题\n")
                for line in summaries[:-1]:
                    self.assertRegex(line, r"^questionbank1.txt: 导入了0道题,跳过1道\("
                                           r"(题库里已有|另一个程序刚加入题库的)1道\)\n$")
                said += summaries
        self.assertTrue(any("另一个程序刚加入题库的" in s for s in said), said)

    def waitforinput(self, pid):
        """Waits until process pid waits to read its standard input, a pipe."""
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            with open(f"/proc/{pid}/wchan") as f:
                if f.read().endswith("pipe_read"):
                    return
            time.sleep(0.01)
        self.fail(f"{pid} never read its input")


class Endless(Tool):
    def test_a_device_or_fifo_by_name_is_refused_at_once(self):
        os.mkfifo(self.path("fifo"))
        for name, kind in [("/dev/zero", "是设备"), ("fifo", "是管道(FIFO)")]:
            with self.subTest(name=name):
                result = self.run_tool("import", "-b", "1", "-f", "text", name)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(f"{name}: 错误: {kind},不读;只有标准输入(-)可以是管道或设备",
                              result.stderr)
                self.assertFalse(os.path.exists(self.path(BANK)))

    def test_endless_standard_input_stops_at_a_gibibyte_in_tmpdir(self):
        spool = self.path("tmp")
        os.mkdir(spool)
        yes = subprocess.Popen(["yes"], stdout=subprocess.PIPE)
        result = subprocess.run([EXAMBANK, "import", "-b", "1", "-f", "text"], cwd=self.dir,
                                env=dict(os.environ, LC_ALL="C.UTF-8", TMPDIR=spool),
                                stdin=yes.stdout, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=120)
        yes.kill()
        yes.wait()
        yes.stdout.close()
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("标准输入: 错误: 长于1 GiB,不会是题目文件,没有读", result.stderr.decode())
        self.assertEqual(os.listdir(spool), [])
        self.assertFalse(os.path.exists(self.path(BANK)))

    def test_a_spool_folder_that_cannot_be_used_is_named(self):
        result = subprocess.run([EXAMBANK, "import", "-b", "1", "-f", "gift"], cwd=self.dir,
                                env=dict(os.environ, LC_ALL="C.UTF-8", TMPDIR=self.path("none")),
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=30)
        self.assertEqual(result.returncode, 2)
        self.assertIn(f"标准输入: 错误: 不能在{self.path('none')}中建立临时文件:文件不存在",
                      result.stderr.decode())


class Encodings(Tool):
    def test_a_few_wrong_bytes_in_utf8_are_errors_at_their_line(self):
        self.put(BANK, sample())
        # a character written as CESU-8 (a surrogate pair of three bytes each) among UTF-8
        cesu = "\ud83d\ude00".encode("utf-8", "surrogatepass")
        for name, data, message in [
            ("cesu.gift", "// 注\n".encode() + NEW.encode().replace("新题".encode(), "新题".encode() + cesu),
             "cesu.gift:2: 错误: 不是UTF-8编码:这一行有不是UTF-8的字节0xED,而文件的其余部分是UTF-8;请在编辑器里改正它"),
            ("neither.gift", NEW.encode("gb18030") + b"\xff\n",
             "neither.gift:2: 错误: 既不是UTF-8也不是GBK(GB18030)编码"),
        ]:
            with self.subTest(name=name):
                self.put(name, data)
                result = self.run_tool("import", "-b", "1", name)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stderr.splitlines()[0], message)
                self.assertEqual(result.stderr.splitlines()[-1],
                                 f"exambank: 输入有1个错误,什么也没有写入{BANK}")
                self.assertEqual(self.get(BANK), sample())

    def test_gbk_is_read_and_said_to_be(self):
        self.put("gbk.gift", NEW.encode("gb18030"))
        result = self.run_tool("import", "-b", "1", "gbk.gift")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "gbk.gift: 注意: 不是UTF-8编码,按GBK(GB18030)读\n")
        self.assertEqual(self.get(BANK), NEWRECORD)


class Files(Tool):
    def test_export_onto_its_own_bank_is_refused(self):
        self.put(BANK, sample())
        os.symlink(BANK, self.path("link.csv"))
        for output in [BANK, "link.csv", "./" + BANK]:
            with self.subTest(output=output):
                result = self.run_tool("export", "-b", "1", "-f", "csv", "-o", output)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr, f"{BANK}: 错误: 输出文件{output}就是这个题库,"
                                                "不能用导出的内容替换它\n")
                self.assertEqual(self.get(BANK), sample())

    def test_export_onto_the_folders_other_bank_or_its_log_is_refused(self):
        self.put(BANK, sample())
        self.put("questionbank2.txt", "旧题\tA\n甲\t乙\t丙\t丁\n")
        self.put("examresults.txt", "attempts\n")
        os.mkdir(self.path("sub"))
        os.symlink("../examresults.txt", self.path("sub/out.csv"))
        real = os.path.realpath(self.dir)
        for output, kept, what in [
            ("questionbank2.txt", "questionbank2.txt", "题库2"),
            ("examresults.txt", "examresults.txt", "这个文件夹的答题记录"),
            # a link elsewhere to the log: the folder it lies in keeps it
            ("sub/out.csv", f"{real}/examresults.txt", "这个文件夹的答题记录"),
        ]:
            with self.subTest(output=output):
                before = {n: self.get(n) for n in (BANK, "questionbank2.txt", "examresults.txt")}
                result = self.run_tool("export", "-b", "1", "-f", "csv", "-o", output)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr, f"{kept}: 错误: 输出文件{output}就是{what},"
                                                "不能用导出的内容替换它\n")
                self.assertEqual({n: self.get(n) for n in before}, before)

    def test_names_up_to_the_longest_a_folder_takes_are_written(self):
        for length in (240, 247, 248, 250, 255):
            with self.subTest(length=length):
                # Chinese characters of three bytes, so that a cut name must end at one
                chinese = (length - 5) // 3
                name = "a" * (length - 4 - 3 * chinese) + "题" * chinese + ".txt"
                self.assertEqual(len(name.encode()), length)
                result = self.run_tool("import", "-o", name, "q.gift")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.get(name), NEWRECORD)
                result = self.run_tool("export", "-f", "csv", "-o", name[:-4] + ".csv", name)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(sorted(os.listdir(self.dir)),
                                 sorted(["q.gift", name, name[:-4] + ".csv"]))
                os.unlink(self.path(name))
                os.unlink(self.path(name[:-4] + ".csv"))

    def setUp(self):
        super().setUp()
        self.put("q.gift", NEW)

    def test_a_failed_standard_output_after_the_change_is_status_0(self):
        self.put(BANK, sample().replace(b"\n", b"\r\n"))
        with open("/dev/full", "wb") as full:
            for args, bank in [(["fix", "-b", "1"], sample()),
                               (["import", "-b", "1", "q.gift"], sample() + NEWRECORD)]:
                with self.subTest(args=args):
                    result = self.run_tool(*args, stdout=full)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stderr,
                                     "exambank: 写标准输出失败:磁盘空间不足,但题库已改动\n")
                    self.assertEqual(self.get(BANK), bank)
            # with nothing changed the failure is the status
            result = self.run_tool("import", "-b", "1", "q.gift", stdout=full)
            self.assertEqual(result.returncode, 2)
            self.assertIn("exambank: 写标准输出失败:磁盘空间不足\n", result.stderr)

    def test_files_of_a_killed_change_are_listed_by_check_and_removed_by_fix(self):
        self.put(BANK, sample())
        left = ["." + BANK + ".Ab12Cd", "." + BANK + ".x0Y9zQ"]
        for name in left + ["." + BANK + ".short", ".questionbank2.txt.Ab12Cd"]:
            self.put(name, "半个题库")
        result = self.run_tool("check", "-b", "1", text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        for name in left:
            self.assertIn(f"{BANK}: 警告: 旁边有写入时被中断而留下的临时文件{name},"
                          "exambank fix会删除它", result.stderr)
        self.assertEqual(result.stdout, f"{BANK}: 33道题,0个错误,2个警告\n")
        result = self.run_tool("fix", "-b", "1", text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        for name in left:
            self.assertIn(f"{BANK}: 删除了写入时被中断而留下的临时文件{name}\n", result.stdout)
        self.assertEqual(sorted(os.listdir(self.dir)),
                         sorted(["q.gift", BANK, "." + BANK + ".short", ".questionbank2.txt.Ab12Cd"]))
        self.assertEqual(self.get(BANK), sample())


@unittest.skipUnless(STRACE, "strace is not installed")
class Interrupted(Tool):
    """A write held in its sync and sent a signal meanwhile. strace delays each fsync by a
    second (and sees nothing more until the delay is over), so a signal sent as soon as the
    temporary file is there comes before the rename."""

    def setUp(self):
        super().setUp()
        self.put("q.gift", NEW)
        self.put(BANK, sample())
        self.put("examresults.txt", "")
        self.put("out.csv", "旧的")
        self.put("report.txt", "旧的")
        self.before = sorted(os.listdir(self.dir))
        self.tracedir = tempfile.mkdtemp(prefix="exambank-trace-")
        self.addCleanup(shutil.rmtree, self.tracedir, ignore_errors=True)

    def temporary(self, written):
        return [name for name in os.listdir(self.dir)
                if re.fullmatch(rf"\.{re.escape(written)}\.\w{{6}}", name)]

    def interrupt(self, args, written, sig):
        """Runs exambank args and sends it sig once the temporary file beside written is there;
        gives strace's status (strace ends as the program did) and the trace's last line."""
        trace = os.path.join(self.tracedir, "trace")
        proc = subprocess.Popen([STRACE, "-f", "-qq", "-o", trace, "-e", "trace=fsync",
                                 "-e", "inject=fsync:delay_enter=1s", EXAMBANK, *args],
                                cwd=self.dir, env=dict(os.environ, LC_ALL="C.UTF-8",
                                                       ASAN_OPTIONS="detect_leaks=0"),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            end = time.monotonic() + 10
            while not self.temporary(written):
                self.assertLess(time.monotonic(), end, "no temporary file was made")
                time.sleep(0.005)
            with open(f"/proc/{proc.pid}/task/{proc.pid}/children") as f:
                os.kill(int(f.read().split()[0]), sig)
            status = proc.wait(timeout=10)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        with open(trace) as f:
            return status, f.read().splitlines()[-1]

    def test_a_signal_that_ends_a_write_removes_its_temporary_file_and_ends_it(self):
        ending = [signal.SIGINT, signal.SIGTERM]
        # (the command, the file it writes, the signals sent)
        for args, written, signals in [
                (["export", "-b", "1", "-f", "csv", "-o", "out.csv"], "out.csv",
                 ending + [signal.SIGHUP, signal.SIGQUIT]),
                (["report", "-o", "report.txt"], "report.txt", ending),
                (["import", "-b", "1", "q.gift"], BANK, ending)]:
            for sig in signals:
                with self.subTest(args=args, sig=sig.name):
                    before = self.get(written)
                    status, last = self.interrupt(args, written, sig)
                    self.assertEqual(last.split(None, 1)[1], f"+++ killed by {sig.name} +++")
                    self.assertEqual(status, -sig)
                    self.assertEqual(sorted(os.listdir(self.dir)), self.before)
                    self.assertEqual(self.get(written), before)

    def test_sigkill_leaves_it_for_check_to_name_and_fix_to_remove(self):
        status, last = self.interrupt(["import", "-b", "1", "q.gift"], BANK, signal.SIGKILL)
        self.assertEqual(status, -signal.SIGKILL)
        self.assertTrue(last.endswith("+++ killed by SIGKILL +++"))
        [left] = self.temporary(BANK)
        self.assertEqual(self.get(BANK), sample())
        result = self.run_tool("check", "-b", "1", text=True)
        self.assertIn(f"{BANK}: 警告: 旁边有写入时被中断而留下的临时文件{left},"
                      "exambank fix会删除它", result.stderr)
        result = self.run_tool("fix", "-b", "1", text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(f"{BANK}: 删除了写入时被中断而留下的临时文件{left}\n", result.stdout)
        self.assertEqual(sorted(os.listdir(self.dir)), self.before)


class Messages(Tool):
    def setUp(self):
        super().setUp()
        self.put("q.gift", NEW)
        self.put(BANK, sample())

    def test_each_says_what_happened(self):
        os.symlink("nothing", self.path("dangling.txt"))
        os.mkfifo(self.path("fifo.txt"))
        for args, message in [
            (["export", "-b", "1", "-f", "csv", "-o", "/dev/null"],
             "/dev/null: 错误: 不能写出:是设备,只能写到普通文件;写到设备或管道请不用-o,从标准输出转向"),
            (["import", "-o", "none/bank.txt", "q.gift"],
             "none/bank.txt: 错误: 题库文件所在的文件夹不存在,不能写入,什么也没有写入"),
            (["import", "-o", "dangling.txt", "q.gift"],
             "dangling.txt: 错误: 题库文件是指向不存在的文件的符号链接,不能写入,什么也没有写入"),
            (["import", "-o", "fifo.txt", "q.gift"],
             "fifo.txt: 错误: 是管道(FIFO),不能作题库,什么也没有写入"),
        ]:
            with self.subTest(args=args):
                result = self.run_tool(*args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr, message + "\n")

    def test_a_refused_write_names_the_file_by_what_it_is_to_the_user(self):
        # Root may write any file: the refusals are seen as an unprivileged user, nobody.
        nobody = 65534 if os.geteuid() == 0 else os.geteuid()

        def asnobody():
            if os.geteuid() == 0:
                os.setgroups([])
                os.setgid(nobody)
                os.setuid(nobody)

        self.put("examresults.txt", "")
        os.symlink("nothing", self.path("dangling.csv"))
        for folder, mode in [("shut", 0o555), ("open", 0o755)]:
            os.mkdir(self.path(folder))
            os.chown(self.path(folder), nobody, nobody)
            os.chmod(self.path(folder), mode)
        for name in ["out.csv", "report.txt", "open/" + BANK]:
            self.put(name, "旧的")
            os.chown(self.path(name), nobody, nobody)
            os.chmod(self.path(name), 0o444)
        os.chmod(self.path("q.gift"), 0o644)
        os.chown(self.dir, nobody, nobody)
        export = ["export", "-b", "1", "-f", "csv", "-o"]
        # (the command, the file it would write, the line that refuses it)
        for args, written, message in [
            (export + ["out.csv"], "out.csv", "没有写入输出文件的权限,不能写入"),
            (export + ["none/out.csv"], "none/out.csv", "输出文件所在的文件夹不存在,不能写入"),
            (export + ["shut/out.csv"], "shut/out.csv",
             "没有在输出文件所在的文件夹中新建文件的权限,不能写入"),
            (export + ["dangling.csv"], "dangling.csv",
             "输出文件是指向不存在的文件的符号链接,不能写入"),
            (["report", "-o", "report.txt"], "report.txt", "没有写入报告的权限,不能写入"),
            (["report", "-o", "shut/report.txt"], "shut/report.txt",
             "没有在报告所在的文件夹中新建文件的权限,不能写入"),
            (["import", "-o", "open/" + BANK, "q.gift"], "open/" + BANK,
             "没有写入题库文件的权限,不能写入,什么也没有写入"),
            (["import", "-o", "shut/" + BANK, "q.gift"], "shut/" + BANK,
             "没有在题库文件所在的文件夹中新建文件的权限,不能写入,什么也没有写入"),
        ]:
            with self.subTest(args=args):
                before = {f: self.get(f) for f in ["out.csv", "report.txt", "open/" + BANK]}
                result = self.run_tool(*args, preexec=asnobody)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stderr, f"{written}: 错误: {message}\n")
                self.assertEqual(before, {f: self.get(f) for f in before})
                self.assertEqual(sorted(os.listdir(self.dir)),
                                 sorted(["q.gift", BANK, "examresults.txt", "dangling.csv",
                                         "shut", "open", "out.csv", "report.txt"]))
                self.assertEqual(os.listdir(self.path("shut")), [])
                self.assertEqual(os.listdir(self.path("open")), [BANK])

    def test_a_copy_that_reads_the_bank_for_long_is_not_said_to_change_it(self):
        folder = os.open(self.dir, os.O_RDONLY | os.O_DIRECTORY)
        try:
            for lock, message in [(fcntl.LOCK_SH, "题库正被另一个程序读取,请稍后再试"),
                                  (fcntl.LOCK_EX, "题库正被另一个程序修改,请稍后再试")]:
                with self.subTest(message=message):
                    fcntl.flock(folder, lock)
                    result = self.run_tool("import", "-b", "1", "q.gift",
                                           program=EXAMBANK_SHORTLOCK)
                    self.assertEqual(result.returncode, 2)
                    self.assertEqual(result.stderr, f"{BANK}: 错误: {message},什么也没有写入\n")
                    self.assertEqual(self.get(BANK), sample())
        finally:
            os.close(folder)


if __name__ == "__main__":
    unittest.main()

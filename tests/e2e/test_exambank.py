"""exambank as a process: exit statuses, diagnostics, the bytes fix writes, init never
overwriting, the install's samples, and a repaired bank shown by the exam as its lines read."""
import os
import shutil
import subprocess
import unittest

import banktool
from harness import CLEAR, Session, record

SAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "banks")

def simple(question, answer):
    return record(question, answer, "甲", "乙", "丙", "丁")


# A bank as a teacher's editor leaves it: CR LF line ends, a blank line, blanks inside fields
# and at their ends, a lowercase answer.
EDITED = ("栈的 特点是\tb\r\n"
          "先进 先出\t后进先出 \t随机存取\t顺序存取\r\n"
          "\r\n"
          "队列的特点是\tA\r\n"
          "先进先出\t后进先出\t随机存取\t顺序存取\r\n").encode()
REPAIRED = (record("栈的\u00a0特点是", "B", "先进\u00a0先出", "后进先出", "随机存取", "顺序存取") +
            record("队列的特点是", "A", "先进先出", "后进先出", "随机存取", "顺序存取")).encode()


class Tool(banktool.Tool):
    """exambank whose standard output is read as text."""

    def run_tool(self, *args, **kwargs):
        return super().run_tool(*args, text=True, **kwargs)


class CommandLine(Tool):
    def test_usage_errors_end_with_status_2_on_stderr(self):
        for args, message in [
            ((), "用法: exambank COMMAND"),
            (("frobnicate",), "exambank: 没有frobnicate这个命令"),
            (("--frobnicate",), "exambank: 不认识的选项--frobnicate"),
            (("check", "-b", "3"), "exambank: -b后应是题库号1或2\n用“exambank check --help”"),
            (("check", "--bank"), "exambank: 选项--bank需要一个参数"),
            (("fix", "-b"), "exambank: 选项-b需要一个参数"),
            (("check", "--frob=1"), "exambank: 不认识的选项--frob\n"),
            (("check", "-x"), "exambank: 不认识的选项-x"),
            (("check", "--bank=1", "-xb1"), "exambank: 不认识的选项-x\n"),
            (("fix",), "exambank: 没有给出要改写的题库文件"),
            (("init", "extra"), "exambank: init不带文件参数"),
        ]:
            with self.subTest(args=args):
                result = self.run_tool(*args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, "")
                self.assertTrue(result.stderr.startswith(message), result.stderr)

    def test_help_and_version_go_to_stdout(self):
        for args, start in [(("--help",), "用法: exambank COMMAND"),
                            (("check", "--help"), "用法: exambank check"),
                            (("fix", "-h"), "用法: exambank fix"),
                            (("init", "--help"), "用法: exambank init"),
                            (("--version",), "exambank 1.")]:
            with self.subTest(args=args):
                result = self.run_tool(*args)
                self.assertEqual(result.returncode, 0)
                self.assertTrue(result.stdout.startswith(start), result.stdout)
                self.assertEqual(result.stderr, "")

    def test_a_full_standard_output_is_an_error(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        with open("/dev/full", "w") as full:
            result = subprocess.run([banktool.EXAMBANK, "--help"], stdout=full, stderr=subprocess.PIPE,
                                    text=True)
        self.assertEqual(result.returncode, 2)
        self.assertIn("写标准输出失败", result.stderr)


class Check(Tool):
    def test_reports_every_problem_with_its_line_and_fails(self):
        self.put("questionbank1.txt", EDITED + "树\tE\n甲\t乙\t\t丁 戊\n".encode())
        result = self.run_tool("check")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.splitlines(), [
            "questionbank1.txt:1: 警告: 行尾是CR LF:考试照样能读,exambank fix会把它改为LF",
            "questionbank1.txt:1: 错误: 题目中有空格:考试在这里把它分开,其后的部分会被当作下一个题目、选项或答案",
            "questionbank1.txt:1: 错误: 答案是小写字母b:考试会把大写的答案判为错,应写作B",
            "questionbank1.txt:2: 错误: 选项A中有空格:考试在这里把它分开,其后的部分会被当作下一个题目、选项或答案",
            "questionbank1.txt:2: 警告: 选项B首尾有空白:考试读入时会去掉",
            "questionbank1.txt:3: 警告: 空行",
            "questionbank1.txt:6: 错误: 答案应是A、B、C、D中的一个字母,这里是“E”",
            "questionbank1.txt:7: 错误: 选项C为空",
            "questionbank1.txt:7: 错误: 选项D中有空格:考试在这里把它分开,其后的部分会被当作下一个题目、选项或答案",
        ])
        self.assertEqual(result.stdout, "questionbank1.txt: 3道题,6个错误,3个警告\n")

    def test_warnings_alone_pass(self):
        self.put("questionbank2.txt", simple("Q", "A").encode() + b"\n" + simple("Q", "B").encode())
        result = self.run_tool("check", "-b", "2")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, "questionbank2.txt:3: 警告: 空行\n"
                                        "questionbank2.txt:4: 警告: 这道题与第1行的题目相同\n")

    def test_without_files_checks_the_banks_that_exist(self):
        result = self.run_tool("check")
        self.assertEqual(result.returncode, 2)
        self.assertIn("当前文件夹里没有题库文件", result.stderr)
        shutil.copy(os.path.join(SAMPLES, "questionbank2.txt"), self.path("questionbank2.txt"))
        result = self.run_tool("check")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertRegex(result.stdout, r"^questionbank2.txt: \d+道题,0个错误,0个警告\n$")

    def test_a_file_that_cannot_be_read_is_status_2_and_the_others_are_still_checked(self):
        self.put("bad.txt", simple("Q", "e").encode())
        os.mkdir(self.path("folder"))
        result = self.run_tool("check", "missing.txt", "folder", "bad.txt")
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr.splitlines(), [
            "missing.txt: 错误: 不能打开:文件不存在",
            "folder: 错误: 不能打开:不是普通文件",
            "bad.txt:1: 错误: 答案应是A、B、C、D中的一个字母,这里是“e”",
        ])

    def test_a_gbk_file_is_a_warning(self):
        self.put("questionbank1.txt", simple("栈的特点是", "B").replace("\n", "\r\n").encode("gbk"))
        result = self.run_tool("check", "--bank=1")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr.splitlines()[-1],
                         "questionbank1.txt: 警告: 文件不是UTF-8编码,是GBK(GB18030):"
                         "考试能读它,第一次写入时会把它转换为UTF-8")


class Fix(Tool):
    def test_rewrites_what_the_lines_show_and_says_what_it_changed(self):
        self.put("questionbank1.txt", EDITED)
        result = self.run_tool("fix", "-b", "1")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(self.get("questionbank1.txt"), REPAIRED)
        self.assertEqual(result.stdout, "questionbank1.txt: 已改写\n"
                                        "  2处题目或选项里的空格或制表符改为不换行空格(U+00A0)\n"
                                        "  1个题目或选项去掉了首尾的空白\n"
                                        "  1个小写答案改为大写\n"
                                        "  4行的CR LF改为LF\n"
                                        "  去掉了1个空行\n")
        self.assertEqual(self.run_tool("check", "-b", "1").stderr, "")
        again = self.run_tool("fix", "questionbank1.txt")
        self.assertEqual((again.returncode, again.stdout), (0, "questionbank1.txt: 没有要改的地方\n"))

    def test_converts_gbk_to_utf8(self):
        self.put("questionbank1.txt", (simple("栈的特点是", "B") + "\n").encode("gbk"))
        result = self.run_tool("fix", "questionbank1.txt")
        self.assertEqual(result.returncode, 0)
        self.assertIn("GBK(GB18030)编码转换为UTF-8", result.stdout)
        self.assertEqual(self.get("questionbank1.txt"), simple("栈的特点是", "B").encode())

    def test_writes_nothing_when_a_line_cannot_be_read(self):
        bank = EDITED + "树 A\n甲 乙\t丙\t丁\n".encode()
        self.put("questionbank1.txt", bank)
        before = os.stat(self.path("questionbank1.txt"))
        result = self.run_tool("fix", "questionbank1.txt")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, "")
        self.assertEqual(result.stderr.splitlines(), [
            "questionbank1.txt:6: 错误: 读不出题目行:没有制表符,找不到答案",
            "questionbank1.txt:7: 错误: 读不出选项行:应是四个以制表符分开的选项,这一行有3个",
            "questionbank1.txt: 注意: 有错误,文件没有改动",
        ])
        self.assertEqual(self.get("questionbank1.txt"), bank)
        self.assertEqual(os.stat(self.path("questionbank1.txt")).st_ino, before.st_ino)
        self.assertEqual(sorted(os.listdir(self.dir)), ["questionbank1.txt"])

    def test_a_missing_or_read_only_bank_is_status_2(self):
        result = self.run_tool("fix", "questionbank2.txt")
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr, "questionbank2.txt: 错误: 不能打开:文件不存在\n")
        self.assertFalse(os.path.exists(self.path("questionbank2.txt")))
        if os.geteuid() == 0:
            return  # root may write any file
        self.put("questionbank1.txt", EDITED)
        os.chmod(self.path("questionbank1.txt"), 0o444)
        result = self.run_tool("fix", "questionbank1.txt")
        self.assertEqual(result.returncode, 2)
        self.assertEqual(self.get("questionbank1.txt"), EDITED)


class Init(Tool):
    def samples(self, name):
        with open(os.path.join(SAMPLES, name), "rb") as f:
            return f.read()

    def test_copies_the_samples_where_a_bank_is_missing_and_never_overwrites(self):
        self.put("questionbank2.txt", b"")
        result = self.run_tool("init")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, "questionbank1.txt 已从示例题库复制\n"
                                        "questionbank2.txt 已经有了,没有改动\n")
        self.assertEqual(self.get("questionbank1.txt"), self.samples("questionbank1.txt"))
        self.assertEqual(self.get("questionbank2.txt"), b"")
        self.put("questionbank1.txt", EDITED)
        result = self.run_tool("init")
        self.assertEqual(result.stdout, "questionbank1.txt 已经有了,没有改动\n"
                                        "questionbank2.txt 已经有了,没有改动\n")
        self.assertEqual(self.get("questionbank1.txt"), EDITED)

    def test_a_link_to_nothing_is_not_missing(self):
        os.symlink("elsewhere.txt", self.path("questionbank1.txt"))
        result = self.run_tool("init")
        self.assertEqual(result.returncode, 0)
        self.assertFalse(os.path.exists(self.path("elsewhere.txt")))
        self.assertTrue(os.path.islink(self.path("questionbank1.txt")))

    def test_an_installed_program_copies_the_installed_samples(self):
        prefix = self.path("prefix")
        subprocess.run([os.environ["CMAKE"], "--install", os.environ["BUILD"], "--prefix", prefix],
                       check=True, capture_output=True)
        installed = os.path.join(prefix, "share", "exam", "banks", "questionbank1.txt")
        with open(installed, "ab") as f:
            f.write(simple("安装后的题", "A").encode())  # tells the installed copy from the sources'
        os.mkdir(self.path("work"))
        result = subprocess.run([os.path.join(prefix, "bin", "exambank"), "init"],
                                cwd=self.path("work"), capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(installed, "rb") as f:
            self.assertEqual(self.get("work/questionbank1.txt"), f.read())


class RepairedInTheExam(Session):
    def test_a_bank_repaired_by_fix_shows_as_its_lines_read(self):
        with open(self.path("questionbank1.txt"), "wb") as f:
            f.write(EDITED)
        fixed = subprocess.run([banktool.EXAMBANK, "fix", "-b", "1"], cwd=self.dir, capture_output=True)
        self.assertEqual(fixed.returncode, 0)
        self.start()
        self.choose("3", "1")
        listing = self.expect("按任意键返回主界面\n")
        self.assertTrue(listing.endswith(
            CLEAR +
            "1.栈的\u00a0特点是\nA.先进\u00a0先出\tB.后进先出\nC.随机存取\tD.顺序存取\n"
            "2.队列的特点是\nA.先进先出\tB.后进先出\nC.随机存取\tD.顺序存取\n"), listing)
        self.key("k")
        self.menu()
        self.choose("1", "1")
        self.expect("请输入需要答题的题目数\n")
        self.line("2")
        for i in (1, 2):
            self.child.expect(f"{i}\\.(栈|队列)")
            stack = self.child.match.group(1) == "栈"
            self.expect("输入答案:")
            self.line("B" if stack else "a")
            self.expect("答对了\n")
        self.expect("答对2题\n")
        self.key("k")
        self.menu()
        self.assertEqual(self.quit(), 0)


if __name__ == "__main__":
    unittest.main()

"""exambank import and export as a process: exit statuses, the summary, a bank left byte for
byte as it was when an input has errors or does not fit, -n, -c, a second run that adds nothing,
and a question imported from a teacher's file shown by the exam as the teacher wrote it."""
import os
import subprocess
import unittest

from banktool import EXAMBANK, Tool
from harness import CLEAR, Session, record

NBSP = "\u00a0"


def stored(question, answer, a, b, c, d):
    """A record as an import stores it: each blank inside a field as U+00A0."""
    return record(*(f.replace(" ", NBSP) for f in (question, answer, a, b, c, d)))


STACK = stored("栈的特点是", "B", "先进先出", "后进先出", "随机存取", "按优先级出栈")
INDEX = stored("C 语言数组的下标从几开始", "A", "0", "1", "-1", "任意")

# One file per format holding the two questions above. The GIFT and Moodle XML ones follow
# the examples of Moodle's documentation of those formats; the text one follows the import
# templates that Chinese teaching platforms document; the CSV one is what Excel saves.
GIFT = """// 照 Moodle 文档的 GIFT 例子写的
$CATEGORY: $course$/数据结构

::栈::栈的特点是{
~先进先出
=后进先出#对
~随机存取
~按优先级出栈
}

$CATEGORY: $course$/c语言
::下标::C 语言数组的下标从几开始{=0 ~1 ~-1 ~任意}
"""

XML = """<?xml version="1.0" encoding="UTF-8"?>
<quiz>
  <question type="category"><category><text>$course$/数据结构</text></category></question>
  <question type="multichoice">
    <name><text>栈</text></name>
    <questiontext format="html"><text><![CDATA[<p>栈的特点是</p>]]></text></questiontext>
    <single>true</single>
    <answer fraction="0"><text>先进先出</text></answer>
    <answer fraction="100"><text>后进先出</text></answer>
    <answer fraction="0"><text>随机存取</text></answer>
    <answer fraction="0"><text>按优先级出栈</text></answer>
  </question>
  <question type="category"><category><text>$course$/c语言</text></category></question>
  <question type="multichoice">
    <name><text>下标</text></name>
    <questiontext format="html"><text>C 语言数组的下标从几开始</text></questiontext>
    <single>true</single>
    <answer fraction="100"><text>0</text></answer>
    <answer fraction="0"><text>1</text></answer>
    <answer fraction="0"><text>-1</text></answer>
    <answer fraction="0"><text>任意</text></answer>
  </question>
</quiz>
"""

AIKEN = """栈的特点是
A. 先进先出
B. 后进先出
C. 随机存取
D. 按优先级出栈
ANSWER: B

C 语言数组的下标从几开始
A) 0
B) 1
C) -1
D) 任意
ANSWER: A
"""

TEXT = """1．栈的特点是
A、先进先出
B、后进先出
C、随机存取
D、按优先级出栈
答案：B
解析：栈只在一端进出。

2、C 语言数组的下标从几开始
A.0
B.1
C.-1
D.任意
【答案】A
"""

CSV = ("题目,选项A,选项B,选项C,选项D,答案\r\n"
       "栈的特点是,先进先出,后进先出,随机存取,按优先级出栈,B\r\n"
       "C 语言数组的下标从几开始,0,1,-1,任意,A\r\n")

# The file name, its bytes: every format, and the encodings and line ends teachers' machines
# save them in.
INPUTS = [
    ("q.gift", GIFT.encode()),
    ("q.xml", XML.encode()),
    ("q.txt", AIKEN.encode()),
    ("q.txt", TEXT.encode()),
    ("q.csv", CSV.encode()),
    ("excel.csv", CSV.encode("gb18030")),
    ("bom.csv", b"\xef\xbb\xbf" + CSV.encode()),
    ("crlf.txt", TEXT.replace("\n", "\r\n").encode("gb18030")),
    ("cr.txt", b"\xef\xbb\xbf" + AIKEN.replace("\n", "\r").encode()),
]


class Import(Tool):
    def test_every_format_and_encoding_gives_the_same_records(self):
        for name, data in INPUTS:
            with self.subTest(name=name, start=data[:12]):
                self.put(name, data)
                if os.path.exists(self.path("questionbank1.txt")):
                    os.unlink(self.path("questionbank1.txt"))
                result = self.run_tool("import", "-b", "1", name)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.get("questionbank1.txt"), (STACK + INDEX).encode())
                self.assertEqual(result.stdout.decode(), "questionbank1.txt: 导入了2道题\n")
                self.assertNotIn("错误", result.stderr)

    def test_after_a_hundred_warnings_of_a_kind_one_line_tells_the_rest(self):
        # After a question: lines before the first one are the paper's title, a note each.
        stray = "".join(f"闲话{i}\n" for i in range(150))
        self.put("in.txt", "1. 题目是\nA. 甲\nB. 乙\nC. 丙\nD. 丁\n答案: A\n" + stray)
        result = self.run_tool("import", "-f", "text", "-o", "new.txt", "in.txt")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 101)
        self.assertEqual(lines[99], "in.txt:106: 警告: 这一行不属于任何题目,没有导入")
        self.assertEqual(lines[100], "in.txt: 警告: 还有50个这样的警告没有列出:"
                                     "这一行不属于任何题目,没有导入")
        self.assertIn("读取时有150个警告", result.stdout.decode())

    def test_standard_input_and_options_given_long(self):
        for args, data in [(["-"], TEXT), ([], AIKEN), (["--format=gift"], GIFT),
                           (["--format", "xml", "-"], XML)]:
            with self.subTest(args=args):
                result = self.run_tool("import", "--output=new.txt", *args,
                                       stdin=data.encode())
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.get("new.txt"), (STACK + INDEX).encode())
                os.unlink(self.path("new.txt"))

    def test_usage_errors_write_nothing_and_end_with_status_2(self):
        self.put("q.gift", GIFT)
        self.put("q.csv", CSV)
        self.put("q.md", AIKEN)
        self.put("noanswer.txt", "栈的特点是\nA. 先进先出\nB. 后进先出\n")
        for args, message in [
            (["q.gift"], "exambank: 要用-b N或-o BANKFILE指明写入哪个题库"),
            (["-b", "3", "q.gift"], "exambank: -b后应是题库号1或2"),
            (["-b", "1", "-o", "x.txt", "q.gift"], "exambank: 只能给一个题库"),
            (["-b", "1", "-f", "word", "q.gift"], "exambank: 不认识的格式word"),
            (["-b", "1", "-n", "0", "q.gift"], "exambank: -n后应是一个正整数"),
            (["-b", "1", "-n", "2x", "q.gift"], "exambank: -n后应是一个正整数"),
            (["-b", "1", "-c", "数据", "q.csv"], "exambank: -c只能用于有分类的格式"),
            (["-b", "1", "-c", "数据", "-f", "text", "q.md"], "exambank: -c只能用于有分类的格式"),
            (["-b", "1", "q.md"], "exambank: 看不出q.md的格式,请用-f指明"),
            (["-b", "1", "noanswer.txt"], "exambank: 看不出noanswer.txt是text还是aiken格式"),
            (["-b", "1", "missing.gift"], "missing.gift: 错误: 不能打开:"),
            (["-b", "1", "-x"], "exambank: 不认识的选项-x"),
            (["-b", "1", "q.gift", "-b", "2"], "exambank: 只能给一个题库(-b或-o)"),
            (["--list-categories", "q.csv"], "exambank: --list-categories只能用于有分类的格式"),
        ]:
            with self.subTest(args=args):
                result = self.run_tool("import", *args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertTrue(result.stderr.startswith(message), result.stderr)
                self.assertEqual(result.stdout, b"")
                self.assertFalse(os.path.exists(self.path("questionbank1.txt")))

    def test_a_text_of_other_answers_or_labels_is_told_and_said_why(self):
        multi = "".join(f"{n}.题{n}\nA.甲\nB.乙\nC.丙\nD.丁\n答案：AB\n\n" for n in (1, 2))
        self.put("multi.txt", multi)
        result = self.run_tool("import", "-b", "1", "multi.txt")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr.splitlines()[-1],
                         "multi.txt: 注意: 没有一道题可以导入:读到的题都跳过了,原因见上面的警告")
        self.assertIn("multi.txt:1: 警告: 答案AB有多个字母,是多选题", result.stderr)
        self.assertEqual(result.stdout.decode(),
                         "questionbank1.txt: 导入了0道题,读取时有2个警告(跳过或改动的题)\n")
        for label in ("标准答案：", "正确答案:", "【答案】"):
            with self.subTest(label=label):
                self.put("q.txt", TEXT.replace("答案：B", label + "B"))
                self.put("questionbank2.txt", "")
                result = self.run_tool("import", "-b", "2", "q.txt")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.get("questionbank2.txt"), (STACK + INDEX).encode())

    def test_a_folder_is_no_input(self):
        os.mkdir(self.path("第三章"))
        for args in (["第三章"], ["-f", "gift", "第三章"]):
            with self.subTest(args=args):
                result = self.run_tool("import", "-b", "1", *args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stderr, "第三章: 错误: 是文件夹,不是文件:请给出其中要导入的文件\n")

    def test_help(self):
        result = self.run_tool("import", "--help")
        self.assertEqual(result.returncode, 0)
        self.assertTrue(result.stdout.decode().startswith("用法: exambank import"))

    def test_errors_are_all_listed_and_the_bank_is_left_as_it_was(self):
        # a bank as a Chinese Windows machine saved it: GBK, CR LF
        crlfbank = STACK.replace("\n", "\r\n").encode("gb18030")
        self.put("questionbank1.txt", crlfbank)
        self.put("bad.txt", "1.好题\nA.甲\nB.乙\nC.丙\nD.丁\n答案：A\n\n"
                            "2." + "长" * 70 + "\nA.甲\nB.乙\nC.丙\nD.丁\n答案：D\n\n"
                            "3.答案不是字母\nA.甲\nB.乙\nC.丙\nD.丁\n答案：E\n")
        self.put("bad.gift", "::a::好题{=对 ~错 ~错二 ~错三}\n\n::b::没关上{=对 ~错\n")
        result = self.run_tool("import", "-b", "1", "bad.txt", "bad.gift")
        self.assertEqual(result.returncode, 1, result.stderr)
        lines = result.stderr.splitlines()
        errors = [line.split(" 错误:")[0] for line in lines if " 错误: " in line]
        self.assertIn("bad.txt:8:", errors)
        self.assertIn("bad.txt:20:", errors)
        self.assertTrue(any(e.startswith("bad.gift:") for e in errors), result.stderr)
        self.assertEqual(lines[-1], f"exambank: 输入有{len(errors)}个错误,什么也没有写入"
                                    "questionbank1.txt")
        self.assertEqual(result.stdout, b"")
        self.assertEqual(self.get("questionbank1.txt"), crlfbank)

    def test_summary_says_where_each_question_went(self):
        self.put("two.gift", GIFT + "\n" + GIFT)
        result = self.run_tool("import", "-o", "mine.txt", "two.gift")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.decode(),
                         "mine.txt: 导入了2道题,跳过2道(输入里重复2道)\n")
        self.assertIn("two.gift:17: 警告: 这道题与two.gift:4的题相同,跳过", result.stderr)
        self.assertIn("two.gift:25: 警告: 这道题与two.gift:12的题相同,跳过", result.stderr)
        self.assertIn("two.gift:6: 注意:", result.stderr)  # the feedback "#对" dropped
        self.assertEqual(self.get("mine.txt"), (STACK + INDEX).encode())

    def test_a_second_run_adds_nothing(self):
        for name, data in INPUTS[:5]:
            with self.subTest(name=name):
                self.put(name, data)
                self.put("questionbank2.txt", INDEX)
                first = self.run_tool("import", "-b", "2", name)
                self.assertEqual(first.returncode, 0, first.stderr)
                self.assertEqual(first.stdout.decode(),
                                 "questionbank2.txt: 导入了1道题,跳过1道(题库里已有1道)\n")
                self.assertEqual(self.get("questionbank2.txt"), (INDEX + STACK).encode())
                second = self.run_tool("import", "-b", "2", name)
                self.assertEqual(second.returncode, 0, second.stderr)
                self.assertEqual(second.stdout.decode(),
                                 "questionbank2.txt: 导入了0道题,跳过2道(题库里已有2道)\n")
                self.assertIn("警告: 这道题与题库里的第2题相同,跳过", second.stderr)
                self.assertEqual(self.get("questionbank2.txt"), (INDEX + STACK).encode())

    def test_the_same_question_with_another_answer_is_named(self):
        self.put("questionbank1.txt", STACK)
        self.put("q.txt", AIKEN.replace("ANSWER: B", "ANSWER: C"))
        result = self.run_tool("import", "-b", "1", "q.txt")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("q.txt:1: 警告: 这道题与题库里的第1题相同(那道题的答案是B,这道是C),跳过",
                      result.stderr)

    def test_count_takes_the_first_that_would_be_imported(self):
        many = "".join(f"::{n}::题{n}{{=对 ~错 ~错二 ~错三}}\n\n" for n in range(1, 8))
        self.put("many.gift", many)
        self.put("questionbank1.txt", stored("题2", "A", "对", "错", "错二", "错三"))
        result = self.run_tool("import", "-b", "1", "-n", "3", "many.gift")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.get("questionbank1.txt").decode(),
                         "".join(stored(f"题{n}", "A", "对", "错", "错二", "错三")
                                 for n in (2, 1, 3, 4)))
        self.assertEqual(result.stdout.decode(), "questionbank1.txt: 导入了3道题,跳过4道"
                                                 "(题库里已有1道,在-n的数量之后3道)\n")

    def test_category_takes_the_categories_whose_name_holds_it(self):
        for name, data in [("q.gift", GIFT), ("q.xml", XML)]:
            for category, bank in [("数据", STACK), ("c语言", INDEX)]:
                with self.subTest(name=name, category=category):
                    self.put(name, data)
                    if os.path.exists(self.path("questionbank1.txt")):
                        os.unlink(self.path("questionbank1.txt"))
                    result = self.run_tool("import", "-b", "1", "--category", category, name)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(self.get("questionbank1.txt"), bank.encode())

    def test_a_category_that_matches_nothing_lists_those_there_are(self):
        for name, data in [("q.gift", GIFT), ("q.xml", XML)]:
            with self.subTest(name=name):
                self.put(name, data)
                result = self.run_tool("import", "-b", "2", "-c", "物理", name)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stdout, b"")
                self.assertTrue(result.stderr.endswith(
                    "exambank: 没有分类名含“物理”的题;输入里的分类有:\n"
                    "  c语言: 1道题\n  数据结构: 1道题\n"), result.stderr)
                self.assertFalse(os.path.exists(self.path("questionbank2.txt")))
                listed = self.run_tool("import", "--list-categories", name)
                self.assertEqual(listed.returncode, 0, listed.stderr)
                self.assertEqual(listed.stdout.decode(), "  c语言: 1道题\n  数据结构: 1道题\n")

    def test_options_stand_anywhere_and_double_dash_ends_them(self):
        self.put("q.gift", GIFT)
        self.put("-n.gift", GIFT)
        for args in (["q.gift", "-b", "1", "-f", "GIFT"], ["-b", "1", "--", "-n.gift"],
                     ["--format=Gift", "q.gift", "--bank", "1"]):
            with self.subTest(args=args):
                if os.path.exists(self.path("questionbank1.txt")):
                    os.unlink(self.path("questionbank1.txt"))
                result = self.run_tool("import", *args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.get("questionbank1.txt"), (STACK + INDEX).encode())
        self.put("questionbank2.txt", INDEX)
        result = self.run_tool("export", "questionbank2.txt", "-f", "CSV", "-o", "x.csv")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn('C 语言数组的下标从几开始,"=""0""","=""1""","=""-1""",任意,A',
                      self.get("x.csv").decode())

    def test_a_dry_run_shows_what_it_would_add_and_writes_nothing(self):
        self.put("questionbank1.txt", INDEX)
        self.put("q.txt", TEXT)
        result = self.run_tool("import", "-b", "1", "--dry-run", "q.txt")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.decode(),
                         "2.栈的特点是\nA.先进先出\tB.后进先出\nC.随机存取\tD.按优先级出栈\n"
                         "答案:B    (q.txt:1)\n\n"
                         "questionbank1.txt: 会导入1道题,跳过1道(题库里已有1道)\n")
        self.assertIn("q.txt:9: 警告: 这道题与题库里的第1题相同,跳过", result.stderr)
        self.assertEqual(self.get("questionbank1.txt"), INDEX.encode())
        result = self.run_tool("import", "-o", "new.txt", "--dry-run", "q.txt")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["q.txt", "questionbank1.txt"])

    def test_what_does_not_fit_the_fifty_writes_nothing(self):
        bank = "".join(stored(f"旧题{n}", "A", "甲", "乙", "丙", "丁") for n in range(49))
        self.put("questionbank1.txt", bank)
        self.put("three.csv", "".join(f"新题{n},甲,乙,丙,丁,B\n" for n in range(3)))
        result = self.run_tool("import", "-b", "1", "three.csv")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stderr, "questionbank1.txt: 错误: 题库里已有49道题,还能放1道,"
                                        "要导入的有3道:放不下,什么也没有写入(-n可以只导入前几道)\n")
        self.assertEqual(self.get("questionbank1.txt"), bank.encode())
        result = self.run_tool("import", "-b", "1", "-n", "1", "three.csv")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.get("questionbank1.txt"),
                         (bank + stored("新题0", "B", "甲", "乙", "丙", "丁")).encode())

    def test_blanks_that_end_a_text_are_dropped_so_the_bank_exports(self):
        # Moodle's editor leaves &nbsp; at the end of a text; CSV and numbered text can end
        # a field with U+00A0 or U+3000
        self.put("q.xml", XML.replace("<p>栈的特点是</p>", "<p>栈的特点是&nbsp;</p>"))
        self.put("q.csv", CSV.replace("后进先出,", "后进先出\u00a0,").replace(",0,", ",0\u3000,"))
        for name in ("q.xml", "q.csv"):
            with self.subTest(name=name):
                self.put("questionbank1.txt", "")
                result = self.run_tool("import", "-b", "1", name)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.get("questionbank1.txt"), (STACK + INDEX).encode())
                for format in ("aiken", "gift", "xml", "text", "csv"):
                    exported = self.run_tool("export", "-b", "1", "-f", format)
                    self.assertEqual(exported.returncode, 0, exported.stderr)
                    self.assertEqual(exported.stderr, "")

    def test_a_gbk_bank_is_converted_and_added_to(self):
        self.put("questionbank1.txt", STACK.encode("gb18030"))
        self.put("q.csv", CSV)
        result = self.run_tool("import", "-b", "1", "q.csv")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("questionbank1.txt: 注意: 题库文件已转换为UTF-8编码", result.stderr)
        self.assertEqual(self.get("questionbank1.txt"), (STACK + INDEX).encode())

    @unittest.skipIf(os.geteuid() == 0, "root may write in any folder")
    def test_a_bank_that_cannot_be_written_is_left_as_it_was(self):
        os.mkdir(self.path("locked"))
        self.put("locked/bank.txt", STACK)
        self.put("q.csv", CSV)
        os.chmod(self.path("locked"), 0o555)
        try:
            result = self.run_tool("import", "-o", "locked/bank.txt", "q.csv")
        finally:
            os.chmod(self.path("locked"), 0o755)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertTrue(result.stderr.startswith("locked/bank.txt: 错误: "), result.stderr)
        self.assertEqual(self.get("locked/bank.txt"), STACK.encode())


class Export(Tool):
    def test_every_format_to_stdout_and_to_a_file_alike(self):
        self.put("questionbank1.txt", STACK + INDEX)
        for format, start in [("aiken", "栈的特点是\nA. 先进先出\n"),
                              ("gift", "$CATEGORY: 数据结构\n"),
                              ("xml", '<?xml version="1.0" encoding="UTF-8"?>\n<quiz>'),
                              ("text", "1.栈的特点是\nA.先进先出\n"),
                              ("csv", "\ufeff题目,选项A,选项B,选项C,选项D,答案\r\n")]:
            with self.subTest(format=format):
                out = self.run_tool("export", "-f", format, "-b", "1")
                self.assertEqual(out.returncode, 0, out.stderr)
                self.assertTrue(out.stdout.decode().startswith(start), out.stdout.decode())
                self.assertIn("C 语言数组的下标从几开始", out.stdout.decode())
                tofile = self.run_tool("export", "--format", format, "-o", "out",
                                       "questionbank1.txt")
                self.assertEqual(tofile.returncode, 0, tofile.stderr)
                self.assertEqual(tofile.stdout, b"")
                self.assertEqual(self.get("out"), out.stdout)

    def test_format_from_the_output_name_and_category_from_the_bank(self):
        self.put("questionbank2.txt", STACK)
        self.put("物理.txt", STACK)
        # a slash inside a category's name is doubled, as Moodle writes it apart from the one
        # between a category and its subcategory
        for bank, output, category in [(["-b", "2"], "c.gift", "$CATEGORY: c//c++\n"),
                                       (["questionbank2.txt"], "c.xml", "$course$/c//c++"),
                                       (["物理.txt"], "p.gift", "$CATEGORY: 物理\n")]:
            with self.subTest(bank=bank, output=output):
                result = self.run_tool("export", "-o", output, *bank)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(category, self.get(output).decode())

    def test_an_output_that_is_a_link_stays_one(self):
        self.put("questionbank1.txt", STACK)
        os.mkdir(self.path("shared"))
        self.put("shared/c.gift", "old")
        os.chmod(self.path("shared/c.gift"), 0o640)
        os.symlink("shared/c.gift", self.path("c.gift"))
        result = self.run_tool("export", "-b", "1", "-o", "c.gift")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(os.path.islink(self.path("c.gift")))
        self.assertIn("$CATEGORY: 数据结构\n", self.get("shared/c.gift").decode())
        self.assertEqual(0o640, os.stat(self.path("shared/c.gift")).st_mode & 0o777)
        self.assertEqual(["c.gift"], os.listdir(self.path("shared")))

    def test_a_record_the_format_cannot_hold_writes_nothing(self):
        # Aiken would read this question line as an option; Moodle would take this for the
        # address of a file of the question's own
        for format, bank in [("aiken", stored("A. 哪个对", "A", "甲", "乙", "丙", "丁")),
                             ("gift", stored("哪个对", "A", "@@PLUGINFILE@@/甲.png", "乙", "丙",
                                             "丁"))]:
            with self.subTest(format=format):
                self.put("questionbank1.txt", STACK + bank)
                self.put("out", "before")
                result = self.run_tool("export", "-f", format, "-b", "1", "-o", "out")
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("questionbank1.txt:3: 错误: ", result.stderr)  # record 2, at its line
                self.assertEqual(self.get("out"), b"before")
                self.assertEqual(sorted(os.listdir(self.dir)), ["out", "questionbank1.txt"])
                result = self.run_tool("export", "-f", format, "-b", "1")
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stdout, b"")

    def test_usage_and_file_errors_end_with_status_2(self):
        self.put("questionbank1.txt", STACK)
        for args, message in [
            ([], "exambank: 要用-b N或一个BANKFILE指明导出哪个题库"),
            (["-b", "1", "questionbank1.txt"], "exambank: 要用-b N或一个BANKFILE"),
            (["-f", "gift", "-b", "1", "-b", "2"], "exambank: 只能给一个题库(-b)"),
            (["-f", "gift", "-b", "1", "-o", "a", "-o", "b"], "exambank: 只能给一个输出文件(-o)"),
            (["-b", "1"], "exambank: 请用-f指明格式"),
            (["-b", "1", "-o", "out.txt"], "exambank: 请用-f指明格式"),
            (["-f", "doc", "-b", "1"], "exambank: 不认识的格式doc"),
            (["-f", "gift", "-b", "2"], "questionbank2.txt: 错误: 不能打开:"),
            (["-f", "gift", "-b", "1", "-o", "nofolder/out.gift"], "nofolder/out.gift: 错误: "),
        ]:
            with self.subTest(args=args):
                result = self.run_tool("export", *args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertTrue(result.stderr.startswith(message), result.stderr)
                self.assertEqual(result.stdout, b"")

    def test_a_failed_write_of_stdout_is_reported(self):
        self.put("questionbank1.txt", STACK)
        with open("/dev/full", "wb") as full:
            result = self.run_tool("export", "-f", "gift", "-b", "1", stdout=full)
        self.assertEqual(result.returncode, 2)
        self.assertIn("磁盘空间不足", result.stderr)


class ImportedInTheExam(Session):
    def test_a_question_shows_as_the_teacher_wrote_it(self):
        # two blanks stay two, a tab is one, a full-width blank is kept; GIFT's escapes are gone
        gift = ("::q::[plain]在 C  语言里，\ta \\= b\\{0\\}\u3000的意思是{\n"
                "~把 b 赋给 a\n=数组 b 的第 \\#0 个元素\n~比较\n~注释 // 不是\n}\n")
        with open(self.path("teacher.gift"), "w", encoding="utf-8") as f:
            f.write(gift)
        result = subprocess.run([EXAMBANK, "import", "-b", "1", "teacher.gift"], cwd=self.dir,
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        question = "在 C  语言里， a = b{0}\u3000的意思是".replace(" ", NBSP)
        options = [o.replace(" ", NBSP) for o in
                   ("把 b 赋给 a", "数组 b 的第 #0 个元素", "比较", "注释 // 不是")]
        self.start()
        listing = self.listing()
        self.assertTrue(listing.endswith(
            CLEAR + f"1.{question}\nA.{options[0]}\tB.{options[1]}\n"
                    f"C.{options[2]}\tD.{options[3]}\n"), listing)
        self.key("k")
        self.menu()
        self.examine(1)
        self.expect(f"1.{question}\n")
        self.expect("输入答案:")
        self.line("B")
        self.expect("答对了\n")
        self.expect("答对1题\n")
        self.key("k")
        self.menu()
        self.assertEqual(self.quit(), 0)


if __name__ == "__main__":
    unittest.main()

"""Command 2: inserting questions into a bank."""
import os
import unittest

from harness import BANKSCREEN, CLEAR, Session, record

NBSP = "\u00a0"


class Entry(Session):
    def begin(self, bank="1", filelimit=None):
        self.start(filelimit)
        self.choose("2", bank)

    def count(self, n):
        self.expect("请输入要插入的题目数(<=50)\n")
        self.line(str(n))

    def saved(self, ok=True):
        self.expect("保存成功!\n" if ok else "保存失败!\n")
        self.key("k")
        self.menu()

    def test_counts_outside_one_to_fifty_are_refused(self):
        self.begin()
        self.expect(CLEAR)
        for typed in ["0", "51", "-3", "abc", "99999999999"]:
            with self.subTest(typed=typed):
                self.count(typed)
                self.expect("输入有误,请重新输入题目数\n")
        self.count(1)
        self.expect("请输入第1道题题目,选项和答案:\n")

    def test_insert_creates_the_bank_and_appends_in_order(self):
        self.begin()
        self.count(2)
        self.typequestion(1, ["问题一", "甲", "乙", "丙", "丁"], "a")
        self.typequestion(2, ["问题二", "e", "f", "g", "h"], "D")
        shown = self.expect("保存成功!\n")
        self.assertIn("1.问题一\n甲\t乙\t丙\t丁\n答案:A\n2.问题二\ne\tf\tg\th\n答案:D\n", shown)
        self.key("k")
        self.menu()
        self.choose("2", "1")
        self.count(1)
        self.typequestion(1, ["问题三", "i", "j", "k", "l"], "c")
        self.saved()
        self.assertEqual(("".join([record("问题一", "A", "甲", "乙", "丙", "丁"),
                                   record("问题二", "D", "e", "f", "g", "h"),
                                   record("问题三", "C", "i", "j", "k", "l")])).encode(),
                         self.bankbytes(1))
        # the exam can use the new bank
        self.examine(4)
        self.expect("输入的题目数大于题库的题目数,请重新输入\n")
        self.line("0")
        self.expect("答对0题\n")

    def test_refused_fields_are_asked_again(self):
        cases = [
            ("请输入题目\n", "", "输入不能为空,请重新输入"),
            ("请输入题目\n", "   \t ", "输入不能为空,请重新输入"),
            ("请输入题目\n", "长" * 67, "输入不能超过199个字节,请重新输入"),
            ("请输入题目\n", "x" * 5000, "输入不能超过199个字节,请重新输入"),
            ("请输入题目\n", "a\x1bb", "输入不能包含控制字符,请重新输入"),
            ("请输入题目\n", "a\u009bb", "输入不能包含控制字符,请重新输入"),  # a C1 escape
            ("请输入题目\n", "\u202eab", "输入不能包含控制字符,请重新输入"),  # reorders the line
            ("请输入题目\n", "a\u2028b", "输入不能包含控制字符,请重新输入"),
            ("请输入选项A:", "\u200b\u3164\ufeff", "输入不能为空,请重新输入"),  # shows nothing
            ("请输入题目\n", "队列".encode("gbk"), "输入不是UTF-8编码的文字,请重新输入"),
            ("请输入选项A:", b"ok\xe9\x98", "输入不是UTF-8编码的文字,请重新输入"),  # a cut character
            ("请输入选项A:", "o" * 100, "输入不能超过99个字节,请重新输入"),
            ("请输入选项A:", "o " * 50, "输入不能超过99个字节,请重新输入"),
        ]
        for prompt, typed, message in cases:
            with self.subTest(prompt=prompt, typed=typed[:12]):
                self.begin()
                self.count(1)
                if prompt != "请输入题目\n":
                    self.expect("请输入题目\n")
                    self.line("q")
                self.expect(prompt)
                if isinstance(typed, bytes):
                    os.write(self.child.child_fd, typed + b"\n")
                else:
                    self.line(typed)
                self.expect(f"{message}\n{prompt}")
                self.child.kill(9)
                self.assertFalse(os.path.exists(self.path("questionbank1.txt")) and
                                 self.bankbytes(1))

    def test_answer_must_be_a_to_d(self):
        self.begin()
        self.count(1)
        self.typequestion(1, "qabcd")
        for typed in ["", " A", "E", "中", "1"]:
            with self.subTest(typed=typed):
                self.line(typed)
                self.expect("答案只能是A、B、C、D中的一个,请重新输入\n")
                self.expect("\n请输入答案:\n")
        self.line("bx")
        self.saved()
        self.assertEqual(record("q", "B", "a", "b", "c", "d").encode(), self.bankbytes(1))

    def test_blanks_and_long_fields_round_trip_through_the_exam(self):
        question = "下列 关于\t栈的说法, 哪个正确?"
        longest = "选" * 66  # 198 bytes: fits the question's 199
        self.begin()
        self.count(2)
        self.typequestion(1, ["  " + question + "  ", "先进 先出", "后进 先出", "随机  存取", "都不对"], "b")
        self.typequestion(2, [longest, "o" * 99, "b", "c", "d"], "d")
        self.saved()
        text = self.bankbytes(1).decode()
        self.assertEqual(4, text.count("\n"))
        self.assertIn(question.replace(" ", NBSP).replace("\t", NBSP) + "\tB\n", text)
        self.assertIn(f"先进{NBSP}先出\t后进{NBSP}先出\t随机{NBSP}{NBSP}存取\t都不对\n", text)
        listing = self.listing()
        self.assertIn(f"1.{question.replace(' ', NBSP).replace(chr(9), NBSP)}\n"
                      f"A.先进{NBSP}先出\tB.后进{NBSP}先出\n", listing)
        self.assertIn(f"2.{longest}\nA.{'o' * 99}\tB.b\nC.c\tD.d\n", listing)

    def test_a_bank_that_cannot_be_used_is_reported_before_typing(self):
        os.mkdir(self.path("questionbank1.txt"))
        self.begin()
        before = self.expect("保存失败!\n")
        self.assertIn("题库文件不是普通文件,不能使用\n", before)
        self.assertNotIn("请输入要插入的题目数", before)
        self.key("k")
        self.menu()

    def test_a_bank_without_a_last_newline_gets_no_field_glued_on(self):
        old = record("旧题", "A", "a", "b", "c", "d").rstrip("\n")
        self.writebank(1, old)
        self.begin()
        self.count(1)
        self.typequestion(1, ["新题", "e", "f", "g", "h"], "B")
        self.saved()
        self.assertEqual((old + "\n" + record("新题", "B", "e", "f", "g", "h")).encode(), self.bankbytes(1))

    def test_a_failed_write_leaves_the_bank_as_it_was(self):
        old = "".join(record(f"题{n}", "A", "a", "b", "c", "d") for n in range(10))
        self.writebank(1, old)
        self.begin(filelimit=len(old.encode()) + 150)
        self.count(2)
        self.typequestion(1, ["q" * 100, "a", "b", "c", "d"], "A")
        self.typequestion(2, ["r" * 100, "a", "b", "c", "d"], "A")
        self.saved(ok=False)
        self.assertEqual(old.encode(), self.bankbytes(1))

    def test_the_bank_never_grows_past_fifty(self):
        full = "".join(record(f"题{n}", "A", "a", "b", "c", "d") for n in range(48))
        self.writebank(1, full)
        self.begin()
        self.count(3)
        self.expect("题库中只能再插入2道题,请重新输入题目数\n")
        # a line without a number leaves the 3 in place, and it is refused again
        self.count("x")
        self.expect("题库中只能再插入2道题,请重新输入题目数\n")
        self.count(2)
        self.typequestion(1, ["q49", "a", "b", "c", "d"], "A")
        self.typequestion(2, ["q50", "a", "b", "c", "d"], "A")
        self.saved()
        self.choose("2", "1")
        before = self.expect("保存失败!\n")
        self.assertIn("题库已满,不能再插入试题\n", before)
        self.key("k")
        self.menu()
        self.assertEqual(100, self.bankbytes(1).count(b"\n"))


if __name__ == "__main__":
    unittest.main()

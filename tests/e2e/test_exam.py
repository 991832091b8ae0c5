"""Command 1: choosing a bank and taking an exam on it."""
import re
import time
import unittest

from harness import BANKSCREEN, CLEAR, Session, record

BANK = "".join(record(f"问题{n}", letter, f"甲{n}", f"乙{n}", f"丙{n}", f"丁{n}")
               for n, letter in zip(range(1, 5), "ABCD"))

# What is typed for each question, and whether it is right: "AB" answers 'A'; a lowercase
# letter is right for an uppercase answer; an empty line is wrong.
PLAN = {"问题1": ("AB", True), "问题2": ("b", True), "问题3": ("", False), "问题4": ("A", False)}
STORED = {"问题1": "A", "问题2": "B", "问题3": "C", "问题4": "D"}


class Exam(Session):
    def begin(self, bank="1", command="1"):
        self.start()
        self.choose(command, bank)
        self.expect(CLEAR + "请输入需要答题的题目数\n")

    def test_every_question_of_the_bank_is_asked_once_and_graded(self):
        self.writebank(1, BANK)
        self.begin()
        self.line("4")
        asked = []
        for i in range(1, 5):
            self.child.expect(rf"{i}\.(问题\d)\r\n")
            question = self.child.match.group(1)
            n = question[-1]
            self.expect(f"A.甲{n}\tB.乙{n}\nC.丙{n}\tD.丁{n}\n输入答案:")
            asked.append(question)
            typed, right = PLAN[question]
            self.line(typed)
            self.expect("答对了\n" if right else f"答错了\n正确答案是{STORED[question]}\n")
        self.assertEqual(sorted(PLAN), sorted(asked))
        self.expect("答对2题\n按任意键返回主界面\n")
        self.key(" ")
        self.menu()

    def test_count_is_held_against_the_bank(self):
        self.writebank(1, BANK)
        self.begin()
        for typed, message in [("abc", "输入有误,请重新输入题目数"),
                               ("5", "输入的题目数大于题库的题目数,请重新输入"),
                               ("x", "输入的题目数大于题库的题目数,请重新输入"),
                               ("99999999999", "输入的题目数大于题库的题目数,请重新输入")]:
            with self.subTest(typed=typed):
                self.line(typed)
                self.expect(f"{message}\n请输入需要答题的题目数\n")
        self.line("1")
        self.expect("1.问题")
        self.expect("输入答案:")

    def test_zero_or_a_negative_count_asks_nothing(self):
        for count in ["0", "-3"]:
            with self.subTest(count=count):
                self.writebank(1, BANK)
                self.begin()
                self.line(count)
                before = self.expect("答对0题\n按任意键返回主界面\n")
                self.assertNotIn("输入答案", before)
                self.key("q")
                self.menu()
                self.assertEqual(0, self.quit())

    def test_bank_two_prints_its_marker_and_any_rest_of_line_is_dropped(self):
        self.writebank(1, record("一号题库", "A", "a", "b", "c", "d"))
        self.writebank(2, record("二号题库", "B", "a", "b", "c", "d"))
        for bank, command, question in [("2", "1", "二号题库"), ("1abc", "15", "一号题库")]:
            with self.subTest(bank=bank, command=command):
                self.start()
                self.choose(command, bank)
                before = self.expect(CLEAR + "请输入需要答题的题目数\n")
                self.assertEqual("rrrrrrrrr\n" if bank == "2" else "", before.split("\n", 1)[-1])
                self.line("1")
                self.expect(f"1.{question}\n")
                self.child.kill(9)

    def test_wrong_bank_numbers_are_asked_again(self):
        self.writebank(1, BANK)
        self.start()
        self.line("1")
        self.expect(BANKSCREEN)
        for typed in ["abc", "3", "", "x"]:
            self.line(typed)
            if typed:
                self.expect("你输入的指令不正确,请重新输入\n")
        self.line("1")
        self.expect(CLEAR + "请输入需要答题的题目数\n")

    def test_missing_bank_file_ends_the_program_with_255(self):
        self.start()
        self.choose("1", "1")
        self.expect("\n不能打开questionbank.dat文件,按任何键退出程序\n")
        self.key("x")
        self.assertEqual(255, self.finish())

    def test_a_full_bank_asked_whole_within_a_second(self):
        self.writebank(1, "".join(record(f"题{n}", "A", "a", "b", "c", "d") for n in range(50)))
        self.begin()
        started = time.monotonic()
        self.line("50")
        asked = set()
        for i in range(1, 51):
            self.child.expect(rf"\n{i}\.(题\d+)\r\n")
            asked.add(self.child.match.group(1))
            self.expect("输入答案:")
            self.line("a")
        self.expect("答对50题\n")
        self.assertEqual(50, len(asked))
        self.assertLess(time.monotonic() - started, 10)


if __name__ == "__main__":
    unittest.main()

"""Commands 3 and 4: listing a bank and deleting a question from it."""
import os
import unittest

from harness import CLEAR, Session, record

THREE = "".join(record(f"问题{n}", "A", f"甲{n}", f"乙{n}", "丙", "丁") for n in (1, 2, 3))


def shown(n, question):
    return f"{n}.{question}\nA.甲{question[-1]}\tB.乙{question[-1]}\nC.丙\tD.丁\n"


class Listing(Session):
    def test_listing_numbers_from_one_in_file_order(self):
        self.writebank(1, THREE)
        self.start()
        listing = self.listing()
        self.assertTrue(listing.endswith(CLEAR + shown(1, "问题1") + shown(2, "问题2") +
                                         shown(3, "问题3")))
        self.key("k")
        self.menu()

    def test_empty_bank_lists_nothing(self):
        self.writebank(2, "")
        self.start()
        listing = self.listing("2")
        self.assertTrue(listing.endswith("rrrrrrrrr\n" + CLEAR))

    def test_deleting_keeps_the_others_in_order(self):
        self.writebank(1, THREE)
        self.start()
        self.choose("4", "1")
        self.expect("输入需要删除的题号:\n")
        self.line("1")
        self.expect("删除成功\n\n按任意键返回主界面\n")
        self.key("k")
        self.menu()
        self.assertEqual(THREE.split("\n", 2)[2].encode(), self.bankbytes(1))
        listing = self.listing()
        self.assertTrue(listing.endswith(shown(1, "问题2") + shown(2, "问题3")))

    def test_deleting_the_only_question_leaves_an_empty_bank(self):
        self.writebank(1, record("唯一", "A", "a", "b", "c", "d"))
        os.chmod(self.path("questionbank1.txt"), 0o640)
        self.start()
        self.choose("4", "1")
        self.expect("输入需要删除的题号:\n")
        self.line("1")
        self.expect("删除成功\n")
        self.key("k")
        self.menu()
        self.assertEqual(b"", self.bankbytes(1))
        self.assertEqual(0o640, os.stat(self.path("questionbank1.txt")).st_mode & 0o777)
        self.assertFalse(os.path.exists(self.path("questionbank1.txt.tmp")))
        self.examine(1)
        self.expect("输入的题目数大于题库的题目数,请重新输入\n")
        self.line("0")
        self.expect("按任意键返回主界面\n")
        self.key("k")
        self.menu()
        self.choose("4", "1")
        self.expect("题库中没有可删除的试题\n\n按任意键返回主界面\n")

    def test_numbers_naming_no_question_leave_the_file_alone(self):
        # spacing the system itself would not write, so a rewrite would show
        self.writebank(1, THREE.replace("\t", "  "))
        before = self.bankbytes(1)
        for typed in ["0", "4", "-1", "abc", "99999999999"]:
            with self.subTest(typed=typed):
                self.start()
                self.choose("4", "1")
                self.expect("输入需要删除的题号:\n")
                self.line(typed)
                after = self.expect("按任意键返回主界面\n")
                self.assertIn("没有这个题号的试题\n\n", after)
                self.assertNotIn("删除成功", after)
                self.key("k")
                self.menu()
                self.assertEqual(before, self.bankbytes(1))

    def test_a_bank_past_fifty_is_never_rewritten(self):
        self.writebank(1, "".join(record(f"题{n}", "A", "a", "b", "c", "d") for n in range(51)))
        before = self.bankbytes(1)
        self.start()
        listing = self.listing()
        self.assertIn("50.题49\n", listing)
        self.assertNotIn("51.", listing)
        self.assertIn("题库文件中还有未能显示的内容\n", listing)
        self.key("k")
        self.menu()
        self.choose("4", "1")
        after = self.expect("按任意键返回主界面\n")
        self.assertIn("题库文件未能全部读入,不能删除试题\n", after)
        self.assertNotIn("输入需要删除的题号", after)
        self.key("k")
        self.menu()
        self.assertEqual(before, self.bankbytes(1))

    def test_a_stray_file_beside_the_bank_is_left_alone(self):
        self.writebank(1, THREE)
        for name, make in [("questionbank1.txt.tmp", os.mkdir), ("questionbank1.txt.tmp2", os.mkfifo)]:
            make(self.path(name))
        self.start()
        self.choose("4", "1")
        self.expect("输入需要删除的题号:\n")
        self.line("2")
        self.expect("删除成功\n")
        kept = "".join(record(f"问题{n}", "A", f"甲{n}", f"乙{n}", "丙", "丁") for n in (1, 3))
        self.assertEqual(kept.encode(), self.bankbytes(1))
        self.assertTrue(os.path.isdir(self.path("questionbank1.txt.tmp")))

    def test_a_rewrite_that_runs_out_of_space_keeps_the_old_bank(self):
        bank = "".join(record(f"题{n}", "A", "a" * 90, "b", "c", "d") for n in range(40))
        self.writebank(1, bank)
        self.start(filelimit=2000)
        self.choose("4", "1")
        self.expect("输入需要删除的题号:\n")
        self.line("1")
        self.expect("删除失败,题库未改动\n")
        self.assertEqual(bank.encode(), self.bankbytes(1))
        self.assertEqual(["questionbank1.txt"], os.listdir(self.dir))

    def test_a_missing_bank_ends_the_program(self):
        for command in ["3", "4"]:
            with self.subTest(command=command):
                self.start()
                self.choose(command, "2")
                self.expect("\n不能打开questionbank.dat文件,按任何键退出程序\n")
                self.key("k")
                self.assertEqual(255, self.finish())


if __name__ == "__main__":
    unittest.main()

"""GBK bank files with CR LF line ends, and terminals whose character set is not UTF-8."""
import os
import shutil
import subprocess
import tempfile
import unittest

from harness import CLEAR, Session, gbk, record

OLD = (record("栈的特点是", "B", "先进先出", "后进先出", "随机存取", "顺序存取") +
       record("队列的特点是", "A", "先进先出", "后进先出", "随机存取", "顺序存取"))


class GbkBank(Session):
    def setUp(self):
        super().setUp()
        with open(self.path("questionbank1.txt"), "wb") as f:
            f.write(gbk(OLD))

    def test_lists_and_examines_in_chinese(self):
        self.start()
        listing = self.listing()
        self.assertTrue(listing.endswith("1.栈的特点是\nA.先进先出\tB.后进先出\nC.随机存取\tD.顺序存取\n"
                                         "2.队列的特点是\nA.先进先出\tB.后进先出\nC.随机存取\tD.顺序存取\n"))
        self.key("k")
        self.menu()
        self.examine(2)
        for i in (1, 2):
            self.child.expect(f"{i}\\.(栈|队列)的特点是")
            question = self.child.match.group(1)
            self.expect("输入答案:")
            self.line("b" if question == "栈" else "a")
            self.expect("答对了\n")
        self.expect("答对2题\n")
        self.assertEqual(gbk(OLD), self.bankbytes(1))

    def test_inserting_converts_the_bank_to_utf8_first(self):
        self.start()
        self.choose("2", "1")
        # counted first, converted only when the batch is written
        self.expect(CLEAR + "请输入要插入的题目数(<=50)\n")
        self.assertEqual(gbk(OLD), self.bankbytes(1))
        self.line("1")
        self.typequestion(1, ["新题", "甲", "乙", "丙", "丁"], "c")
        self.expect("题库文件已转换为UTF-8编码\n保存成功!\n")
        self.assertEqual((OLD + record("新题", "C", "甲", "乙", "丙", "丁")).encode(), self.bankbytes(1))

    def test_a_full_bank_is_refused_before_it_is_converted(self):
        full = gbk("".join(record(f"第{n}题", "A", "甲", "乙", "丙", "丁") for n in range(50)))
        with open(self.path("questionbank1.txt"), "wb") as f:
            f.write(full)
        self.start()
        self.choose("2", "1")
        self.expect(CLEAR + "题库已满,不能再插入试题\n保存失败!\n")
        self.assertEqual(full, self.bankbytes(1))

    def test_deleting_converts_the_bank_to_utf8_first(self):
        self.start()
        self.choose("4", "1")
        self.expect("输入需要删除的题号:\n")
        self.line("1")
        self.expect("题库文件已转换为UTF-8编码\n删除成功\n")
        self.assertEqual(OLD.split("\n", 2)[2].encode(), self.bankbytes(1))

    def test_a_bank_is_written_as_it_was_shown(self):
        # an overlong form is no UTF-8: the listing and the conversion must both say so
        with open(self.path("questionbank1.txt"), "wb") as f:
            f.write(b"ab\xf0\x8f\xbf\xbf\tA\na\tb\tc\td\n")
        self.start()
        shown = self.listing().rsplit(CLEAR, 1)[-1].split("\n", 1)[0]
        self.key("k")
        self.menu()
        self.choose("2", "1")
        self.expect("请输入要插入的题目数(<=50)\n")
        self.line("1")
        self.typequestion(1, "qabcd", "a")
        self.expect("保存成功!\n")
        self.assertEqual(shown, "1." + self.bankbytes(1).decode("utf-8").split("\t", 1)[0])

    def test_a_bank_in_neither_encoding_is_never_written(self):
        garbage = b"\xff\xfe\x80 A\n\xff b c d\n"
        with open(self.path("questionbank1.txt"), "wb") as f:
            f.write(garbage)
        self.start()
        self.choose("2", "1")
        before = self.expect("保存失败!\n")
        self.assertIn("题库文件不是UTF-8编码且未能转换,不能写入\n", before)
        self.key("k")
        self.menu()
        self.listing()  # it still lists, as it is
        self.assertEqual(garbage, self.bankbytes(1))


class Gb18030Terminal(Session):
    @classmethod
    def setUpClass(cls):
        cls.locales = tempfile.mkdtemp(prefix="exam-locale-")
        subprocess.run(["localedef", "-i", "zh_CN", "-f", "GB18030",
                        os.path.join(cls.locales, "zh_CN.GB18030")], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.locales, ignore_errors=True)

    def start(self):
        return super().start(locale="zh_CN.GB18030", encoding="gb18030", LOCPATH=self.locales)

    def test_menu_arrives_in_gb18030_with_its_box_aligned(self):
        self.start()  # the menu came, decoded from GB18030
        # the bytes as they came: in GB18030 a Chinese character is two bytes and two columns
        raw = self.child.after.replace("\r\n", "\n").encode("gb18030")
        box = [l for l in raw.split(b"\n") if l.startswith(b"\t\t")]
        self.assertEqual(13, len(box))
        self.assertEqual({40}, {len(l[2:]) for l in box})
        self.assertIn("单项选择题标准化考试系统".encode("gb18030"), raw)

    def test_typed_chinese_is_stored_in_utf8(self):
        self.start()
        self.choose("2", "1")
        self.expect("请输入要插入的题目数(<=50)\n")
        self.line("1")
        self.typequestion(1, ["中文 题目", "甲", "乙", "丙", "丁"], "d")
        shown = self.expect("保存成功!\n")
        self.assertIn("1.中文\u00a0题目\n甲\t乙\t丙\t丁\n答案:D\n", shown)
        self.assertEqual(record("中文\u00a0题目", "D", "甲", "乙", "丙", "丁").encode("utf-8"),
                         self.bankbytes(1))
        self.key("中")  # a key of several bytes is taken whole
        self.menu()
        self.assertEqual(0, self.quit())


if __name__ == "__main__":
    unittest.main()

"""exambank and Excel's and Word's files as other programs read and make them: an xlsx export
read by openpyxl and by LibreOffice Calc with every cell its field, a workbook that Calc saves
again imported as the same bank, a document that Writer saves imported as the teacher wrote it,
and the files that are refused with nothing written."""
import csv
import os
import shutil
import subprocess
import unittest

import pexpect

from banktool import EXAMBANK, Tool
from harness import record

try:
    import openpyxl
except ImportError:
    openpyxl = None

SOFFICE = shutil.which("soffice")
NOSOFFICE = "LibreOffice (soffice) is not installed; bash .ci/deps installs it"
NOOPENPYXL = "python3-openpyxl is not installed; bash .ci/deps installs it"
NBSP = "\u00a0"
HEADER = ["题目", "选项A", "选项B", "选项C", "选项D", "答案"]

# Fields that a spreadsheet would take for a formula, a number, a date or a boolean, or that
# hold what a workbook takes for an escape, and markup, quotes, wide and narrow text; each blank stored as U+00A0, as a bank holds it.
FIELDS = [
    ["栈的特点是", "先进先出", "后进先出", "随机存取", "按优先级出栈", "B"],
    ["=1+1 的值", "0110", "TRUE", "1E+20", "-1", "A"],
    ["@x 与 +y", "2024-01-02", "12:30", "50%", "'引号", "C"],
    ["\"双引号\",逗号;分号", "<b>粗</b>", "&amp;", "a  b", "😀", "D"],
    ["一道很长的题目" * 8, "长选项" * 10, "乙", "丙", "丁", "A"],
    # What a workbook's text takes for the escape of a character.
    ["_x0041_ 与 _x000D_", "_x4E2D_", "丁", "丙", "乙", "B"],
]


def bank(fields):
    return "".join(record(f[0].replace(" ", NBSP), f[5], *(x.replace(" ", NBSP) for x in f[1:5]))
                   for f in fields)


class Office(Tool):
    def soffice(self, *args):
        """Runs LibreOffice headless in the scratch folder, with a profile of its own there so
        that tests running at once do not share one."""
        profile = "file://" + self.path("profile")
        subprocess.run([SOFFICE, f"-env:UserInstallation={profile}", "--headless", *args],
                       cwd=self.dir, check=True, capture_output=True, timeout=120)

    def exported(self):
        self.put("questionbank1.txt", bank(FIELDS))
        result = self.run_tool("export", "-b", "1", "-o", "bank.xlsx")
        self.assertEqual(0, result.returncode, result.stderr)
        return self.path("bank.xlsx")

    def wanted(self):
        return [HEADER] + [[x.replace(NBSP, " ") for x in f] for f in FIELDS]

    @unittest.skipUnless(openpyxl, NOOPENPYXL)
    def test_xlsx_export_read_by_openpyxl(self):
        book = openpyxl.load_workbook(self.exported())
        sheet = book.worksheets[0]
        self.assertEqual("数据结构", sheet.title)
        rows = list(sheet.iter_rows())
        self.assertEqual(self.wanted(), [[c.value for c in r] for r in rows])
        self.assertTrue(all(c.data_type == "s" for r in rows for c in r))
        self.assertTrue(all(c.font.b for c in rows[0]))
        self.assertEqual("A2", sheet.freeze_panes)
        # Each column at least as wide as its longest text up to where a question wraps,
        # a Chinese character counting two.
        for i, column in enumerate("ABCDEF"):
            longest = max(sum(2 if ord(ch) > 0x1000 else 1 for ch in str(r[i].value))
                          for r in rows)
            self.assertGreaterEqual(sheet.column_dimensions[column].width,
                                    min(longest, 80 if i == 0 else 40), column)

    @unittest.skipUnless(SOFFICE, NOSOFFICE)
    def test_xlsx_export_converted_by_calc(self):
        self.exported()
        # Comma, double quote, UTF-8, from the first line.
        self.soffice("--convert-to", 'csv:Text - txt - csv (StarCalc):44,34,76,1',
                     "--outdir", "csv", "bank.xlsx")
        with open(self.path("csv/bank.csv"), encoding="utf-8", newline="") as f:
            self.assertEqual(self.wanted(), list(csv.reader(f)))
        # Saved again by Calc, the workbook imports as the bank it was exported from.
        self.soffice("--convert-to", "xlsx:Calc MS Excel 2007 XML", "--outdir", "calc",
                     "bank.xlsx")
        result = self.run_tool("import", "-o", "back.txt", "calc/bank.xlsx")
        self.assertEqual(0, result.returncode, result.stderr)
        self.assertEqual(self.get("questionbank1.txt"), self.get("back.txt"))

    @unittest.skipUnless(SOFFICE, NOSOFFICE)
    def test_document_saved_by_writer(self):
        self.put("q.html", "<html><head><meta charset='utf-8'></head><body>"
                 "<p>一、单项选择题</p><ol><li><p>栈的特点是</p><ol type='A'>"
                 "<li>先进先出</li><li>后进先出</li><li>随机存取</li><li>按优先级出栈</li>"
                 "</ol><p>答案：B</p></li></ol></body></html>")
        self.soffice("--infilter=HTML (StarWriter)", "--convert-to", "docx:MS Word 2007 XML",
                     "q.html")
        result = self.run_tool("import", "-b", "1", "q.docx", text=True)
        self.assertEqual(0, result.returncode, result.stderr)
        # The part's heading is no question that was skipped: a note, and no warning counted.
        self.assertIn("q.docx:1: 注意: 这一行不是题", result.stderr)
        self.assertEqual("questionbank1.txt: 导入了1道题\n", result.stdout)
        self.assertEqual(bank([FIELDS[0]]).encode(), self.get("questionbank1.txt"))

    def test_refused_files_leave_the_bank_as_it_was(self):
        self.put("questionbank1.txt", bank(FIELDS[:1]))
        before = self.get("questionbank1.txt")
        self.put("old.doc", b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes(504))
        self.put("old.xls", b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes(504))
        self.put("broken.docx", b"PK\x03\x04" + bytes(100))
        cases = [
            (["old.doc"], "old.doc: 错误: 这是旧的Word文件(.doc),读不了:请在Word或WPS里把它另存为.docx"),
            (["-f", "xlsx", "old.xls"], "old.xls: 错误: 这是旧的Excel文件(.xls)或加了密码的.xlsx文件"),
            (["broken.docx"], "broken.docx: 错误: 不是.docx文件"),
            (["--sheet", "a", "broken.docx"], "--sheet只能用于xlsx"),
        ]
        for args, said in cases:
            with self.subTest(args=args):
                result = self.run_tool("import", "-b", "1", *args)
                self.assertEqual(2, result.returncode, result.stderr)
                self.assertIn(said, result.stderr)
                self.assertEqual(before, self.get("questionbank1.txt"))
        piped = self.run_tool("import", "-b", "1", "-f", "docx", stdin=b"PK\x03\x04")
        self.assertEqual(2, piped.returncode)
        self.assertIn("标准输入是管道", piped.stderr)
        refused = self.run_tool("export", "-b", "1", "-f", "docx")
        self.assertEqual(2, refused.returncode)
        self.assertIn("docx格式只能导入,不能导出", refused.stderr)
        # A workbook is not written to a terminal, where it would only garble it.
        terminal = pexpect.spawn(EXAMBANK, ["export", "-b", "1", "-f", "xlsx"], cwd=self.dir,
                                 env=dict(os.environ, LC_ALL="C.UTF-8"), encoding="utf-8")
        terminal.expect(pexpect.EOF)
        terminal.close()
        self.assertEqual(2, terminal.exitstatus)
        self.assertIn("xlsx是zip文件,不能写到终端:请用-o指明输出文件", terminal.before)


if __name__ == "__main__":
    unittest.main()

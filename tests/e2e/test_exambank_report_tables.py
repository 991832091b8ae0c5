"""exambank report's tables that teachers keep: 答题明细 (--table=matrix, 1 right, 0 wrong, empty
not drawn) and the keys typed (--table=choices), one row per counted attempt with its 名次, a
column per question of the bank as it is now; checked cell by cell against the log written. And
the workbook of -f xlsx read back with openpyxl: its sheets, numbers as numbers, texts as texts."""
import os
import unittest

import attemptlog
import banktool

try:
    import openpyxl
except ImportError:
    openpyxl = None

RECORDS = attemptlog.bank(6)
GONE = ("删掉的题", "A", "甲", "乙", "丙", "丁")  # in the log, no longer in the bank
STUDENTS = "学号,姓名,班级,用户名\n08802301,王芳,一班,u1\n08802302,李雷,二班,u2\n"


class Tables(banktool.Tool):
    def setUp(self):
        super().setUp()
        self.put("questionbank1.txt", attemptlog.banktext(RECORDS))
        r = RECORDS
        w = attemptlog.Writer()
        # Drawn in another order, a lowercase key that is right; three questions not drawn.
        w.attempt("u1", 1, r, [(r[3], "d"), (r[0], "B"), (r[5], "B")])
        # Every question: one typed "=", which a spreadsheet must not take for a formula, and
        # the last one answered right but 400 seconds after the begin.
        w.attempt("u2", 1, r, [(r[0], "A"), (r[1], "B"), (r[2], "="), (r[3], "D"), (r[4], "A"),
                               (r[5], "B")], after=[0, 10, 20, 30, 40, 400])
        # A question since deleted: in the score, in no column.
        w.attempt("u3", 1, r, [(GONE, "A"), (r[1], "C")])
        w.attempt("u1", 1, r, [(r[0], "A")], finished=False)  # after the first: not counted
        self.put("examresults.txt", w.text())

    def table(self, table, *args):
        result = self.run_tool("report", "-f", "csv", f"--table={table}", *args, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout, banktool.csvrows(result.stdout)

    def test_the_matrix_and_the_keys_cell_by_cell(self):
        questions = [f"第{n}题" for n in range(1, 7)]
        for args, rows in [
            ((), [("u2", "83.3", "1", "110111", "AB=DAB"), ("u1", "66.7", "2", "0  1 1", "B  d B"),
                  ("u3", "50.0", "3", " 0    ", " C    ")]),
            # The late answer is wrong, and u2's 名次 then shared with u1's.
            (("--time-limit=5",), [("u1", "66.7", "1", "0  1 1", "B  d B"),
                                   ("u2", "66.7", "1", "110110", "AB=DAB"),
                                   ("u3", "50.0", "3", " 0    ", " C    ")]),
        ]:
            with self.subTest(args=args):
                text, marks = self.table("matrix", *args)
                self.assertEqual(list(marks[0]), ["学号", "姓名", "班级", "用户名", "题库", "得分",
                                                  "名次"] + questions)
                _, keys = self.table("choices", *args)
                got = [(m["用户名"], m["得分"], m["名次"],
                        "".join(m[q] or " " for q in questions),
                        "".join(k[q] or " " for q in questions)) for m, k in zip(marks, keys)]
                self.assertEqual(got, rows)
        text, _ = self.table("choices")
        self.assertIn(',"=""=""",', text)  # the key "=" as the text it is

    def test_a_roster_names_the_rows_and_keeps_the_leading_zero(self):
        self.put("students.csv", STUDENTS)
        text, rows = self.table("matrix")
        self.assertEqual([(r["学号"], r["姓名"], r["班级"], r["用户名"]) for r in rows],
                         [("08802302", "李雷", "二班", "u2"), ("08802301", "王芳", "一班", "u1"),
                          ("", "", "", "u3")])
        self.assertIn('"=""08802302"""', text)

    def test_only_csv_has_the_tables(self):
        result = self.run_tool("report", "--table=matrix", text=True)
        self.assertEqual(result.returncode, 2)
        self.assertIn("--table只用于-f csv", result.stderr)

    @unittest.skipUnless(openpyxl, "python3-openpyxl is not installed; bash .ci/deps installs it")
    def test_the_workbook_read_back_by_openpyxl(self):
        self.put("students.csv", STUDENTS)
        result = self.run_tool("report", "-f", "xlsx", "-o", "报告.xlsx", text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        book = openpyxl.load_workbook(self.path("报告.xlsx"))
        self.assertEqual(book.sheetnames, ["班级", "试题", "学生", "答题明细", "答题"])
        sheets = {}
        for sheet in book:
            with self.subTest(sheet=sheet.title):
                self.assertEqual(sheet.freeze_panes, "A2")
                self.assertTrue(sheet["A1"].font.b)
                rows = list(sheet.iter_rows(values_only=True))
                sheets[sheet.title] = [dict(zip(rows[0], row)) for row in rows[1:]]
        # The workbook's tables are the CSV's, each cell of the type it is.
        for title, table in [("试题", "questions"), ("学生", "students"), ("答题明细", "matrix"),
                             ("答题", "attempts")]:
            with self.subTest(table=table):
                _, rows = self.table(table)
                self.assertEqual(len(sheets[title]), len(rows))
                for got, want in zip(sheets[title], rows):
                    for name, cell in want.items():
                        value = got[name]
                        if isinstance(value, str) or value is None:
                            self.assertEqual(value or "", cell, name)
                        else:
                            self.assertEqual(value, float(cell), name)
        whole = sheets["班级"][0]
        self.assertEqual((whole["题库"], whole["班级"], whole["计入统计"]), (1, "全部", 3))
        self.assertAlmostEqual(whole["平均分"], round((500 / 6 + 200 / 3 + 50) / 3, 2))
        self.assertEqual([r["班级"] for r in sheets["班级"][1:]],
                         ["一班", "二班", "其他(不在花名册中或没有班级)"])
        marks = sheets["答题明细"]
        self.assertEqual([r["学号"] for r in marks], ["08802302", "08802301", None])
        self.assertEqual([marks[1][f"第{n}题"] for n in range(1, 7)], [0, None, None, 1, None, 1])
        self.assertIsInstance(sheets["试题"][0]["题目标识"], str)
        self.assertIsInstance(sheets["答题"][0]["得分"], float)
        # A column of Chinese is sized for it: two to a character.
        widths = book["试题"].column_dimensions
        self.assertGreaterEqual(widths["D"].width, 2 * len(RECORDS[0][0]))

    def test_a_workbook_is_not_written_to_a_terminal(self):
        master, slave = os.openpty()
        try:
            result = self.run_tool("report", "-f", "xlsx", stdout=slave)
        finally:
            os.close(slave)
            os.close(master)
        self.assertEqual(result.returncode, 2)
        self.assertIn("xlsx是zip文件,不能写到终端:请用-o指明输出文件", result.stderr)


if __name__ == "__main__":
    unittest.main()

"""exambank report's tables that teachers keep: 答题明细 (--table=matrix, 1 right, 0 wrong, empty
not drawn) and the keys typed (--table=choices), one row per counted attempt with its 名次, a
column per question of the bank as it is now; checked cell by cell against the log written."""
import unittest

import attemptlog
import banktool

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


if __name__ == "__main__":
    unittest.main()

"""exambank report with a class list (花名册): students named by 学号 and 姓名, 名次 within the
class and in all with ties shared, 缺考, 班级对比 against Python's statistics; the roster in GBK
CSV and in an xlsx beside the log; and the rows that are errors, named by their line."""
import os
import re
import statistics
import unittest

import attemptlog
import banktool

try:
    import openpyxl
except ImportError:
    openpyxl = None

RECORDS = attemptlog.bank(10)

# login: right answers out of 10 in the first attempt (b4's left unfinished after 3, and
# counted as a paper handed in); the 名次 it is to get in all and in its class. Ties share a
# 名次 and the next one skips.
SCORES = {"a1": 8, "a2": 6, "a3": 6, "a4": 5, "b1": 9, "b2": 6, "b3": 3, "zz": 5, "b4": 3}
RANKS = {"a1": (2, 1), "a2": (3, 2), "a3": (3, 2), "a4": (6, 4), "b1": (1, 1), "b2": (3, 2),
         "b3": (8, 3), "b4": (8, 3), "zz": (6, None)}
# 学号, 姓名, 班级, 用户名; a5 never sat: 缺考, and b4 too when unfinished attempts are left out.
ROSTER = [("08802301", "王芳", "高一(1)班", "a1"), ("08802302", "李雷", "高一(1)班", "a2"),
          ("08802303", "韩梅梅", "高一(1)班", "a3"), ("08802304", "张三", "高一(1)班", "a4"),
          ("08802305", "李四", "高一(1)班", "a5"), ("08802311", "赵六", "高一(2)班", "b1"),
          ("08802312", "钱七", "高一(2)班", "b2"), ("08802313", "孙八", "高一(2)班", "b3"),
          ("08802314", "周九", "高一(2)班", "b4")]


def answers(right):
    return [(r, r[1] if i < right else "ABCD"[("ABCD".index(r[1]) + 1) % 4])
            for i, r in enumerate(RECORDS)]


class Roster(banktool.Tool):
    def setUp(self):
        super().setUp()
        self.put("questionbank1.txt", attemptlog.banktext(RECORDS))
        w = attemptlog.Writer()
        for login, right in SCORES.items():
            if login != "b4":
                w.attempt(login, 1, RECORDS, answers(right))
        w.attempt("a1", 1, RECORDS, answers(2))  # a later attempt, not counted
        w.attempt("b4", 1, RECORDS, answers(3)[:3], finished=False, asked=10)
        self.put("examresults.txt", w.text())

    def report(self, *args, status=0):
        result = self.run_tool("report", *args, text=True)
        self.assertEqual(result.returncode, status, result.stderr)
        return result

    def put_csv(self, name, encoding="utf-8"):
        # The columns in another order, as import's words name them, and one not read.
        rows = ["班,考号,姓名,账号,备注"] + [f"{c},{n},{m},{u},x" for n, m, c, u in ROSTER]
        rows.insert(4, ",,,,")  # a blank row is skipped
        self.put(name, "\r\n".join(rows).encode(encoding))

    def check_students(self, *args):
        table = banktool.csvrows(self.report("-f", "csv", "--table=students", *args).stdout)
        self.assertEqual([row["学生"] for row in table if row["备注"] == "缺考"], ["a5"])
        byuser = {row["学生"]: row for row in table}
        counted = [row for row in table if row["备注"] != "缺考"]
        # Sorted by the counted score, highest first.
        scores = [float(row["计入得分"]) for row in counted]
        self.assertEqual(scores, sorted(scores, reverse=True))
        for login, (rank, grouprank) in RANKS.items():
            with self.subTest(login=login):
                row = byuser[login]
                self.assertEqual(row["总名次"], str(rank))
                self.assertEqual(row["班级名次"], "" if grouprank is None else str(grouprank))
        self.assertEqual(byuser["zz"]["备注"], "不在花名册中")
        self.assertEqual(byuser["b1"]["学号"], "08802311")
        self.assertEqual(byuser["b1"]["姓名"], "赵六")
        return table

    def test_a_gbk_roster_names_ranks_and_lists_who_never_sat(self):
        self.put_csv("名单.csv", "gbk")
        self.check_students("--roster", "名单.csv")
        result = self.report("--roster=名单.csv")
        self.assertNotIn("用作花名册", result.stderr)
        text = result.stdout
        self.assertRegex(text, r"08802311 赵六\s+高一\(2\)班\s+1\s+1\s")
        self.assertRegex(text, r"\nzz\s+-\s+-\s+6\s")
        self.assertIn("不在花名册名单.csv中的用户名:zz", text)
        self.assertIn("缺考(花名册中没有计入的答题):08802305 李四(高一(1)班)\n", text)
        for group, logins in [("高一(1)班", ["a1", "a2", "a3", "a4"]),
                              ("高一(2)班", ["b1", "b2", "b3", "b4"]),
                              ("其他(不在花名册中或没有班级)", ["zz"])]:
            with self.subTest(group=group):
                scores = [100 * SCORES[u] / 10 for u in logins]
                sd = f"{statistics.stdev(scores):.2f}" if len(scores) > 1 else "-"
                passed = sum(s >= 60 for s in scores) / len(scores)
                excellent = sum(s >= 85 for s in scores) / len(scores)
                line = re.search("^" + re.escape(group) + " .*$", text, re.M).group(0).split()
                self.assertEqual(line[1:], [
                    str(len(scores)), f"{statistics.mean(scores):.2f}", sd,
                    f"{100 * passed:.1f}%", f"{100 * excellent:.1f}%", f"{max(scores):.1f}",
                    f"{min(scores):.1f}"])
        page = self.report("--roster=名单.csv", "-f", "html").stdout
        self.assertIn(">班级对比</h3>", page)
        self.assertIn('<td class="text" data-figure="学生">08802301 王芳</td>', page)
        self.assertIn("缺考(花名册中没有计入的答题):08802305 李四(高一(1)班)</p>", page)
        # Without the unfinished attempt b4 has a row of its own, marked 缺考.
        table = banktool.csvrows(self.report("--roster=名单.csv", "-f", "csv", "--table=students",
                                             "--attempt=first-finished").stdout)
        absent = [row for row in table if row["备注"] == "缺考"]
        self.assertEqual([(row["学生"], row["未完成次数"]) for row in absent],
                         [("b4", "1"), ("a5", "0")])

    def test_a_roster_beside_the_log_is_used_and_said_so(self):
        self.put_csv("students.csv")
        result = self.report("-f", "csv", "--table=students")
        self.assertEqual(result.stderr, "students.csv: 注意: 用作花名册(--roster可以指定别的)\n")
        self.check_students()
        # --rank still orders the table as asked.
        table = banktool.csvrows(self.report("-f", "csv", "--table=students", "--rank=name").stdout)
        self.assertEqual([r["学生"] for r in table if r["备注"] != "缺考"],
                         sorted(SCORES))
        result = self.report("-o", "students.csv", status=2)
        self.assertIn("students.csv", result.stderr)

    @unittest.skipUnless(openpyxl, "python3-openpyxl is not installed; bash .ci/deps installs it")
    def test_an_xlsx_roster_keeps_its_numbers_of_leading_zeros(self):
        book = openpyxl.Workbook()
        sheet = book.active
        sheet.append(["学号", "姓名", "班级", "用户名"])
        for number, name, group, login in ROSTER:
            sheet.append([number, name, group, login])
        book.save(self.path("students.xlsx"))
        self.assertIn("students.xlsx: 注意: 用作花名册", self.report().stderr)
        out = self.report("-f", "csv", "--table=students").stdout
        self.assertIn('"=""08802301"""', out)  # a text a spreadsheet would turn into a number
        self.check_students()
        # Windows names a workbook in capitals as often as not.
        os.rename(self.path("students.xlsx"), self.path("名单.XLSX"))
        self.check_students("--roster=名单.XLSX")

    def test_rows_that_are_errors_are_named_by_their_line(self):
        good = "学号,姓名,班级,用户名\n1,王芳,一班,a1\n"
        for text, errors in [
            (good + "2,李雷,一班,\n", ["r.csv:3: 错误: 这一行没有用户名:报告按用户名找到学生"]),
            (good + "\n3,韩梅梅,二班,a1\n", ["r.csv:4: 错误: 用户名a1已在第2行"]),
            (good + "4,张三,二班, \n5,李四,二班,a1\n",
             ["r.csv:3: 错误: 这一行没有用户名:报告按用户名找到学生",
              "r.csv:4: 错误: 用户名a1已在第2行"]),
            ("学号,姓名,班级\n1,王芳,一班\n",
             ["r.csv:1: 错误: 表头没有用户名一列(可写作用户名、账号或登录名):"
              "花名册的第一行应是表头,如学号、姓名、班级、用户名"]),
            ("账号,学号,登录名\na1,1,a1\n", ["r.csv:1: 错误: 表头有两列登录名"]),
            ("\n\n", ["r.csv: 错误: 花名册是空的:第一行应是表头,如学号、姓名、班级、用户名"]),
        ]:
            with self.subTest(text=text):
                self.put("r.csv", text)
                result = self.report("--roster", "r.csv", status=2)
                self.assertEqual(result.stderr.splitlines(), errors)
                self.assertEqual(result.stdout, "")
        result = self.report("--roster", "none.csv", status=2)
        self.assertIn("none.csv: 错误: 不能打开", result.stderr)


if __name__ == "__main__":
    unittest.main()

"""exambank report as a process: the filters, the outputs, bad lines named by their line, an
empty or missing log, a log whose bank is gone; and the CSV's figures against SciPy's over
generated classes."""
import csv
import io
import math
import os
import random
import re
import shutil
import subprocess
import time
import unittest

import attemptlog
import banktool

RECORDS = attemptlog.bank(10)


class Report(banktool.Tool):
    def setUp(self):
        super().setUp()
        self.put("questionbank1.txt", attemptlog.banktext(RECORDS))

    def report(self, *args, status=0, stdin=None):
        result = self.run_tool("report", *args, stdin=stdin, text=True)
        self.assertEqual(result.returncode, status, result.stderr)
        return result

    def table(self, *args, table="questions"):
        """The rows of a CSV table, each cell as a spreadsheet shows it."""
        out = self.report("-f", "csv", f"--table={table}", *args).stdout
        self.assertTrue(out.startswith("\ufeff"))
        self.assertIn("\r\n", out)
        return banktool.csvrows(out)


class Command(Report):
    def test_usage_errors(self):
        for args, message in [
            (("-b", "3"), "-b后应是题库号1或2"),
            (("--attempt=second",), "--attempt后应是first、first-finished、last、best或all"),
            (("--count=0",), "--count后应是1到50的题数"),
            (("--count", "20题"), "--count后应是1到50的题数"),
            (("--time-limit=-5",), "--time-limit后应是大于0、至多1440的分钟数"),
            (("--time-limit", "半小时"), "--time-limit后应是大于0、至多1440的分钟数"),
            (("--pass=120",), "--pass后应是0到100的百分数"),
            (("--since", "昨天"), "不认识的时间昨天"),
            (("-f", "pdf"), "不认识的格式pdf"),
            (("--table=answers", "-f", "csv"), "--table后应是attempts、questions、students、matrix或choices"),
            (("--table=attempts",), "--table只用于-f csv"),
            (("-b", "1", "-b", "2"), "只能给一个题库(-b)"),
            (("-o", "a.csv", "-o", "b.csv"), "只能给一个输出文件(-o)"),
        ]:
            with self.subTest(args=args):
                result = self.report(*args, status=2)
                self.assertIn(message, result.stderr)
                self.assertEqual(result.stdout, "")

    def test_a_missing_log_is_an_error_and_an_empty_one_a_report_of_nothing(self):
        result = self.report(status=2)
        self.assertIn("examresults.txt: 错误: 不能打开", result.stderr)
        self.put("examresults.txt", "")
        result = self.report()
        self.assertEqual(result.stdout, "没有符合条件的答题记录。\n")
        self.assertEqual(result.stderr, "")
        self.assertEqual(self.table(), [])

    def test_bad_lines_are_named_by_line_and_never_counted(self):
        w = attemptlog.Writer()
        w.attempt("li", 1, RECORDS, [(r, r[1]) for r in RECORDS[:4]])
        lines = w.lines
        edited = lines[2].replace("\t1\t1500\t", "\t0\t1500\t")
        torn = lines[3][:25]
        text = "".join(lines[:2] + [edited, torn + lines[3]] + lines[4:]) + "garbage\n"
        self.put("examresults.txt", text)
        result = self.report("-f", "csv", "--table=attempts")
        self.assertEqual(result.stderr.splitlines(), [
            "examresults.txt:3: 警告: 这一行未通过校验(不完整或被改动过),不计入",
            "examresults.txt:4: 警告: 这一行的开头不完整,不计入;其后完整的一行照常计入",
            "examresults.txt:6: 警告: 答题" + lines[0].split("\t")[1] +
            "结束时记的是答对4/4题,而计入的答题记录是3/3题",
            "examresults.txt:7: 警告: 这一行未通过校验(不完整或被改动过),不计入",
        ])
        rows = list(csv.DictReader(io.StringIO(result.stdout[1:], newline="")))
        self.assertEqual([(r["答题数"], r["答对"], r["得分"]) for r in rows], [("3", "3", "100.0")])

    def test_a_log_whose_bank_is_gone_names_questions_by_their_text(self):
        w = attemptlog.Writer()
        w.attempt("li", 1, RECORDS, [(r, "A") for r in RECORDS])
        self.put("examresults.txt", w.text())
        os.remove(self.path("questionbank1.txt"))
        result = self.report()
        self.assertIn("examresults.txt: 警告: 旁边没有题库文件questionbank1.txt", result.stderr)
        self.assertIn("不在题库中", result.stdout)
        self.assertIn("第1题是哪个", result.stdout)
        self.assertIn("信度KR-20: 没有题库文件,答完同样题数的答题也不足2次(或得分都一样),算不出",
                      result.stdout)
        rows = self.table()
        self.assertEqual({r["题号"] for r in rows}, {"不在题库中"})

    def test_a_changed_question_is_no_longer_in_the_bank(self):
        w = attemptlog.Writer()
        w.attempt("li", 1, RECORDS, [(r, "A") for r in RECORDS[:3]])
        self.put("examresults.txt", w.text())
        changed = [RECORDS[0][:2] + ("甲改",) + RECORDS[0][3:]] + RECORDS[1:]  # an option changed
        self.put("questionbank1.txt", attemptlog.banktext(changed))
        numbers = {r["题目"]: r["题号"] for r in self.table()}
        self.assertEqual(numbers, {"第1题是哪个": "不在题库中", "第2题是哪个": "2",
                                   "第3题是哪个": "3"})

    def test_which_attempts_count(self):
        w = attemptlog.Writer()
        # li scores 20, then 80, then 50, then leaves one unfinished; wang once, 100.
        for right in (2, 8, 5):
            w.attempt("li", 1, RECORDS, [(r, r[1] if i < right else "x") for i, r in enumerate(RECORDS)])
        w.attempt("li", 1, RECORDS, [(RECORDS[0], "A")], finished=False, asked=10)
        w.attempt("wang", 1, RECORDS, [(r, r[1]) for r in RECORDS])
        self.put("examresults.txt", w.text())
        for which, counted in [("first", ["20.0", "100.0"]), ("last", ["50.0", "100.0"]),
                               ("best", ["80.0", "100.0"]),
                               ("all", ["20.0", "80.0", "50.0", "100.0"])]:
            with self.subTest(which=which):
                rows = self.table(f"--attempt={which}", table="attempts")
                self.assertEqual([r["得分"] for r in rows if r["计入统计"] == "是"], counted)
        rows = self.table(table="students")
        self.assertEqual([(r["学生"], r["完成次数"], r["未完成次数"], r["首次得分"], r["最高得分"],
                           r["最后得分"], r["各次得分"]) for r in rows],
                         [("li", "3", "1", "20.0", "80.0", "50.0", "20.0 80.0 50.0 未完成"),
                          ("wang", "1", "0", "100.0", "100.0", "100.0", "100.0")])
        text = self.report().stdout
        self.assertIn("答题次数 5 (已完成 4,未完成 1)   计入统计 2 (每人第一次开始的)", text)
        self.assertRegex(text, r"\nli +3 +1 +20.0 +80.0 +50.0 +- +20.0\(10/10题,15秒\)\n")
        self.assertIn(" 未完成(1/10题,2秒)\n", text)

    def test_filters_and_the_review_of_one_students_wrong_answers(self):
        w = attemptlog.Writer()
        w.attempt("li", 1, RECORDS, [(RECORDS[0], "A"), (RECORDS[1], "\x1b")])  # 08:01
        w.attempt("wang", 1, RECORDS, [(RECORDS[0], "C")])                       # 08:02
        w.attempt("li", 2, RECORDS, [(RECORDS[2], "b")])  # 08:03, bank 2 has no file here
        self.put("examresults.txt", w.text())
        for args, users in [(("-u", "li"), ["li", "li"]), (("-b", "2"), ["li"]),
                            (("examresults.txt", "-b", "2"), ["li"]),  # options after the log
                            (("--since", "2026-12-22T08:02+0800"), ["wang", "li"]),
                            (("--until", "2026-12-22T08:02:00+0800"), ["li", "wang"]),
                            (("--until", "2026-12-21"), []), (("--since", "2026-12-23"), []),
                            (("--since", "2026-12-21", "--until", "2026-12-22"), ["li", "wang", "li"])]:
            with self.subTest(args=args):
                rows = self.table(*args, table="attempts")
                self.assertEqual([r["学生"] for r in rows], users)
        # The review comes first, before the figures of a class of one; a key of an option
        # with that option's text.
        text = self.report("-u", "li").stdout
        self.assertTrue(text.startswith("li的每次答题和答错的题\n"), text[:200])
        review = text[:text.index("\n\n\n") + 1]
        self.assertIn("第2题(题库第2题) 第2题是哪个\n    答的是 \\x1b\n    正确答案 B: 乙1\n", review)
        self.assertIn("第1题(不在题库中) 第3题是哪个\n    答的是 b: 乙2\n    正确答案 C: 丙2\n", review)
        self.assertNotIn("第1题(题库第1题)", review)  # answered right

    def test_several_logs_and_standard_input_read_as_one(self):
        first, second = attemptlog.Writer(1), attemptlog.Writer(2)
        first.attempt("li", 1, RECORDS, [(r, r[1]) for r in RECORDS[:5]])
        second.attempt("wang", 1, RECORDS, [(r, "A") for r in RECORDS[:5]])
        os.mkdir(self.path("other"))
        self.put("examresults.txt", first.text())
        self.put("other/examresults.txt", second.text())
        both = self.table("examresults.txt", "other/examresults.txt", table="attempts")
        self.assertEqual([r["学生"] for r in both], ["li", "wang"])
        out = self.run_tool("report", "-f", "csv", "--table=attempts", "examresults.txt", "-",
                            stdin=second.text().encode(), text=True)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stdout.count("\r\n"), 3)

    def test_output_onto_a_log_read_or_a_file_of_its_folder_is_refused(self):
        w = attemptlog.Writer()
        w.attempt("li", 1, RECORDS, [(r, r[1]) for r in RECORDS])
        self.put("examresults.txt", w.text())
        self.put("questionbank2.txt", attemptlog.banktext(RECORDS[:2]))
        os.mkdir(self.path("saved"))
        self.put("saved/2025.txt", w.text())
        os.link(self.path("saved/2025.txt"), self.path("saved/hard.txt"))
        os.symlink("../questionbank2.txt", self.path("saved/link.html"))
        real = os.path.realpath(self.dir)
        for args, kept, what in [
            (("-o", "examresults.txt"), "examresults.txt", "这个答题记录"),
            (("-f", "html", "-o", "questionbank1.txt"), "questionbank1.txt", "题库1"),
            (("-o", "questionbank2.txt", "saved/2025.txt"), "questionbank2.txt", "题库2"),
            (("-o", "./examresults.txt", "saved/2025.txt"), "./examresults.txt",
             "这个文件夹的答题记录"),
            (("-o", "saved/hard.txt", "saved/2025.txt"), "saved/2025.txt", "这个答题记录"),
            (("-f", "html", "-o", "saved/link.html"), f"{real}/questionbank2.txt", "题库2"),
        ]:
            with self.subTest(args=args):
                names = ["examresults.txt", "questionbank1.txt", "questionbank2.txt",
                         "saved/2025.txt"]
                before = {n: self.get(n) for n in names}
                result = self.report(*args, status=2)
                output = args[args.index("-o") + 1]
                self.assertEqual(result.stderr, f"{kept}: 错误: 输出文件{output}就是{what},"
                                                "不能用报告替换它\n")
                self.assertEqual(result.stdout, "")
                self.assertEqual({n: self.get(n) for n in names}, before)

    def test_output_replaces_a_file_whole(self):
        w = attemptlog.Writer()
        w.attempt("li", 1, RECORDS, [(r, r[1]) for r in RECORDS])
        self.put("examresults.txt", w.text())
        self.put("report.html", "old")
        os.chmod(self.path("report.html"), 0o640)
        result = self.report("-f", "html", "-o", "report.html")
        self.assertEqual(result.stdout, "")
        page = self.get("report.html").decode()
        self.assertTrue(page.startswith("<!DOCTYPE html>"))
        self.assertEqual(os.stat(self.path("report.html")).st_mode & 0o777, 0o640)
        # The page is self-contained: nothing is fetched from elsewhere.
        for fetch in ("<script", "<link", "src=", "url(", "@import", "http:", "https:"):
            self.assertNotIn(fetch, page.replace('xmlns="http://www.w3.org/2000/svg"', ""))


WHEN = "2026-12-22T08:01:00+0800"


def answer(attempt, place, record, key, right=None, qid=None, text=None):
    """An answer line of attempt, its fields as given where they are."""
    if right is None:
        right = int(key in (record[1], record[1].lower()))
    return attemptlog.line("answer", attempt, WHEN, place, qid or attemptlog.questionid(record),
                           key, record[1], right, 1500, *(text or (record[0], *record[2:])))


def begin(attempt, count, when=WHEN, user="li"):
    return attemptlog.line("begin", attempt, when, user, "server1", 1,
                           attemptlog.bankid(RECORDS), count)


def end(attempt, right, answered):
    return attemptlog.line("end", attempt, WHEN, right, answered)


class Rules(Report):
    """The paper's rules the teacher sets: the count of the paper, which attempt counts, the
    time limit; a class where li leaves his first paper after 4 answers, then sits it whole
    and then asks for 1 question, and zhao sits 1 question before the paper."""

    def setUp(self):
        super().setUp()
        w = attemptlog.Writer()
        right = lambda n: [(r, r[1] if i < n else "x") for i, r in enumerate(RECORDS)]
        w.attempt("li", 1, RECORDS, right(3)[:4], finished=False, asked=10)
        w.attempt("li", 1, RECORDS, right(9))
        w.attempt("li", 1, RECORDS, right(1)[:1])
        w.attempt("zhao", 1, RECORDS, right(1)[:1])
        w.attempt("zhao", 1, RECORDS, right(5))
        # wang answers the last six right, a minute and ten seconds or more after his begin
        w.attempt("wang", 1, RECORDS, [(r, r[1] if i >= 4 else "x") for i, r in enumerate(RECORDS)],
                  after=[10 * (i + 1) for i in range(10)])
        self.put("examresults.txt", w.text())

    def counted(self, *args):
        rows = self.table(*args, table="attempts")
        return {(r["学生"], r["得分"]) for r in rows if r["计入统计"] == "是"}

    def test_which_attempts_count_under_each_rule(self):
        for args, counted in [
            ((), {("li", "30.0"), ("zhao", "100.0"), ("wang", "60.0")}),
            (("--count=10",), {("li", "30.0"), ("zhao", "50.0"), ("wang", "60.0")}),
            (("--attempt=first-finished",), {("li", "90.0"), ("zhao", "100.0"), ("wang", "60.0")}),
            (("--attempt=first-finished", "--count", "10"),
             {("li", "90.0"), ("zhao", "50.0"), ("wang", "60.0")}),
            (("--attempt=best",), {("li", "100.0"), ("zhao", "100.0"), ("wang", "60.0")}),
            (("--attempt=best", "--count=10"), {("li", "90.0"), ("zhao", "50.0"), ("wang", "60.0")}),
            (("--attempt=last", "--count=10"), {("li", "90.0"), ("zhao", "50.0"), ("wang", "60.0")}),
            (("--attempt=all", "--count=10"), {("li", "90.0"), ("zhao", "50.0"), ("wang", "60.0")}),
            (("--count=1",), {("li", "100.0"), ("zhao", "100.0")}),
            (("--time-limit=1",), {("li", "30.0"), ("zhao", "100.0"), ("wang", "20.0")}),
            (("--time-limit=1.5",), {("li", "30.0"), ("zhao", "100.0"), ("wang", "50.0")}),
        ]:
            with self.subTest(args=args):
                self.assertEqual(self.counted(*args), counted)
                # The items take the answers given in time of the counted attempts, no more.
                rows = self.table(*args, table="attempts")
                given = sum(int(r["答题数"]) - int(r["超时题数"]) for r in rows
                            if r["计入统计"] == "是")
                self.assertEqual(sum(int(q["作答次数"]) for q in self.table(*args)), given)

    def test_what_the_tables_say_of_each_attempt(self):
        text = self.report("--count=10", "--time-limit=1").stdout
        self.assertIn("计入统计 3 (每人第一次开始的,本次考试为10题,时限1分钟)", text)
        self.assertRegex(text, r"\nli +2 +1 +30.0 +90.0 +90.0 +- +30.0\(4/10题,6秒\)未完成\n"
                               r" +90.0\(10/10题,15秒\)\n"
                               r" +100.0\(1/1题,2秒\)不计入:只要求了1题,本次考试为10题\n")
        self.assertRegex(text, r"\nwang +1 +0 +20.0 +20.0 +20.0 +- +20.0\(10/10题,15秒\)超时4题\n")
        self.assertNotIn("题数不同", text)
        rows = self.table("--attempt=first-finished", "--count=10", table="attempts")
        self.assertEqual([(r["学生"], r["得分"], r["状态"], r["计入统计"], r["说明"]) for r in rows], [
            ("li", "", "未完成", "否", "未完成"),
            ("li", "90.0", "已完成", "是", ""),
            ("li", "100.0", "已完成", "否", "不计入:只要求了1题,本次考试为10题"),
            ("zhao", "100.0", "已完成", "否", "不计入:只要求了1题,本次考试为10题"),
            ("zhao", "50.0", "已完成", "是", ""),
            ("wang", "60.0", "已完成", "是", ""),
        ])
        rows = self.table("--count=10", table="students")
        self.assertEqual([(r["学生"], r["首次得分"], r["最高得分"], r["各次得分"], r["计入得分"])
                          for r in rows], [
            ("li", "30.0", "90.0", "30.0(未完成) 90.0 100.0(不计入:只要求了1题,本次考试为10题)",
             "30.0"),
            ("wang", "60.0", "60.0", "60.0", "60.0"),
            ("zhao", "50.0", "50.0", "100.0(不计入:只要求了1题,本次考试为10题) 50.0", "50.0"),
        ])

    def test_counts_that_differ_are_named_once(self):
        for args in [(), ("-f", "html")]:
            with self.subTest(args=args):
                out = self.report(*args).stdout
                self.assertEqual(out.count("计入统计的答题要求的题数不同(10题2次、1题1次),"
                                           "各人的得分不可比;用--count N只计入要求答N题的答题"), 1)


class Regrade(Report):
    """A key mended in the bank after the exam: the question's logged answers graded again by
    the new key, unless --no-regrade; the log kept as it is."""

    def setUp(self):
        super().setUp()
        mended = RECORDS[1][:1] + ("C",) + RECORDS[1][2:]
        self.bank = [RECORDS[0], mended, RECORDS[2]]
        w = attemptlog.Writer()
        w.attempt("li", 1, RECORDS, list(zip(RECORDS[:3], "ABA")))
        w.attempt("wang", 1, RECORDS, list(zip(RECORDS[:3], "ACc")))
        w.attempt("zhao", 1, self.bank, list(zip(self.bank, "ACx")))  # sat after the mend
        self.put("examresults.txt", w.text())
        self.put("questionbank1.txt", attemptlog.banktext(self.bank))

    def test_the_mended_question_is_graded_by_its_new_key(self):
        log = self.get("examresults.txt")
        for args, scores, numbers, note in [
            ((), ["33.3", "100.0", "66.7"], {"1": 3, "2": 3, "3": 3}, "已按新答案C重新评分,原答案B"),
            (("--no-regrade",), ["66.7", "66.7", "66.7"],
             {"1": 3, "2": 1, "3": 3, "不在题库中": 2}, ""),
        ]:
            with self.subTest(args=args):
                result = self.report("-f", "csv", "--table=attempts", *args)
                self.assertEqual(result.stderr, "")
                rows = list(csv.DictReader(io.StringIO(result.stdout[1:], newline="")))
                self.assertEqual([r["得分"] for r in rows], scores)
                questions = self.table(*args)
                self.assertEqual({q["题号"]: int(q["作答次数"]) for q in questions}, numbers)
                self.assertEqual([q["重新评分"] for q in questions if q["题号"] == "2"], [note])
                text = self.report(*args).stdout
                header = "====\n第2题已按新答案C重新评分,原答案B\n参考人数"
                (self.assertIn if note else self.assertNotIn)(header, text)
                (self.assertIn if note else self.assertNotIn)("  " + note + "\n", text)
                html = self.report("-f", "html", *args).stdout
                (self.assertIn if note else self.assertNotIn)("第2题已按新答案C重新评分,原答案B", html)
        self.assertEqual(self.get("examresults.txt"), log)

    def test_a_question_whose_text_changed_is_not_regraded(self):
        changed = self.bank[1][:2] + ("甲改",) + self.bank[1][3:]
        self.put("questionbank1.txt", attemptlog.banktext([self.bank[0], changed, self.bank[2]]))
        rows = self.table(table="attempts")
        self.assertEqual([r["得分"] for r in rows], ["66.7", "66.7", "66.7"])
        self.assertNotIn("重新评分,", self.report().stdout)


class Hostile(Report):
    """Logs whose lines pass their check but say what the exam never writes: copies read twice,
    lines that contradict themselves, times and counts out of range, and logs that change while
    they are read."""

    def attempts(self, *args):
        return [(r["学生"], r["答题数"], r["答对"], r["计入统计"])
                for r in self.table(*args, table="attempts")]

    def test_a_log_read_twice_or_a_copy_counts_each_answer_once(self):
        w = attemptlog.Writer()
        attempt = w.attempt("li", 1, RECORDS, [(RECORDS[0], "A")])
        self.put("examresults.txt", w.text())
        os.mkdir(self.path("copy"))
        self.put("copy/examresults.txt", w.text() * 1100)
        for logs in [("examresults.txt", "examresults.txt"), ("copy/examresults.txt",)]:
            with self.subTest(logs=logs):
                result = self.report("-f", "csv", "--table=attempts", *logs)
                rows = list(csv.DictReader(io.StringIO(result.stdout[1:], newline="")))
                self.assertEqual([(r["答题数"], r["答对"], r["计入统计"]) for r in rows],
                                 [("1", "1", "是")])
                self.assertIn(f"答题{attempt}的开始记录重复了,其后它的答题是重复的记录,这一行不计入",
                              result.stderr)
                drawn = [r["作答次数"] for r in self.table(*logs)]
                self.assertEqual(drawn, ["1"])

    def test_answers_that_the_attempt_cannot_have_are_refused(self):
        attempt = "00000000000000a1"
        r0, r1 = RECORDS[0], RECORDS[1]
        for lines, warning in [
            ([answer(attempt, 1, r0, "A"), answer(attempt, 1, r1, "B")],
             f"答题{attempt}的第1题已经计入过,这一行不计入"),
            ([answer(attempt, 1, r0, "A"), answer(attempt, 3, r1, "B")],
             f"答题{attempt}只要求答2题,没有第3题,这一行不计入"),
            # right with a key that is not the answer, or a key of two bytes or none
            ([answer(attempt, 1, r0, "A"), answer(attempt, 2, r1, "C", right=1)],
             "这一行记的对错与所按的键和答案不符,不计入"),
            ([answer(attempt, 1, r0, "A"), answer(attempt, 2, r1, "BB", right=1)],
             "这一行记的对错与所按的键和答案不符,不计入"),
            ([answer(attempt, 1, r0, "A"), answer(attempt, 2, r1, "", right=0)],
             "这一行记的对错与所按的键和答案不符,不计入"),
            # the text of another question under this one's identity
            ([answer(attempt, 1, r0, "A"), answer(attempt, 2, r1, "B", qid=attemptlog.questionid(r0))],
             f"这一行的题目与它的标识{attemptlog.questionid(r0)}不符,不计入"),
            # a question longer than a bank holds, under its own identity
            ([answer(attempt, 1, r0, "A"),
              answer(attempt, 2, ("长" * 67,) + r1[1:], "B")],
             "这一行的题目或选项比题库容得下的长,不计入"),
        ]:
            with self.subTest(warning=warning):
                self.put("examresults.txt", begin(attempt, 2) + "".join(lines) + end(attempt, 2, 2))
                result = self.report("-f", "csv", "--table=attempts")
                self.assertEqual(result.stderr.splitlines(), [
                    f"examresults.txt:3: 警告: {warning}",
                    f"examresults.txt:4: 警告: 答题{attempt}结束时记的是答对2/2题,而计入的答题记录是1/1题",
                ])
                rows = list(csv.DictReader(io.StringIO(result.stdout[1:], newline="")))
                self.assertEqual([(r["答题数"], r["答对"]) for r in rows], [("1", "1")])
                self.assertEqual([r["作答次数"] for r in self.table()], ["1"])

    def test_an_attempt_of_no_counted_answer_is_listed_but_not_counted(self):
        w = attemptlog.Writer()
        w.attempt("wang", 1, RECORDS, [(RECORDS[0], "A")])
        attempt = "00000000000000a2"
        self.put("examresults.txt", w.text() + begin(attempt, 1) +
                 answer(attempt, 1, RECORDS[1], "C", right=1) + end(attempt, 1, 1))
        result = self.report()
        self.assertIn(f"examresults.txt:6: 警告: 答题{attempt}没有一道题计入,不计入统计",
                      result.stderr)
        self.assertEqual(self.attempts(), [("wang", "1", "1", "是"), ("li", "0", "0", "否")])
        self.assertIn("平均分 100.00", result.stdout)

    def test_times_and_counts_that_the_exam_never_writes_are_refused(self):
        attempt = "00000000000000a3"
        for line in [begin(attempt, 1, when="@-99999999999999"),
                     begin(attempt, 1, when="2026-02-30T08:00:00+0800"),
                     begin(attempt, 9223372036854775807), begin(attempt, 51), begin(attempt, 0)]:
            with self.subTest(line=line):
                self.put("examresults.txt", line + answer(attempt, 1, RECORDS[0], "A") +
                         end(attempt, 1, 1))
                result = self.report("-f", "csv", "--table=attempts")
                self.assertEqual(result.stderr.splitlines()[0],
                                 "examresults.txt:1: 警告: 这一行开始答题的记录字段不对,不计入")
                self.assertEqual(result.stdout, "\ufeff" + result.stdout[1:].splitlines()[0] + "\r\n")
        for option in ["--until=2026-02-30", "--since=2026-02-31", "--since=2025-02-29T10:00"]:
            with self.subTest(option=option):
                self.assertIn("不认识的时间", self.report(option, status=2).stderr)

    def test_a_tail_too_long_is_warned_of_whatever_its_length(self):
        w = attemptlog.Writer()
        w.attempt("li", 1, RECORDS, [(RECORDS[0], "A")])
        for length in (32768, 40000, 65536, 3 * 32768 + 1):
            for newline in ("", "\n"):
                with self.subTest(length=length, newline=newline):
                    self.put("examresults.txt", w.text() + "x" * length + newline)
                    result = self.report()
                    self.assertEqual(result.stderr,
                                     "examresults.txt:4: 警告: 这一行太长,不是答题记录,不计入\n")

    def test_a_device_is_refused_by_name(self):
        result = self.report("/dev/zero", status=2)
        self.assertEqual(result.stderr, "/dev/zero: 错误: 是设备,不读;只有标准输入(-)可以是管道或设备\n")

    def test_more_logs_than_open_descriptors(self):
        import resource
        w = attemptlog.Writer()
        logs = []
        for i in range(120):
            w.lines = []
            w.attempt(f"s{i:03d}", 1, RECORDS, [(RECORDS[0], "A")])
            logs.append(f"log{i}.txt")
            self.put(logs[-1], w.text())

        def few():
            resource.setrlimit(resource.RLIMIT_NOFILE, (32, 32))

        result = subprocess.run([banktool.EXAMBANK, "report", "-f", "csv", "--table=attempts",
                                 *logs], cwd=self.dir, preexec_fn=few, capture_output=True,
                                text=True, timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(result.stdout.splitlines()), 121)

    def test_after_a_hundred_warnings_of_a_kind_one_line_tells_the_rest(self):
        lines = ["garbage\n"] * 150
        lines += [answer(f"{i:016x}", 1, RECORDS[0], "A") for i in range(130)]
        self.put("examresults.txt", "".join(lines))
        warnings = self.report().stderr.splitlines()
        self.assertEqual(len(warnings), 202)
        self.assertEqual(warnings[99], "examresults.txt:100: 警告: 这一行未通过校验(不完整或被改动过),不计入")
        self.assertEqual(warnings[100], "examresults.txt:151: 警告: 答题0000000000000000前面没有开始的"
                                        "记录,这一行不计入")
        self.assertEqual(warnings[200:], [
            "examresults.txt: 警告: 还有50个这样的警告没有列出:这一行未通过校验(不完整或被改动过),不计入",
            "examresults.txt: 警告: 还有30个这样的警告没有列出:答题……前面没有开始的记录,这一行不计入",
        ])


class Unsafe(Report):
    """Texts from a log that a spreadsheet would run or a terminal would obey, and texts too
    long for a line."""

    def hostile(self, question, user="li", host="server1", options=("甲", "乙", "丙", "丁")):
        record = (question, "A", *options)
        self.put("questionbank1.txt", attemptlog.banktext([record]))
        w = attemptlog.Writer()
        w.attempt(user, 1, [record], [(record, "B")], host=host)
        self.put("examresults.txt", w.text())

    def test_csv_text_cells_are_guarded_and_figures_stay_numbers(self):
        link = '=HYPERLINK("http://example.com/","点这里看答案")'
        self.hostile(link, user="=1+1", host="@SUM(1)")

        def raw(table):
            out = self.report("-f", "csv", f"--table={table}").stdout
            return list(csv.DictReader(io.StringIO(out[1:], newline="")))

        def guarded(text):
            return '="' + text.replace('"', '""') + '"'

        [question] = raw("questions")
        self.assertEqual(question["题目"], guarded(link))
        self.assertEqual((question["作答次数"], question["难度"]), ("1", "0.000"))
        [attempt] = raw("attempts")
        self.assertEqual((attempt["学生"], attempt["主机"]), (guarded("=1+1"), guarded("@SUM(1)")))
        self.assertEqual((attempt["答题数"], attempt["得分"]), ("1", "0.0"))
        [student] = raw("students")
        self.assertEqual(student["学生"], guarded("=1+1"))
        self.assertEqual(student["首次得分"], "0.0")

    def test_the_text_report_shows_control_characters_as_escapes(self):
        self.hostile("清屏\x1b[2J和\u009b31m标题", user="li\x1b]0;pwned\x07",
                     host="host\x1b[H", options=("甲\x1b[5m", "乙", "丙", "丁"))
        out = self.run_tool("report", "-u", "li\x1b]0;pwned\x07").stdout
        for byte in (b"\x1b", b"\x07", b"\xc2\x9b"):
            self.assertNotIn(byte, out)
        text = out.decode()
        self.assertIn("清屏\\x1b[2J和\\xc2\\x9b31m标题", text)
        self.assertIn("li\\x1b]0;pwned\\x07", text)
        self.assertIn("host\\x1b[H", text)
        self.assertIn("正确答案 A: 甲\\x1b[5m", text)

    def test_text_lines_fit_100_columns(self):
        import unicodedata

        def columns(line):
            return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line)

        question = "很长的题目" * 13 + "吗"  # 66 characters, 198 bytes, 132 columns
        english = "A question in English " * 9  # 198 bytes
        for text, user, joined in [(question, "li", lambda out: re.sub(r"\n +", "", out)),
                                   (english.strip(), "x" * 2000, lambda out: " ".join(out.split()))]:
            with self.subTest(user=user[:5]):
                self.hostile(text, user=user)
                out = self.report("-u", user).stdout
                self.assertEqual([l for l in out.splitlines() if columns(l) > 100], [])
                # each line of the question's text, joined again, gives it whole
                self.assertIn(text, joined(out))
                self.assertIn(user, re.sub(r"\n +", "", out))

    @unittest.skipUnless(os.access("/usr/bin/time", os.X_OK), "needs /usr/bin/time")
    @unittest.skipIf(banktool.SANITIZED, "a sanitizer build's memory is mostly the sanitizer's")
    def test_memory_holds_no_copy_of_each_wrong_answer(self):
        records = attemptlog.bank(50)
        self.put("questionbank1.txt", attemptlog.banktext(records))
        w = attemptlog.Writer()
        for _ in range(3000):
            w.attempt("li", 1, records, [(r, "x") for r in records])
        self.put("examresults.txt", w.text())
        result = subprocess.run(["/usr/bin/time", "-f", "%M", banktool.EXAMBANK, "report", "-u",
                                 "li", "-o", "out.txt"], cwd=self.dir, capture_output=True,
                                text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.get("out.txt").count("答的是 x".encode()), 150000)
        # 150,000 wrong answers: a copy of each question would be 90 MB, the report is 13 MB;
        # the attempts and questions take a few.
        peak = int(result.stderr.splitlines()[-1])
        self.assertLess(peak, 24000, "KiB")


STRACE = shutil.which("strace")


@unittest.skipIf(STRACE is None, "needs strace")
class Changing(Report):
    """A log changed while it is read: strace holds the report still at a chosen call, while the
    test truncates or appends to the log."""

    def held(self, call, when, change):
        w = attemptlog.Writer()
        for user in ("li", "wang", "zhao"):
            w.attempt(user, 1, RECORDS, [(r, r[1]) for r in RECORDS[:3]])
        self.put("examresults.txt", w.text())
        process = subprocess.Popen(
            [STRACE, "-qq", "-o", "/dev/null", "-P", os.path.realpath(self.path("examresults.txt")),
             "-e", f"trace={call}", "-e", f"inject={call}:delay_exit=1500000:when={when}",
             banktool.EXAMBANK, "report", "-f", "csv", "--table=attempts"],
            cwd=self.dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            env=dict(os.environ, LC_ALL="C.UTF-8", ASAN_OPTIONS="detect_leaks=0"))
        time.sleep(0.7)
        change(self.path("examresults.txt"), w)
        out, err = process.communicate(timeout=30)
        return process.returncode, out, err

    def test_a_log_cut_between_the_passes_is_an_error(self):
        def cut(path, w):
            with open(path, "r+b") as f:
                f.truncate(len("".join(w.lines[:5]).encode()))

        # the second pass's lock, after the first pass read the whole log
        status, out, err = self.held("flock", 2, cut)
        self.assertEqual(status, 2, err)
        self.assertEqual(err, "examresults.txt: 错误: 在读的时候被换掉、截短或改写了:两遍读到的不一样,"
                              "没有写出报告;请在没有人改动它的时候再试\n")
        self.assertEqual(out, "")

    def test_what_is_appended_while_it_is_read_is_left_for_the_next_report(self):
        def append(path, w):
            more = attemptlog.Writer(9)
            more.attempt("qian", 1, RECORDS, [(RECORDS[0], "A")])
            with open(path, "a") as f:
                f.write(more.text())

        # the first pass's look at the size, under the lock
        status, out, err = self.held("newfstatat", 2, append)
        self.assertEqual(status, 0, err)
        self.assertEqual(err, "")
        self.assertEqual([r["学生"] for r in csv.DictReader(io.StringIO(out[1:], newline=""))],
                         ["li", "wang", "zhao"])


def scipy():
    try:
        import numpy
        from scipy import stats
        return numpy, stats
    except ImportError:
        return None


class AgainstScipy(Report):
    """The questions' and the class's figures of generated classes, computed again from the
    attempts by SciPy and NumPy."""

    def test_figures_equal_an_independent_computation(self):
        found = scipy()
        if found is None:
            self.skipTest("needs python3-scipy and python3-numpy (see .ci/deps)")
        numpy, stats = found
        for seed in range(6):
            with self.subTest(seed=seed):
                rng = random.Random(seed)
                records = attemptlog.bank(rng.choice([4, 8, 12]))
                draws = rng.randint(2, len(records))
                log = attemptlog.generated(seed, rng.randint(12, 60), records, draws,
                                           attempts=rng.randint(1, 2), unfinished=3)
                self.put("questionbank1.txt", attemptlog.banktext(records))
                self.put("examresults.txt", log)
                which = rng.choice(["first", "last", "best", "all"])
                self.check(numpy, stats, log, records, which)

    def test_kr20_after_a_question_is_deleted_is_over_the_questions_left(self):
        found = scipy()
        if found is None:
            self.skipTest("needs python3-scipy and python3-numpy (see .ci/deps)")
        numpy = found[0]
        records = attemptlog.bank(22)
        log = attemptlog.generated(7, 10, records, 22)
        self.put("examresults.txt", log)
        attempts = list(parse(log).values())
        for deleted in (0, 12, 21):
            with self.subTest(deleted=deleted):
                left = records[:deleted] + records[deleted + 1:]
                self.put("questionbank1.txt", attemptlog.banktext(left))
                ids = [attemptlog.questionid(r) for r in left]
                marks = numpy.array([[a["marks"][q] for q in ids] for a in attempts])
                totals = marks.sum(axis=1)
                p = len(ids)
                kr20 = p / (p - 1) * (1 - marks.var(axis=0, ddof=1).sum() / totals.var(ddof=1))
                sem = numpy.std(100 * totals / p, ddof=1) * math.sqrt(1 - kr20)
                text = self.report().stdout
                self.assertIn(f"信度KR-20 {kr20:.2f} (10次答了题库全部21道题的答题)   "
                              f"测量标准误SEM {sem:.2f}分", text)

    def test_kr20_of_random_papers_is_over_their_places(self):
        found = scipy()
        if found is None:
            self.skipTest("needs python3-scipy and python3-numpy (see .ci/deps)")
        numpy = found[0]
        records = attemptlog.bank(40)
        imported = attemptlog.bank(23, prefix="新")[22:]
        for name, bank, log in [
            ("10 of 40", records, attemptlog.generated(3, 30, records, 10)),
            # every question answered, then one imported for next week: no attempt has it
            ("22 and one imported", records[:22] + imported,
             attemptlog.generated(4, 12, records[:22], 22)),
            ("one retake of 1 among 10 of 40", records,
             attemptlog.generated(5, 25, records, 10) +
             attemptlog.generated(6, 1, records, 1).replace("student000", "late")),
        ]:
            with self.subTest(name):
                self.put("questionbank1.txt", attemptlog.banktext(bank))
                self.put("examresults.txt", log)
                places = [list(a["marks"].values()) for a in parse(log).values()]
                p = max(map(len, places), key=[len(m) for m in places].count)
                marks = numpy.array([m for m in places if len(m) == p])
                totals = marks.sum(axis=1)
                kr20 = p / (p - 1) * (1 - marks.var(axis=0, ddof=1).sum() / totals.var(ddof=1))
                sem = numpy.std(100 * totals / p, ddof=1) * math.sqrt(1 - kr20)
                self.assertIn(f"信度KR-20 {kr20:.2f} (按位置:{len(marks)}次答完{p}题的答题,每个位置作一题)"
                              f"   测量标准误SEM {sem:.2f}分", self.report().stdout)

    def check(self, numpy, stats, log, records, which):
        attempts = parse(log)
        rows = self.table(f"--attempt={which}", table="attempts")
        counted = [attempts[r["答题编号"]] for r in rows if r["计入统计"] == "是"]
        if which != "all":
            self.assertEqual(len(counted), len({a["user"] for a in attempts.values()}))
        scores = numpy.array([100 * sum(a["marks"].values()) / len(a["marks"]) for a in counted])
        # The upper and lower 27 %: by score, equal scores in the order they began.
        order = sorted(range(len(counted)), key=lambda i: (scores[i], i))
        g = int(math.floor(0.27 * len(counted) + 0.5))
        lower, upper = set(order[:g]), set(order[len(order) - g:] if g else [])
        text = self.report(f"--attempt={which}").stdout
        sd = numpy.std(scores, ddof=1)
        self.assertIn(f"标准差 {sd:.2f}", text)
        self.assertIn(f"平均分 {numpy.mean(scores):.2f}   中位数 {numpy.median(scores):.2f}", text)
        for row in self.table(f"--attempt={which}"):
            qid = row["题目标识"]
            x, rest, up, low = [], [], [], []
            for i, a in enumerate(counted):
                if qid not in a["marks"]:
                    continue
                mark = a["marks"][qid]
                x.append(mark)
                others = len(a["marks"]) - 1
                rest.append((sum(a["marks"].values()) - mark) / others if others else None)
                (up if i in upper else low if i in lower else []).append(mark)
            self.assertEqual(int(row["作答次数"]), len(x))
            self.assertAlmostEqual(float(row["难度"]), numpy.mean(x), delta=6e-4)
            pairs = [(m, r) for m, r in zip(x, rest) if r is not None]
            ms, rs = [p[0] for p in pairs], [p[1] for p in pairs]
            if len(pairs) > 1 and numpy.std(ms) > 0 and numpy.std(rs) > 0:
                expected = stats.pointbiserialr(ms, rs).statistic
                self.assertAlmostEqual(float(row["区分度"]), expected, delta=6e-4, msg=row)
            else:
                self.assertEqual(row["区分度"], "-")
            if up and low:
                self.assertAlmostEqual(float(row["高低分组区分度"]),
                                       numpy.mean(up) - numpy.mean(low), delta=6e-4)
        # KR-20 over the attempts that answered every question of the bank once.
        ids = [attemptlog.questionid(r) for r in records]
        full = [a for a in counted if sorted(a["marks"]) == sorted(ids)]
        if len(full) >= 2:
            marks = numpy.array([[a["marks"][q] for q in ids] for a in full])
            totals = marks.sum(axis=1)
            p = len(ids)
            if totals.var(ddof=1) > 0:
                kr20 = p / (p - 1) * (1 - marks.var(axis=0, ddof=1).sum() / totals.var(ddof=1))
                self.assertIn(f"信度KR-20 {kr20:.2f} ({len(full)}次", text)
                sem = numpy.std(100 * totals / p, ddof=1) * math.sqrt(1 - kr20)
                self.assertIn(f"测量标准误SEM {sem:.2f}分", text)


def parse(log):
    """The attempts of a log: each one's user and marks by question."""
    attempts = {}
    for line in log.splitlines():
        f = line.split("\t")
        if f[0] == "begin":
            attempts[f[1]] = {"user": f[3], "marks": {}, "finished": False}
        elif f[0] == "answer":
            attempts[f[1]]["marks"][f[4]] = int(f[7])
    return attempts


if __name__ == "__main__":
    unittest.main()

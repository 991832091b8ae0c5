"""exambank report as a process: the filters, the outputs, bad lines named by their line, an
empty or missing log, a log whose bank is gone; and the CSV's figures against SciPy's over
generated classes."""
import csv
import io
import math
import os
import random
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
        out = self.report("-f", "csv", f"--table={table}", *args).stdout
        self.assertTrue(out.startswith("\ufeff"))
        self.assertIn("\r\n", out)
        return list(csv.DictReader(io.StringIO(out[1:], newline="")))


class Command(Report):
    def test_usage_errors(self):
        for args, message in [
            (("-b", "3"), "-b后应是题库号1或2"),
            (("--attempt=second",), "--attempt后应是first、last、best或all"),
            (("--pass=120",), "--pass后应是0到100的百分数"),
            (("--since", "昨天"), "不认识的时间昨天"),
            (("-f", "pdf"), "不认识的格式pdf"),
            (("--table=answers", "-f", "csv"), "--table后应是attempts、questions或students"),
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
        self.assertIn("信度KR-20: 没有题库文件,算不出", result.stdout)
        rows = self.table()
        self.assertEqual({r["题号"] for r in rows}, {"不在题库中"})

    def test_a_changed_question_is_no_longer_in_the_bank(self):
        w = attemptlog.Writer()
        w.attempt("li", 1, RECORDS, [(r, "A") for r in RECORDS[:3]])
        self.put("examresults.txt", w.text())
        changed = [RECORDS[0][:1] + ("D",) + RECORDS[0][2:]] + RECORDS[1:]
        self.put("questionbank1.txt", attemptlog.banktext(changed))
        numbers = {r["题目"]: r["题号"] for r in self.table()}
        self.assertEqual(numbers, {"第1题是哪个": "不在题库中", "第2题是哪个": "2",
                                   "第3题是哪个": "3"})

    def test_which_attempts_count(self):
        w = attemptlog.Writer()
        # li scores 20, then 80, then 50, then leaves one unfinished; wang once, 100.
        for right in (2, 8, 5):
            w.attempt("li", 1, RECORDS, [(r, r[1] if i < right else "x") for i, r in enumerate(RECORDS)])
        w.attempt("li", 1, RECORDS, [(RECORDS[0], "A")], finished=False)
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
        self.assertIn("答题次数 5 (已完成 4,未完成 1)   计入统计 2 (每人第一次)", text)
        self.assertIn("未完成(答了1题)", text)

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
        text = self.report("-u", "li").stdout
        review = text[text.index("li的每次答题和答错的题"):]
        self.assertIn("第2题(题库第2题) 第2题是哪个\n    答的是 \\x1b   正确答案 B: 乙1\n", review)
        self.assertIn("第1题(不在题库中) 第3题是哪个\n    答的是 b   正确答案 C: 丙2\n", review)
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

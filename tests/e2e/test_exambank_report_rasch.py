"""exambank report's fair scores and answer times from logs as the exam writes them: the Rasch
figures against R's eRm, the ranking by 等值分, rapid guesses by NT10 worked here from the
generated times, attempts of logs without times, and the reasons for giving no fair scores."""
import math
import os
import random
import re
import shutil
import subprocess
import tempfile
import unittest

import attemptlog
import banktool

RECORDS = attemptlog.bank(40)


def generated(seed, students=60, drawn=20, guessers=(), untimed=(), records=RECORDS):
    """A class with random papers: marks by the Rasch model, times in milliseconds around
    each question's own pace; a guesser answers a third of the questions in under half a second
    at random; an untimed student's lines have no times. Gives the log and what each student
    answered, as (user, [(question index, right, ms)])."""
    r = random.Random(seed)
    w = attemptlog.Writer(seed)
    b = [r.gauss(0, 1) for _ in records]
    pace = [r.uniform(8000, 30000) for _ in records]
    papers = []
    for s in range(students):
        user = f"s{s:03d}"
        theta = r.gauss(0, 1.2)
        answers, times, marks = [], [], []
        for i in r.sample(range(len(records)), drawn):
            record = records[i]
            if s in guessers and r.random() < 0.33:
                right = r.random() < 0.25
                ms = r.randint(300, 500)
            else:
                right = r.random() < 1 / (1 + math.exp(b[i] - theta))
                ms = int(pace[i] * r.lognormvariate(0, 0.3))
            key = record[1] if right else "ABCD"[("ABCD".index(record[1]) + 1) % 4]
            answers.append((record, key))
            times.append(None if s in untimed else ms)
            marks.append((i, int(right), ms))
        w.attempt(user, 1, records, answers, times=times)
        papers.append((user, marks))
    return w.text(), papers


class Fair(banktool.Tool):
    def setUp(self):
        super().setUp()
        self.put("questionbank1.txt", attemptlog.banktext(RECORDS))

    def report(self, *args, status=0):
        result = self.run_tool("report", *args, text=True)
        self.assertEqual(result.returncode, status, result.stderr)
        return result.stdout

    def table(self, table, *args):
        return banktool.csvrows(self.report("-f", "csv", f"--table={table}", *args))


def erm():
    """Whether R with eRm is here."""
    if shutil.which("Rscript") is None:
        return False
    return subprocess.run(["Rscript", "-e", "library(eRm)"], capture_output=True).returncode == 0


ERMSCRIPT = """suppressMessages(library(eRm))
X <- as.matrix(read.csv(commandArgs(TRUE)[1]))
m <- RM(X, se = TRUE, sum0 = TRUE)
fit <- itemfit(suppressWarnings(person.parameter(m)))
options(digits = 15)
cat("names", sub("^beta ", "", names(m$betapar)), "\\n")
cat("b", -m$betapar, "\\n")
cat("se", m$se.beta, "\\n")
cat("infit", fit$i.infitMSQ, "\\n")
cat("outfit", fit$i.outfitMSQ, "\\n")
"""


class Figures(Fair):
    @unittest.skipUnless(erm(), "R or its eRm package is not installed (.ci/deps --tests installs them)")
    def test_rasch_figures_agree_with_erm(self):
        # A smaller class than the others: eRm takes minutes over many patterns of missing
        # answers. Its question 7 is answered wrong by all, which both leave out.
        records = attemptlog.bank(20)
        self.put("questionbank1.txt", attemptlog.banktext(records))
        log, papers = generated(20, students=36, drawn=12, records=records)
        self.put("examresults.txt", log)
        questions = {int(q["题号"]): q for q in self.table("questions")}
        with tempfile.TemporaryDirectory() as tmp:
            with open(f"{tmp}/x.csv", "w") as f:
                f.write(",".join(f"q{i + 1}" for i in range(len(records))) + "\n")
                for _, marks in papers:
                    row = ["NA"] * len(records)
                    for i, right, _ in marks:
                        row[i] = str(right)
                    f.write(",".join(row) + "\n")
            with open(f"{tmp}/fit.R", "w") as f:
                f.write(ERMSCRIPT)
            out = subprocess.run(["Rscript", f"{tmp}/fit.R", f"{tmp}/x.csv"], capture_output=True,
                                 text=True, check=True).stdout
        got = {line.split()[0]: line.split()[1:] for line in out.splitlines()}
        fitted = [int(name[1:]) for name in got["names"]]
        self.assertEqual(fitted, [n for n, q in sorted(questions.items()) if q["未参加拟合"] == ""])
        self.assertLess(len(fitted), len(records))
        for at, n in enumerate(fitted):
            q = questions[n]
            with self.subTest(question=n):
                self.assertAlmostEqual(float(q["Rasch难度"]), float(got["b"][at]), delta=0.01)
                self.assertAlmostEqual(float(q["Rasch标准误"]) / float(got["se"][at]), 1, delta=0.02)
                self.assertAlmostEqual(float(q["infit"]), float(got["infit"][at]), delta=0.01)
                self.assertAlmostEqual(float(q["outfit"]), float(got["outfit"][at]), delta=0.01)

    def test_abilities_and_fair_scores_solve_their_equations(self):
        log, papers = generated(12)
        self.put("examresults.txt", log)
        b = {int(q["题号"]) - 1: float(q["Rasch难度"]) for q in self.table("questions")}
        attempts = {a["学生"]: a for a in self.table("attempts")}
        for user, marks in papers:
            theta = float(attempts[user]["能力(WLE)"])
            p = [1 / (1 + math.exp(b[i] - theta)) for i, _, _ in marks]
            info = sum(x * (1 - x) for x in p)
            j = sum(x * (1 - x) * (1 - 2 * x) for x in p)
            score = sum(right for _, right, _ in marks)
            with self.subTest(user=user):
                # Warm's equation, to the rounding of the CSV's three decimals.
                self.assertAlmostEqual((score - sum(p) + j / (2 * info)) / info, 0, delta=0.005)
                self.assertAlmostEqual(float(attempts[user]["能力标准误"]), 1 / math.sqrt(info),
                                       delta=0.002)
                fair = 100 * sum(1 / (1 + math.exp(x - theta)) for x in b.values()) / len(b)
                self.assertAlmostEqual(float(attempts[user]["等值分"]), fair, delta=0.1)

    def test_the_student_table_ranks_by_name_raw_score_or_fair_score(self):
        log, _ = generated(13)
        self.put("examresults.txt", log)
        by = {rank: self.table("students", f"--rank={rank}") for rank in ("name", "raw", "fair")}
        self.assertEqual([s["学生"] for s in by["name"]], sorted(s["学生"] for s in by["name"]))
        self.assertEqual([s["学生"] for s in self.table("students")],
                         [s["学生"] for s in by["name"]])
        for rank, column in (("raw", "计入得分"), ("fair", "等值分")):
            values = [float(s[column]) for s in by[rank]]
            self.assertEqual(values, sorted(values, reverse=True))
        # Papers differ, so the two rankings differ, and the report says how far.
        self.assertNotEqual([s["学生"] for s in by["raw"]], [s["学生"] for s in by["fair"]])
        raw = {s["学生"]: float(s["计入得分"]) for s in by["name"]}
        fair = {s["学生"]: float(s["等值分"]) for s in by["name"]}
        text = self.report()
        rho = float(re.search(r"排名的相关\(Spearman\) ([0-9.]+)", text).group(1))
        self.assertAlmostEqual(rho, spearman([raw[u] for u in raw], [fair[u] for u in raw]),
                               delta=0.005)
        self.assertEqual(self.report("--rank=best", status=2), "")

    def test_rapid_guesses_by_nt10_and_what_drop_rapid_leaves_out(self):
        log, papers = generated(14, guessers=(3, 7))
        self.put("examresults.txt", log)
        # NT10 worked here: 10 % of each question's mean time, at most 10 seconds.
        times = {}
        for _, marks in papers:
            for i, _, ms in marks:
                times.setdefault(i, []).append(ms)
        below = {i: min(0.1 * sum(t) / len(t), 10000) for i, t in times.items()}
        rapid = {user: sum(ms < below[i] for i, _, ms in marks) for user, marks in papers}
        students = {s["学生"]: s for s in self.table("students")}
        for user, marks in papers:
            self.assertEqual(int(students[user]["快速作答"]), rapid[user], user)
            effort = 1 - rapid[user] / len(marks)
            self.assertAlmostEqual(float(students[user]["作答努力"]), effort, delta=0.0005)
        text = self.report()
        low = [u for u, n in rapid.items() if 1 - n / 20 < 0.9]
        self.assertEqual(sorted(low), ["s003", "s007"])
        # the list as one line again, as the report wraps it at 100 columns
        listed = re.search(r"作答努力低于0.90的学生:(.*)", re.sub(r"\n +", "", text)).group(1)
        for user in low:
            self.assertIn(f"{user}(作答努力{1 - rapid[user] / 20:.2f},快速作答{rapid[user]}次)", listed)
        self.assertIn(f"快速作答(NT10) {sum(rapid.values())}次", text)
        self.assertNotIn("未计快速作答", text)
        # Left out of each question's answers and of the fit, and counted in the report.
        kept = {int(q["题号"]) - 1: int(q["作答次数"]) for q in self.table("questions", "--drop-rapid")}
        for i, t in times.items():
            self.assertEqual(kept[i], len(t) - sum(ms < below[i] for ms in t), i)
        self.assertIn(f"未计快速作答{sum(rapid.values())}次", self.report("--drop-rapid"))
        medians = {int(q["题号"]) - 1: float(q["中位用时(秒)"]) for q in self.table("questions")}
        for i, t in times.items():
            t = sorted(t)
            median = (t[len(t) // 2] + t[(len(t) - 1) // 2]) / 2
            self.assertAlmostEqual(medians[i], median / 1000, delta=0.05)

    def test_attempts_without_times_count_and_are_named(self):
        log, papers = generated(15, untimed=(5,))
        self.put("examresults.txt", log)
        attempts = {a["学生"]: a for a in self.table("attempts")}
        self.assertEqual(attempts["s005"]["计入统计"], "是")
        self.assertEqual(attempts["s005"]["用时(秒)"], "-")
        self.assertNotEqual(attempts["s005"]["等值分"], "-")
        self.assertEqual(float(attempts["s004"]["用时(秒)"]),
                         round(sum(ms for _, _, ms in papers[4][1]) / 1000, 1))
        text = self.report()
        self.assertRegex(text, r"没有作答时间的答题\(较早的答题记录,照常计入\):s005\(2026-12-22T")
        self.assertRegex(text, r"\ns005 .*\(20/20题,-\)\n")


class Reasons(Fair):
    def test_no_fair_scores_where_the_data_cannot_support_them(self):
        for log, why in [
            (generated(16, students=29)[0], "等值分(Rasch): 计入统计的答题不足30次,不给出"),
            # 40 questions, 10 drawn by each of 30: some question is drawn fewer than 10 times.
            (generated(17, students=30, drawn=10)[0], "作答不足10次,不给出"),
        ]:
            with self.subTest(why=why):
                self.put("examresults.txt", log)
                text = self.report()
                self.assertIn(why, text)
                self.assertNotRegex(text, "道题拟合|分离信度 [-0-9]")
                self.assertTrue(all(a["等值分"] == "-" for a in self.table("attempts")))
                self.assertNotIn('class="wright"', self.report("-f", "html"))

    def test_questions_all_right_or_all_wrong_are_left_out_and_named(self):
        records = attemptlog.bank(12)
        self.put("questionbank1.txt", attemptlog.banktext(records))
        w = attemptlog.Writer(3)
        r = random.Random(3)
        for s in range(40):
            answers = []
            for i in r.sample(range(12), 8):
                right = i == 0 or (i != 1 and r.random() < 0.5)
                answers.append((records[i], records[i][1] if right else "x"))
            w.attempt(f"s{s:02d}", 1, records, answers)
        self.put("examresults.txt", w.text())
        text = self.report()
        self.assertIn("等值分(Rasch) 按10道题拟合", text)
        self.assertIn("未参加拟合的题:第1题(全对)、第2题(全错)", text)
        questions = {q["题号"]: q for q in self.table("questions")}
        self.assertEqual(questions["1"]["未参加拟合"], "全对")
        self.assertEqual(questions["1"]["Rasch难度"], "-")
        b = [float(q["Rasch难度"]) for n, q in questions.items() if n not in ("1", "2")]
        self.assertAlmostEqual(sum(b), 0, delta=0.01)


class WrightMap(Fair):
    def test_the_page_draws_each_fitted_question_and_the_abilities(self):
        log, papers = generated(18)
        self.put("examresults.txt", log)
        page = self.report("-f", "html")
        svg = re.search(r'<svg[^>]*class="wright">(.*?)</svg>', page, re.S).group(1)
        drawn = sorted(float(x) for x in re.findall(r'data-b="([-0-9.]+)"', svg))
        self.assertEqual(drawn, sorted(float(q["Rasch难度"]) for q in self.table("questions")))
        self.assertEqual(sum(int(n) for n in re.findall(r'data-students="(\d+)"', svg)), len(papers))
        students = re.findall(r'<td data-figure="等值分">([^<]*)</td>', page)
        self.assertEqual(sorted(students), sorted(s["等值分"] for s in self.table("students")))


def spearman(x, y):
    def ranks(v):
        order = sorted(range(len(v)), key=lambda i: v[i])
        rank = [0.0] * len(v)
        i = 0
        while i < len(order):
            j = i
            while j + 1 < len(order) and v[order[j + 1]] == v[order[i]]:
                j += 1
            for t in range(i, j + 1):
                rank[order[t]] = (i + j) / 2 + 1
            i = j + 1
        return rank
    rx, ry = ranks(x), ranks(y)
    mx, my = sum(rx) / len(rx), sum(ry) / len(ry)
    sxy = sum((a - mx) * (b - my) for a, b in zip(rx, ry))
    return sxy / math.sqrt(sum((a - mx) ** 2 for a in rx) * sum((b - my) ** 2 for b in ry))


if __name__ == "__main__":
    unittest.main()

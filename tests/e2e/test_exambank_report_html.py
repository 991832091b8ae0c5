"""exambank report's HTML page in a real browser, headless Chromium: it renders to a
screenshot, and every figure in the page as the browser holds it equals the CSV tables'."""
import html.parser
import os
import re
import shutil
import statistics
import subprocess
import tempfile
import time
import unittest

import attemptlog
from test_exambank_report import Report

RECORDS = attemptlog.bank(12)


def chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        found = shutil.which(name)
        if found:
            return found
    return None


class Figures(html.parser.HTMLParser):
    """The page's figures: each element with data-figure, grouped by the question, the
    student row or the class table that holds it, in the page's order."""

    def __init__(self):
        super().__init__()
        self.groups = []  # (kind, key, {name: text})
        self.naming = []  # the open elements: the figure's name, or None
        self.depth = 0
        self.bank = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "section":
            self.bank = a.get("data-bank")
        if tag == "div" and "question" in a.get("class", ""):
            self.groups.append(("question", (a["data-bank"], a["data-id"], "flagged" in a["class"]), {}))
        elif tag == "table" and a.get("class") == "class":
            self.groups.append(("class", self.bank, {}))
        elif tag == "tr" and a.get("data-bank"):
            self.groups.append(("student", a["data-bank"], {}))
        if tag not in ("br", "meta", "rect", "line"):
            self.naming.append(a.get("data-figure"))
            if a.get("data-figure"):
                self.groups[-1][2][a["data-figure"]] = ""

    def handle_endtag(self, tag):
        if tag not in ("br", "meta", "rect", "line") and self.naming:
            self.naming.pop()

    def handle_data(self, data):
        names = [n for n in self.naming if n]
        if names:
            self.groups[-1][2][names[-1]] += data


class Browser(Report):
    def setUp(self):
        super().setUp()
        self.browser = chromium()
        if self.browser is None:
            self.skipTest("needs Chromium (chromium from Debian; .ci/deps installs it)")

    def chromium(self, *args):
        profile = tempfile.mkdtemp(prefix="chromium-")
        self.addCleanup(shutil.rmtree, profile, ignore_errors=True)
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", f"--user-data-dir={profile}"]
        # Chromium will not start as root with its sandbox; users are not root.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            flags.append("--no-sandbox")
        result = subprocess.run([self.browser, *flags, *args,
                                 "file://" + self.path("report.html")],
                                capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        return result.stdout.decode()


class Page(Browser):
    def setUp(self):
        super().setUp()
        self.put("questionbank1.txt", attemptlog.banktext(RECORDS))
        self.put("examresults.txt", attemptlog.generated(7, 40, RECORDS, 12, attempts=2,
                                                         unfinished=4))
        self.report("-f", "html", "-o", "report.html")

    def test_the_page_renders(self):
        shot = self.path("report.png")
        self.chromium(f"--screenshot={shot}", "--window-size=1100,2400",
                      "--hide-scrollbars")
        with open(shot, "rb") as f:
            png = f.read()
        self.assertTrue(png.startswith(b"\x89PNG\r\n\x1a\n"))
        self.assertGreater(len(png), 20000)  # a page of tables and bars, not a blank one
        if os.environ.get("REPORT_SCREENSHOT"):
            shutil.copy(shot, os.environ["REPORT_SCREENSHOT"])

    def test_every_figure_equals_the_csvs(self):
        parser = Figures()
        parser.feed(self.chromium("--dump-dom"))
        questions = [g for g in parser.groups if g[0] == "question"]
        rows = {(r["题库"], r["题目标识"]): r for r in self.table()}
        self.assertEqual({q[1][:2] for q in questions}, set(rows))
        for _, (bank, qid, _), figures in questions:
            self.assertTrue(figures)
            for name, value in figures.items():
                self.assertEqual(value, rows[bank, qid][name], (qid, name))
        # The flagged questions come first.
        flagged = [q[1][2] for q in questions if q[1][0] == "1"]
        self.assertIn(True, flagged)
        self.assertEqual(flagged, sorted(flagged, reverse=True))

        students = [(g[1], g[2]) for g in parser.groups if g[0] == "student"]
        table = self.table(table="students")
        self.assertEqual(len(students), len(table))
        for (bank, figures), row in zip(students, table):
            self.assertEqual(bank, row["题库"])
            for name, value in figures.items():
                self.assertEqual(value, row[name], name)

        # The class's figures, computed again from the attempts' table.
        attempts = self.table(table="attempts")
        for _, bank, figures in (g for g in parser.groups if g[0] == "class"):
            mine = [a for a in attempts if a["题库"] == bank]
            scores = [100 * int(a["答对"]) / int(a["答题数"]) for a in mine if a["计入统计"] == "是"]
            self.assertEqual(figures["计入统计"], str(len(scores)))
            self.assertEqual(figures["答题次数"], str(len(mine)))
            self.assertEqual(figures["未完成"], str(sum(a["状态"] == "未完成" for a in mine)))
            self.assertEqual(figures["参考人数"], str(len({a["学生"] for a in mine if a["计入统计"] == "是"})))
            self.assertEqual(figures["平均分"], f"{statistics.mean(scores):.2f}")
            self.assertEqual(figures["中位数"], f"{statistics.median(scores):.2f}")
            self.assertEqual(figures["标准差"], f"{statistics.stdev(scores):.2f}")
            self.assertEqual(figures["最高分"], f"{max(scores):.1f}")
            self.assertEqual(figures["最低分"], f"{min(scores):.1f}")
            passed = sum(s >= 60 for s in scores) / len(scores)
            self.assertEqual(figures["及格率"], f"{100 * passed:.1f}%")
            excellent = sum(s >= 85 for s in scores) / len(scores)
            self.assertEqual(figures["优秀率"], f"{100 * excellent:.1f}%")


class LongTexts(Browser):
    """A login of 2,000 letters and an English question whose blanks are U+00A0: the page keeps
    the width of the window, as Chromium lays it out."""

    def setUp(self):
        super().setUp()
        record = ("Which\u00a0of\u00a0these\u00a0structures\u00a0keeps\u00a0its\u00a0items"
                  "\u00a0in\u00a0the\u00a0order\u00a0they\u00a0came\u00a0in", "A",
                  "queue", "stack", "heap", "tree")
        self.put("questionbank1.txt", attemptlog.banktext([record]))
        w = attemptlog.Writer()
        w.attempt("x" * 2000, 1, [record], [(record, "A")])
        self.put("examresults.txt", w.text())
        self.report("-f", "html", "-o", "report.html")

    def test_the_page_keeps_the_windows_width(self):
        page = self.get("report.html").decode()
        self.assertNotIn("\u00a0", page)
        # The test's own script reads the width that the browser laid the page out in.
        script = ("<script>document.body.setAttribute('data-width', "
                  "document.documentElement.scrollWidth)</script></body>")
        self.put("report.html", page.replace("</body>", script))
        dom = self.chromium("--dump-dom", "--window-size=1100,800")
        width = int(re.search(r'data-width="(\d+)"', dom).group(1))
        self.assertLessEqual(width, 1100)


class Review(html.parser.HTMLParser):
    """The student's page as the browser holds it: each attempt's heading and score, and each
    wrong answer's heading, question, key typed and answer."""

    def __init__(self):
        super().__init__()
        self.attempts = []
        self.within = False  # in the review's section
        self.at = None  # the dict and key that the text read goes to

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "section":
            self.within = a.get("class") == "review"
        if not self.within:
            return
        wrong = self.attempts[-1]["wrong"] if self.attempts else None
        if tag == "div" and a.get("class") == "attempt":
            self.attempts.append({"heading": "", "得分": "", "wrong": []})
        elif tag == "div" and a.get("class") == "wrong":
            wrong.append({"heading": "", "text": "", "答的是": "", "正确答案": ""})
        elif tag == "h3" or (tag == "span" and a.get("data-figure") == "得分"):
            self.at = (self.attempts[-1], "heading" if tag == "h3" else "得分")
        elif tag == "h4" or a.get("class") == "text" and tag == "p" or a.get("data-figure"):
            self.at = (wrong[-1], "heading" if tag == "h4" else a.get("data-figure") or "text")

    def handle_endtag(self, tag):
        self.at = None
        if tag == "section":
            self.within = False

    def handle_data(self, data):
        if self.at:
            self.at[0][self.at[1]] += data


class StudentPage(Browser):
    def setUp(self):
        super().setUp()
        records = attemptlog.bank(4)
        self.put("questionbank1.txt", attemptlog.banktext(records))
        w = attemptlog.Writer()
        w.attempt("li", 1, records, [(records[0], "A"), (records[1], "c"), (records[2], "x")])
        w.attempt("li", 1, records, [(records[3], "D")])
        w.attempt("wang", 1, records, [(records[1], "A")])
        self.put("examresults.txt", w.text())
        self.report("-u", "li", "-f", "html", "-o", "report.html")

    def test_each_attempt_and_each_wrong_answer_with_its_options(self):
        parser = Review()
        parser.feed(self.chromium("--dump-dom"))
        self.assertEqual([(a["heading"], a["得分"]) for a in parser.attempts], [
            ("2026-12-22T08:01:00+0800 题库1(数据结构) server1", "33.3(3/3题,5秒)"),
            ("2026-12-22T08:02:00+0800 题库1(数据结构) server1", "100.0(1/1题,2秒)")])
        self.assertEqual(parser.attempts[0]["wrong"], [
            {"heading": "第2题(题库第2题)", "text": "第2题是哪个", "答的是": "c: 丙1",
             "正确答案": "B: 乙1"},
            {"heading": "第3题(题库第3题)", "text": "第3题是哪个", "答的是": "x",
             "正确答案": "C: 丙2"}])
        self.assertEqual(parser.attempts[1]["wrong"], [])
        self.assertNotIn("wang", self.get("report.html").decode())


class Header(Browser):
    """The page's header and contents, and the option table of a bank of long options."""

    def setUp(self):
        super().setUp()
        long = "一个很长的选项" * 4  # 87 bytes with its letter, of the 99 an option holds
        records = [(f"第{i}题问的是哪一个", "ABCD"[i % 4], long + "甲", long + "乙", long + "丙",
                    long + "丁") for i in range(3)]
        self.put("questionbank1.txt", attemptlog.banktext(records))
        w = attemptlog.Writer()
        for user in ("li", "wang", "zhang"):
            w.attempt(user, 1, records, [(r, "A") for r in records])
        self.put("examresults.txt", w.text())

    def test_the_header_the_contents_and_labels_on_one_line(self):
        before = time.strftime("%Y-%m-%dT%H:%M")
        self.report("-f", "html", "-o", "report.html", "--count=3", "--time-limit=20")
        page = self.get("report.html").decode()
        header = re.sub(r"<[^>]+>", " ", page[page.index("<header>"):page.index("</header>")])
        self.assertEqual(header.split(), [
            "题库", "题库1(数据结构)",
            "计入的答题开始于", "2026-12-22T08:01:00+0800", "至", "2026-12-22T08:03:00+0800",
            "报告生成于", header.split()[7], "规则",
            "计入每人第一次开始的;题数3题;时限20分钟;及格线60%,优秀线85%"])
        self.assertGreaterEqual(header.split()[7][:16], before)
        links = re.findall(r'<a href="#([^"]+)">', page)
        self.assertEqual(links, ["bank1-class", "bank1-questions", "bank1-students"])
        # The test's own script: does each link find its place, and does each row label of the
        # option tables lie on one line?
        script = ("<script>document.body.setAttribute('data-found', "
                  + repr(links) + ".filter(id => document.getElementById(id)).length);"
                  "document.body.setAttribute('data-lines', Array.from(document.querySelectorAll("
                  "'table.choices th.text')).map(th => {const r = document.createRange();"
                  "r.selectNodeContents(th); return r.getClientRects().length}).join(' '))"
                  "</script></body>")
        self.put("report.html", page.replace("</body>", script))
        dom = self.chromium("--dump-dom", "--window-size=1100,800")
        self.assertEqual(re.search(r'data-found="(\d+)"', dom).group(1), "3")
        lines = re.search(r'data-lines="([\d ]*)"', dom).group(1).split()
        self.assertEqual(lines, ["1"] * 4 * 3)  # 选项, 全部, 高分组, 低分组 of each question


if __name__ == "__main__":
    unittest.main()

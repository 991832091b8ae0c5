"""The paper's rules of exambank report on logs that real exams wrote: a retake of 1 question
beside a paper of 3, a paper left with Ctrl-C and sat again, an answer given past the time
limit."""
import csv
import io
import os
import subprocess
import time
import unittest

from harness import Session, record

EXAMBANK = os.environ["EXAMBANK"]
# Every answer is A, so what the keys typed score does not hang on the draw.
BANK = "".join(record(f"问题{n}", "A", f"甲{n}", f"乙{n}", f"丙{n}", f"丁{n}") for n in (1, 2, 3))


class Rules(Session):
    def setUp(self):
        super().setUp()
        self.writebank(1, BANK)
        with open(self.path("examresults.txt"), "wb"):
            pass

    def sit(self, count, keys):
        """A whole exam of count questions of bank 1 over a pipe, keys typed as the answers."""
        run = self.pipe(f"1\n1\n{count}\n" + "".join(k + "\n" for k in keys) + "k\n5\ny\n")
        self.assertEqual(0, run.status, run.err)

    def report(self, *args):
        out = subprocess.run([EXAMBANK, "report", *args], cwd=self.dir, capture_output=True,
                             text=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
        self.assertEqual(0, out.returncode, out.stderr)
        self.assertEqual("", out.stderr)
        return out.stdout

    def attempts(self, *args):
        out = self.report("-f", "csv", "--table=attempts", *args)
        return [(r["要求题数"], r["答题数"], r["得分"], r["状态"], r["计入统计"], r["说明"])
                for r in csv.DictReader(io.StringIO(out[1:], newline=""))]

    def test_a_retake_of_one_question_counts_only_without_the_papers_count(self):
        self.sit(3, "BBB")
        self.sit(1, "A")
        uncounted = "不计入:只要求了1题,本次考试为3题"
        self.assertEqual(self.attempts("--attempt=best"), [
            ("3", "3", "0.0", "已完成", "否", ""), ("1", "1", "100.0", "已完成", "是", "")])
        self.assertEqual(self.attempts("--attempt=best", "--count=3"), [
            ("3", "3", "0.0", "已完成", "是", ""), ("1", "1", "100.0", "已完成", "否", uncounted)])
        self.assertIn("计入统计的答题要求的题数不同(3题1次、1题1次)", self.report("--attempt=all"))
        self.assertIn("100.0(1/1题,", self.report("--count=3"))
        self.assertIn(uncounted, self.report("--count=3"))

    def test_a_paper_left_with_ctrl_c_is_the_first_and_scored_over_its_count(self):
        self.start()
        self.examine(3)
        self.expect("输入答案:")
        self.line("A")
        self.expect("输入答案:")
        self.child.sendcontrol("c")
        self.finish()
        self.sit(3, "AAA")
        self.assertEqual(self.attempts(), [
            ("3", "1", "33.3", "未完成", "是", "未完成"), ("3", "3", "100.0", "已完成", "否", "")])
        self.assertEqual(self.attempts("--attempt=first-finished"), [
            ("3", "1", "", "未完成", "否", "未完成"), ("3", "3", "100.0", "已完成", "是", "")])
        text = self.report()
        self.assertIn("平均分 33.33", text)
        self.assertRegex(text, r" 33.3\(1/3题,\d+秒\)未完成\n")
        # The question answered is in the item statistics once, the two unanswered not at all.
        out = self.report("-f", "csv")
        drawn = [r["作答次数"] for r in csv.DictReader(io.StringIO(out[1:], newline=""))]
        self.assertEqual(drawn, ["1"])

    def test_an_answer_past_the_time_limit_is_wrong(self):
        self.start()
        self.examine(2)
        self.expect("输入答案:")
        self.line("A")
        self.expect("输入答案:")
        time.sleep(4.5)  # the log's times are whole seconds: at least 4 after the begin
        self.line("A")
        self.expect("按任意键返回主界面\n")
        self.key("k")
        self.menu()
        self.assertEqual(0, self.quit())
        self.assertEqual(self.attempts(), [("2", "2", "100.0", "已完成", "是", "")])
        self.assertEqual(self.attempts("--time-limit=0.05"),
                         [("2", "2", "50.0", "已完成", "是", "超时1题")])
        self.assertRegex(self.report("--time-limit=0.05"), r" 50.0\(2/2题,\d+秒\)超时1题\n")


if __name__ == "__main__":
    unittest.main()

"""Several copies of exam in one folder, as students and a teacher with two terminals run it:
every change is made to the bank as it is when the change is saved, or refused with a line that
says why while the file stays as the other copy left it."""
import concurrent.futures
import fcntl
import os
import time
import unittest

from harness import DELETESCRIPT, EXAM, EXAM_SHORTLOCK, SHORTLOCK, Session, insertscript, record

STALE = "题库已被另一个程序改动,请重新选择要删除的试题"
BUSY = "题库正被另一个程序修改,请稍后再试"
SAVED = "保存成功!\n"
DELETED = "删除成功\n\n按任意键返回主界面\n"


def fields(n):
    """The five typed fields of question n."""
    return [f"问题{n}", f"甲{n}", f"乙{n}", "丙", "丁"]


def bank(numbers):
    """The bank file that holds questions numbers, each with the answer A."""
    return "".join(record(q, "A", *options) for q, *options in map(fields, numbers))


class Copies(Session):
    def setUp(self):
        super().setUp()
        self.writebank(1, bank([1, 2, 3]))

    def begininsert(self, copy, numbers):
        """Copy types questions numbers at command 2 and stops at the last answer's prompt:
        the batch is saved when save() types that answer."""
        with self.on(copy):
            self.choose("2", "1")
            self.expect("请输入要插入的题目数(<=50)\n")
            self.line(str(len(numbers)))
            for i, n in enumerate(numbers):
                if i:
                    self.line("A")
                self.typequestion(i + 1, fields(n))

    def save(self, copy, refusal=None):
        with self.on(copy):
            self.line("A")
            self.expect(SAVED if refusal is None else refusal + "\n保存失败!\n")
            self.key("k")
            self.menu()

    def list(self, copy):
        """Copy lists bank 1 for a deletion and stops at the number's prompt."""
        with self.on(copy):
            self.choose("4", "1")
            return self.expect("输入需要删除的题号:\n")

    def delete(self, copy, number, refusal=None):
        with self.on(copy):
            self.line(str(number))
            self.expect(DELETED if refusal is None else
                        refusal + "\n删除失败,题库未改动\n\n按任意键返回主界面\n")
            self.key("k")
            self.menu()

    def test_a_batch_goes_after_a_deletion_made_while_it_was_typed(self):
        a, b = self.startcopy(), self.startcopy()
        self.begininsert(a, [10, 11])
        self.list(b)
        self.delete(b, 1)
        self.save(a)
        self.assertEqual(bank([2, 3, 10, 11]).encode(), self.bankbytes(1))

    def test_a_deletion_listed_before_an_insertion_is_refused_and_can_be_made_again(self):
        a, b = self.startcopy(), self.startcopy()
        self.list(b)
        self.begininsert(a, [10])
        self.save(a)
        self.delete(b, 1, STALE)
        self.assertEqual(bank([1, 2, 3, 10]).encode(), self.bankbytes(1))
        self.assertIn("4.问题10\n", self.list(b))
        self.delete(b, 1)
        self.assertEqual(bank([2, 3, 10]).encode(), self.bankbytes(1))

    def test_of_two_deletions_listed_together_the_second_is_refused(self):
        # (what the first copy does after both listed, the bank it leaves); the second one
        # refuses as well where the bank holds as many questions as it listed
        rows = [("deletes", lambda a: None, [2, 3]),
                ("deletes and inserts", lambda a: (self.begininsert(a, [10]), self.save(a)),
                 [2, 3, 10])]
        for name, then, after in rows:
            with self.subTest(name):
                self.writebank(1, bank([1, 2, 3]))
                a, b = self.startcopy(), self.startcopy()
                self.list(a)
                self.list(b)
                self.delete(a, 1)
                then(a)
                self.delete(b, 2, STALE)
                self.assertEqual(bank(after).encode(), self.bankbytes(1))

    def test_two_batches_begun_on_a_bank_of_45_are_saved_only_while_they_fit(self):
        # (first batch, second batch, what the second copy is told): both copies were told
        # there is room for 5 when they began.
        rows = [(range(46, 51), range(51, 56), "题库中只能再插入0道题"),
                (range(46, 48), range(51, 56), "题库中只能再插入3道题"),
                (range(46, 48), range(51, 54), None)]
        for first, second, refusal in rows:
            with self.subTest(first=len(first), second=len(second)):
                self.writebank(1, bank(range(1, 46)))
                a, b = self.startcopy(), self.startcopy()
                self.begininsert(a, first)
                self.begininsert(b, second)
                self.save(a)
                self.save(b, refusal)
                saved = [*range(1, 46), *first, *(second if refusal is None else [])]
                self.assertEqual(bank(saved).encode(), self.bankbytes(1))
                # every question saved can be seen
                with self.on(a):
                    listing = self.listing()
                self.assertIn(f"{len(saved)}.问题{saved[-1]}\n", listing)
                self.assertNotIn("未能显示", listing)

    def test_a_piped_copy_between_the_steps_of_a_terminal_copy(self):
        # (the terminal copy's first steps, the piped copy's script and what it shows, the
        # terminal copy's last step, the bank after both)
        rows = [("insertion", lambda a: self.begininsert(a, [10]), DELETESCRIPT, "删除成功",
                 lambda a: self.save(a), [2, 3, 10]),
                ("deletion", self.list, insertscript(map(fields, [10]), "A"), "保存成功!",
                 lambda a: self.delete(a, 1, STALE), [1, 2, 3, 10])]
        for name, begin, script, shows, end, after in rows:
            with self.subTest(name):
                self.writebank(1, bank([1, 2, 3]))
                a = self.startcopy()
                begin(a)
                run = self.pipe(script, timeout=30)
                self.assertEqual(0, run.status, run.err.decode())
                self.assertIn(shows, run.out.decode())
                end(a)
                self.assertEqual(bank(after).encode(), self.bankbytes(1))

    def test_many_piped_copies_at_once_lose_no_change(self):
        os.remove(self.path("questionbank1.txt"))
        batches = [range(10 * c, 10 * c + 5) for c in range(1, 9)]
        with concurrent.futures.ThreadPoolExecutor(len(batches)) as pool:
            scripts = [insertscript(map(fields, b), "A") for b in batches]
            runs = list(pool.map(lambda s: self.pipe(s, timeout=60), scripts))
        for run in runs:
            self.assertEqual(0, run.status, run.err.decode())
            self.assertIn("保存成功!", run.out.decode())
        # each batch whole, in its own order, one after another in some order
        saved = self.bankbytes(1).decode().splitlines(keepends=True)
        pieces = {"".join(saved[i:i + 10]) for i in range(0, len(saved), 10)}
        self.assertEqual({bank(b) for b in batches}, pieces)
        self.assertEqual(80, len(saved))

        # each of these deletions of question 1 is made on the bank as it is then, or
        # refused as made on a bank that another copy changed after it was listed
        with concurrent.futures.ThreadPoolExecutor(6) as pool:
            runs = list(pool.map(lambda _: self.pipe(DELETESCRIPT, timeout=60), range(6)))
        made = 0
        for run in runs:
            self.assertEqual(0, run.status, run.err.decode())
            out = run.out.decode()
            if "删除成功" in out:
                made += 1
            else:
                self.assertIn(STALE + "\n删除失败,题库未改动\n", out)
        self.assertGreater(made, 0)
        self.assertEqual("".join(saved[2 * made:]).encode(), self.bankbytes(1))

    def test_a_copy_that_cannot_get_the_lock_gives_up_and_writes_nothing(self):
        # the insertion by the exam itself, which waits the whole LOCKSECONDS; the deletion by
        # the build that waits less
        rows = [("insertion", EXAM, 5, lambda a: self.begininsert(a, [10]),
                 lambda a: self.save(a, BUSY)),
                ("deletion", EXAM_SHORTLOCK, SHORTLOCK, self.list,
                 lambda a: self.delete(a, 1, BUSY))]
        for name, program, wait, begin, end in rows:
            with self.subTest(name):
                a = self.startcopy(program=program)
                a.timeout = 30
                begin(a)
                held = os.open(self.dir, os.O_RDONLY | os.O_DIRECTORY)
                try:
                    fcntl.flock(held, fcntl.LOCK_EX)
                    began = time.monotonic()
                    end(a)
                    self.assertGreaterEqual(time.monotonic() - began, wait)
                finally:
                    os.close(held)
                self.assertEqual(bank([1, 2, 3]).encode(), self.bankbytes(1))
                self.assertEqual(["questionbank1.txt"], os.listdir(self.dir))


if __name__ == "__main__":
    unittest.main()

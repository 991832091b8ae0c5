"""Bank files that are not plain files the user may write: a FIFO, a folder or a device is
refused at once, a symbolic link is followed, and a bank or folder the user may not write
serves exams and listings while every change is refused with the file left as it was."""
import os
import stat
import unittest

from harness import Session, record

BANK = "questionbank1.txt"
THREE = "".join(record(f"问题{n}", "A", f"甲{n}", f"乙{n}", "丙", "丁") for n in (1, 2, 3))
NEW = ["问题10", "甲10", "乙10", "丙", "丁"]
NOTOPENED = "\n不能打开questionbank.dat文件,按任何键退出程序\n"
DELETED = "删除成功\n\n按任意键返回主界面\n"
NOTDELETED = "\n删除失败,题库未改动\n\n按任意键返回主界面\n"

# Root may write any file: the refusals are seen as an unprivileged user, nobody.
NOBODY = 65534 if os.geteuid() == 0 else os.geteuid()


def asnobody():
    if os.geteuid() == 0:
        os.setgroups([])
        os.setgid(NOBODY)
        os.setuid(NOBODY)


class OddFiles(Session):
    def insert(self):
        self.choose("2", "1")
        self.expect("请输入要插入的题目数(<=50)\n")
        self.line("1")
        self.typequestion(1, NEW, "A")

    def delete(self, number, told=DELETED):
        self.choose("4", "1")
        self.expect("输入需要删除的题号:\n")
        self.line(str(number))
        self.expect(told)
        self.key("k")
        self.menu()

    def test_a_bank_that_is_no_plain_file_is_refused_at_once(self):
        rows = [("FIFO", lambda path: os.mkfifo(path)),
                ("folder", lambda path: os.mkdir(path)),
                ("link to a device", lambda path: os.symlink("/dev/null", path))]
        for name, make in rows:
            make(self.path(BANK))
            kind = stat.S_IFMT(os.lstat(self.path(BANK)).st_mode)
            for command in "134":
                with self.subTest(name, command=command):
                    self.start()
                    self.choose(command, "1")
                    self.expect(NOTOPENED)
                    self.key("k")
                    self.assertEqual(255, self.finish())
            with self.subTest(name, command="2"):
                self.start()
                self.choose("2", "1")
                self.expect("题库文件不是普通文件,不能使用\n保存失败!\n")
                self.key("k")
                self.menu()
                self.assertEqual(0, self.quit())
            self.assertEqual(kind, stat.S_IFMT(os.lstat(self.path(BANK)).st_mode))
            self.assertEqual([BANK], os.listdir(self.dir))
            if kind == stat.S_IFDIR:
                os.rmdir(self.path(BANK))
            else:
                os.remove(self.path(BANK))

    def test_a_linked_bank_is_changed_where_the_link_points(self):
        shared = self.path("shared")
        os.mkdir(shared)
        with open(os.path.join(shared, BANK), "w", encoding="utf-8") as f:
            f.write(THREE)
        os.symlink(os.path.join("shared", BANK), self.path(BANK))
        self.start()
        self.delete(1)
        self.insert()
        self.expect("保存成功!\n")
        self.key("k")
        self.menu()
        self.assertTrue(os.path.islink(self.path(BANK)))
        self.assertEqual((THREE.split("\n", 2)[2] + record(NEW[0], "A", *NEW[1:])).encode(),
                         self.bankbytes(1))
        self.assertEqual([BANK], os.listdir(shared))
        self.assertEqual(sorted([BANK, "shared"]), sorted(os.listdir(self.dir)))

    def test_what_the_user_may_not_write_is_read_but_never_changed(self):
        # (what the user may not write, how the scratch folder and the bank are made so, the
        # line that refuses a change)
        rows = [("bank file", 0o755, NOBODY, 0o444, 0, "没有写入题库文件的权限,不能写入"),
                ("folder", 0o555, 0, 0o644, NOBODY,
                 "没有在题库文件所在的文件夹中新建文件的权限,不能写入"),
                ("folder that cannot be read, so not locked", 0o333, 0, 0o644, NOBODY,
                 "不能锁定题库文件所在的文件夹,不能写入")]
        for name, foldermode, folderowner, bankmode, bankowner, refusal in rows:
            with self.subTest(name):
                os.chmod(self.dir, 0o755)
                self.writebank(1, THREE)
                os.chmod(self.path(BANK), bankmode)
                if os.geteuid() == 0:
                    os.chown(self.path(BANK), bankowner, bankowner)
                    os.chown(self.dir, folderowner, folderowner)
                os.chmod(self.dir, foldermode)
                try:
                    self.readsbutrefuses(refusal)
                finally:
                    os.chmod(self.dir, 0o755)
                self.assertEqual(THREE.encode(), self.bankbytes(1))
                self.assertEqual(bankmode, stat.S_IMODE(os.stat(self.path(BANK)).st_mode))
                self.assertEqual([BANK], os.listdir(self.dir))

    def readsbutrefuses(self, refusal):
        """As nobody: an exam and a listing of bank 1 work, an insertion and a deletion are
        refused with refusal, the insertion before a question is typed."""
        self.start(preexec=asnobody)
        self.examine(1)
        self.expect("输入答案:")
        self.line("A")
        self.expect("答对1题\n")
        self.key("k")
        self.menu()
        self.assertIn("3.问题3\n", self.listing())
        self.key("k")
        self.menu()
        self.choose("2", "1")
        self.expect(refusal + "\n保存失败!\n")
        self.key("k")
        self.menu()
        self.delete(1, refusal + NOTDELETED)
        self.assertEqual(0, self.quit())

    def test_a_leftover_at_the_old_temp_name_is_left_alone(self):
        other = self.path("other.txt")
        rows = [("FIFO", lambda path: os.mkfifo(path)),
                ("hard link to another file", lambda path: os.link(other, path))]
        for name, make in rows:
            with self.subTest(name):
                self.writebank(1, THREE)
                with open(other, "w", encoding="utf-8") as f:
                    f.write("另一个文件\n")
                make(self.path(BANK + ".tmp"))
                self.start()
                self.delete(1)
                self.assertEqual(THREE.split("\n", 2)[2].encode(), self.bankbytes(1))
                with open(other, "rb") as f:
                    self.assertEqual("另一个文件\n".encode(), f.read())
                self.assertEqual(sorted([BANK, BANK + ".tmp", "other.txt"]),
                                 sorted(os.listdir(self.dir)))
                os.remove(self.path(BANK + ".tmp"))


if __name__ == "__main__":
    unittest.main()

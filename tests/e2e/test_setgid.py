"""The shared-server setup as installed: exam setgid to a group of its own, a teacher in that
group, a student outside it, each a throwaway user made here. The student takes an exam that is
recorded in the teacher's log, and tries every way to read, change, remove or forge it. Run as
root (CI is); elsewhere it is skipped. Without the setgid install the exam changes no id."""
import os
import pwd
import grp
import shutil
import stat
import subprocess
import tempfile
import unittest

import resultlog
from banktool import EXAMBANK
from harness import EXAM, record

STRACE = shutil.which("strace")
LOG = "examresults.txt"
BANK = "".join(record(f"问题{n}", "A", "甲", "乙", "丙", "丁") for n in range(3))
EXAMSCRIPT = b"1\n1\n2\nA\nB\nk\n5\ny\n"
NOTRECORDED = "答题记录不能写入({}),本次答题不会被记录\n"
# A sanitizer build can run traced, setgid and with a library preloaded before its runtime.
SANITIZER = "detect_leaks=0:verify_asan_link_order=0"
NAME = f"ext{os.getpid() % 100000}"
# A library that, preloaded, tries to write a line into the log before main and leaves a mark
# that it ran.
FORGER = r"""
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
__attribute__((constructor)) static void forge(void)
{
	int mark = open(getenv("FORGERMARK"), O_WRONLY | O_CREAT, 0644);
	if (mark >= 0)
		close(mark);
	int fd = open("examresults.txt", O_WRONLY | O_APPEND);
	if (fd >= 0)
		write(fd, "forged\n", 7);
}
"""


def nosuid(path):
    return bool(os.statvfs(path).f_flag & os.ST_NOSUID)


def why_not():
    if os.geteuid() != 0:
        return "needs root, to make throwaway users and a setgid install"
    for tool in ("useradd", "userdel", "groupadd", "groupdel", "cc"):
        if shutil.which(tool) is None:
            return f"needs {tool}"
    return None


def sh(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)


@unittest.skipIf(why_not(), why_not())
class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.top = tempfile.mkdtemp(prefix="exam-setgid-")
        if nosuid(cls.top):
            shutil.rmtree(cls.top)
            raise unittest.SkipTest(f"{cls.top} is on a nosuid mount: the setgid bit would do nothing")
        os.chmod(cls.top, 0o755)
        cls.group, cls.teacher, cls.student = NAME + "g", NAME + "t", NAME + "s"
        sh("groupadd", "--system", cls.group)
        cls.addClassCleanup(sh, "groupdel", cls.group)
        sh("useradd", "-M", "-N", "-d", "/nonexistent", "-s", "/usr/sbin/nologin", "-G", cls.group,
           cls.teacher)
        cls.addClassCleanup(sh, "userdel", cls.teacher)
        sh("useradd", "-M", "-N", "-d", "/nonexistent", "-s", "/usr/sbin/nologin", cls.student)
        cls.addClassCleanup(sh, "userdel", cls.student)
        cls.addClassCleanup(shutil.rmtree, cls.top, True)
        # Installed as the package does it: the exam setgid to the group, mode 2755.
        prefix = os.path.join(cls.top, "usr")
        sh(os.environ["CMAKE"], "--install", os.environ["BUILD"], "--prefix", prefix)
        cls.exam = os.path.join(prefix, "bin", "exam")
        cls.exambank = os.path.join(prefix, "bin", "exambank")
        cls.gid = grp.getgrnam(cls.group).gr_gid
        os.chown(cls.exam, 0, cls.gid)
        os.chmod(cls.exam, 0o2755)

    def setUp(self):
        # The class folder: the teacher's, which students may read but not write.
        self.folder = tempfile.mkdtemp(prefix="class-", dir=self.top)
        self.own = tempfile.mkdtemp(prefix="student-", dir=self.top)
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.addCleanup(shutil.rmtree, self.own, True)
        teacher, student = pwd.getpwnam(self.teacher), pwd.getpwnam(self.student)
        for folder, user in ((self.folder, teacher), (self.own, student)):
            os.chown(folder, user.pw_uid, user.pw_gid)
            os.chmod(folder, 0o755)
            for bank in ("questionbank1.txt", "questionbank2.txt"):
                path = os.path.join(folder, bank)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(BANK)
                os.chown(path, user.pw_uid, user.pw_gid)
        made = self.run_as(self.teacher, [self.exambank, "record"])
        self.assertEqual(0, made.returncode, made.stderr)
        self.assertIn(f"属于你和组{self.group},权限0620", made.stdout.decode())
        self.log = os.path.join(self.folder, LOG)

    def run_as(self, user, args, folder=None, stdin=b"", env=None, pass_fds=()):
        entry = pwd.getpwnam(user)
        groups = [g.gr_gid for g in grp.getgrall() if user in g.gr_mem]

        def become():
            os.setgroups(groups)
            os.setgid(entry.pw_gid)
            os.setuid(entry.pw_uid)
        environment = dict(os.environ, LC_ALL="C.UTF-8", ASAN_OPTIONS=SANITIZER,
                           **(env or {}))
        return subprocess.run(args, cwd=folder or self.folder, input=stdin, capture_output=True,
                              env=environment, preexec_fn=become, timeout=60, pass_fds=pass_fds)

    def lines(self):
        with open(self.log, "rb") as f:
            data = f.read()
        good, bad = resultlog.read(data)
        self.assertEqual([], bad, data)
        return good

    def assertattempt(self, lines):
        self.assertEqual(["begin", "answer", "answer", "end"], [l.kind for l in lines])
        self.assertEqual(self.student, lines[0]["user"])

    def examine(self, folder=None, **options):
        run = self.run_as(self.student, [self.exam], folder, EXAMSCRIPT, **options)
        self.assertEqual(0, run.returncode, run.stderr)
        return run.stdout.decode()

    def test_the_teachers_log_is_made_for_the_group_and_records_the_student(self):
        st = os.stat(self.log)
        self.assertEqual((pwd.getpwnam(self.teacher).pw_uid, self.gid, 0o620),
                         (st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)))
        self.assertNotIn("答题记录", self.examine())
        self.assertattempt(self.lines())

    def test_the_student_cannot_read_truncate_remove_or_write_the_log(self):
        attacks = {
            "read": "open(LOG)",
            "truncate by open": "open(LOG, 'r+b')",
            "truncate": "os.truncate(LOG, 0)",
            "append": "open(LOG, 'ab')",
            "remove": "os.remove(LOG)",
            "rename over": "open('x', 'w') and os.rename('x', LOG)",
            "change its mode": "os.chmod(LOG, 0o666)",
        }
        self.examine()
        before = open(self.log, "rb").read()
        for name, code in attacks.items():
            with self.subTest(name):
                run = self.run_as(self.student, ["python3", "-c",
                                                 f"import os; LOG={LOG!r}; {code}"])
                self.assertNotEqual(0, run.returncode)
                self.assertIn(b"PermissionError", run.stderr)
        self.assertEqual(before, open(self.log, "rb").read())

    def test_links_in_the_students_own_folder_get_nothing(self):
        self.examine()
        before = open(self.log, "rb").read()
        os.symlink(self.log, os.path.join(self.own, LOG))
        out = self.examine(self.own)
        self.assertEqual(1, out.count(NOTRECORDED.format("符号链接太多或不允许符号链接")))
        os.remove(os.path.join(self.own, LOG))
        link = self.run_as(self.student, ["ln", self.log, LOG], self.own)
        with open("/proc/sys/fs/protected_hardlinks") as f:
            protected = f.read().strip() == "1"
        if protected:
            # The kernel refuses a hard link to a file that its maker may not write.
            self.assertNotEqual(0, link.returncode)
            self.assertFalse(os.path.lexists(os.path.join(self.own, LOG)))
        else:
            # Where it is off, the link is made and the lines of an exam in the student's
            # folder go into the log: in the student's own name, with the bank's identity
            # telling that it is not the class's bank.
            self.assertEqual(0, link.returncode)
        self.assertEqual(before, open(self.log, "rb").read())

    def test_a_preloaded_library_runs_without_the_group(self):
        forger = os.path.join(self.own, "forger.so")
        subprocess.run(["cc", "-shared", "-fPIC", "-o", forger, "-x", "c", "-"], input=FORGER.encode(),
                       check=True)
        os.chmod(forger, 0o755)
        mark = os.path.join(self.own, "ran")
        env = {"LD_PRELOAD": forger, "FORGERMARK": mark}
        # A copy without the setgid bit shows that the library does run when the loader
        # takes it; it cannot open the log there either.
        plain = os.path.join(self.own, "exam")
        shutil.copy(self.exam, plain)
        os.chmod(plain, 0o755)
        self.run_as(self.student, [plain], stdin=b"5\ny\n", env=env)
        self.assertTrue(os.path.exists(mark))
        os.remove(mark)
        self.assertIn(NOTRECORDED.format("没有权限"),
                      self.run_as(self.student, [plain], stdin=EXAMSCRIPT, env=env).stdout.decode())
        os.remove(mark)
        # The setgid exam: the loader drops LD_PRELOAD, and the attempt is recorded as it is.
        self.examine(env=env)
        self.assertFalse(os.path.exists(mark))
        self.assertattempt(self.lines())
        self.assertNotIn(b"forged", open(self.log, "rb").read())

    def test_a_hostile_environment_finds_the_group_gone(self):
        # The locale, its converters and the terminal come after the group is dropped; the
        # process that shows the menu holds the group in no id.
        env = {"GCONV_PATH": self.own, "LOCPATH": self.own, "LC_ALL": "zh_CN.GB18030"}
        self.protect_banks()
        proc = subprocess.Popen(["python3", "-c", "import os, sys; os.execv(sys.argv[1], sys.argv[1:])",
                                 self.exam], cwd=self.folder, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, env=dict(os.environ, **env),
                                preexec_fn=self.becomer(self.student))
        self.addCleanup(proc.wait)
        proc.stdout.read1(1)  # the menu is out: main has run past the drop
        with open(f"/proc/{proc.pid}/status") as f:
            status = dict(line.split(":", 1) for line in f)
        student = pwd.getpwnam(self.student)
        self.assertEqual([student.pw_gid] * 4, [int(g) for g in status["Gid"].split()])
        self.assertNotIn(str(self.gid), status["Groups"].split())
        # The log and the banks stay open, but not to the student: the process may not be
        # traced or looked into, so its descriptors cannot be reopened through /proc.
        fds = {os.readlink(f"/proc/{proc.pid}/fd/{fd}"): fd for fd in os.listdir(f"/proc/{proc.pid}/fd")}
        self.assertIn(self.log, fds)
        bank = fds[os.path.join(self.folder, "questionbank1.txt")]
        probe = self.run_as(self.student, ["python3", "-c", "import os, sys\n"
                                           "for fd in os.listdir(f'/proc/{sys.argv[1]}/fd'):\n"
                                           "    os.open(f'/proc/{sys.argv[1]}/fd/{fd}', os.O_WRONLY)",
                                           str(proc.pid)])
        self.assertIn(b"PermissionError", probe.stderr)
        probe = self.run_as(self.student, ["python3", "-c", "import sys; open(sys.argv[1]).read()",
                                           f"/proc/{proc.pid}/fd/{bank}"])
        self.assertIn(b"PermissionError", probe.stderr)
        proc.stdin.write(b"5\ny\n")
        proc.stdin.close()
        proc.stdout.read()
        proc.stdout.close()
        self.assertEqual(0, proc.wait())

    def becomer(self, user):
        entry = pwd.getpwnam(user)

        def become():
            os.setgroups([])
            os.setgid(entry.pw_gid)
            os.setuid(entry.pw_uid)
        return become

    @unittest.skipUnless(STRACE, "strace is not installed")
    def test_under_a_debugger_the_exam_has_no_group(self):
        self.examine()
        before = open(self.log, "rb").read()
        run = self.run_as(self.student, [STRACE, "-f", "-o", "/dev/null", self.exam],
                          stdin=EXAMSCRIPT)
        self.assertIn(NOTRECORDED.format("没有权限"), run.stdout.decode())
        self.assertEqual(before, open(self.log, "rb").read())

    def test_with_standard_output_closed_the_screens_never_reach_the_log(self):
        # The screens cannot be written, and the exam ends at its first read, with status 1.
        run = self.run_as(self.student, ["sh", "-c", f"exec {self.exam} >&- 2>&-"],
                          stdin=EXAMSCRIPT)
        self.assertEqual(1, run.returncode)
        self.assertEqual(0, os.path.getsize(self.log))

    def protect_banks(self):
        """The banks as a teacher keeps them from students: the teacher's, the group's, 0640."""
        run = self.run_as(self.teacher, [self.exambank, "record", "--protect-banks"])
        self.assertEqual(0, run.returncode, run.stderr)
        for bank in ("questionbank1.txt", "questionbank2.txt"):
            self.assertIn(f"{bank}: 属于你和组{self.group},权限0640", run.stdout.decode())
            st = os.stat(os.path.join(self.folder, bank))
            self.assertEqual((pwd.getpwnam(self.teacher).pw_uid, self.gid, 0o640),
                             (st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)))

    def test_only_the_owner_protects_a_bank_and_never_through_a_link(self):
        bank1, bank2 = (os.path.join(self.folder, f"questionbank{n}.txt") for n in (1, 2))
        os.chown(bank1, pwd.getpwnam(self.student).pw_uid, -1)
        os.remove(bank2)
        os.symlink(os.path.join(self.own, "questionbank2.txt"), bank2)
        run = self.run_as(self.teacher, [self.exambank, "record", "--protect-banks"])
        self.assertEqual(2, run.returncode)
        err = run.stderr.decode()
        self.assertIn("questionbank1.txt: 错误: 不是你的文件", err)
        self.assertIn("questionbank2.txt: 错误: 不能保护:", err)
        st = os.stat(os.path.join(self.own, "questionbank2.txt"))
        self.assertNotEqual(self.gid, st.st_gid)

    def test_protected_banks_are_sat_but_not_read(self):
        self.protect_banks()
        before = open(os.path.join(self.folder, "questionbank1.txt"), "rb").read()
        out = self.examine()
        self.assertIn("1.问题", out)
        self.assertIn("答对", out)
        self.assertattempt(self.lines())
        attacks = {
            "cat": ["cat", "questionbank1.txt"],
            "export": [self.exambank, "export", "-b", "1", "-f", "text"],
            "check": [self.exambank, "check", "-b", "1"],
            "copy": ["cp", "questionbank1.txt", os.path.join(self.own, "copy")],
        }
        for name, args in attacks.items():
            with self.subTest(name):
                run = self.run_as(self.student, args)
                self.assertNotEqual(0, run.returncode)
                self.assertNotIn("问题".encode(), run.stdout)
        run = self.run_as(self.student, [self.exambank, "export", "-b", "1", "-f", "text"])
        self.assertEqual(2, run.returncode)
        self.assertIn("没有权限".encode(), run.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.own, "copy")))
        self.assertEqual(before, open(os.path.join(self.folder, "questionbank1.txt"), "rb").read())

    def test_a_protected_bank_is_not_reached_through_a_students_link(self):
        self.protect_banks()
        bank = os.path.join(self.own, "questionbank1.txt")
        os.remove(bank)
        os.symlink(os.path.join(self.folder, "questionbank1.txt"), bank)
        run = self.run_as(self.student, [self.exam], self.own, b"1\n1\nk\n")
        self.assertEqual(255, run.returncode)
        self.assertNotIn("问题".encode(), run.stdout)

    def test_the_teacher_sees_her_own_change_of_a_protected_bank(self):
        self.protect_banks()
        script = "2\n1\n1\n新题\n甲\n乙\n丙\n丁\nA\nk\n3\n1\nk\n5\ny\n".encode()
        run = self.run_as(self.teacher, [self.exam], stdin=script)
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertIn("4.新题", run.stdout.decode())
        st = os.stat(os.path.join(self.folder, "questionbank1.txt"))
        self.assertEqual((self.gid, 0o640), (st.st_gid, stat.S_IMODE(st.st_mode)))

    def test_record_over_a_log_takes_it_only_with_the_exams_group(self):
        again = self.run_as(self.teacher, [self.exambank, "record"])
        self.assertEqual((0, b""), (again.returncode, again.stderr))
        self.assertIn(f"已经有了,没有改动,属于你和组{self.group},权限0620".encode(), again.stdout)
        teacher = pwd.getpwnam(self.teacher)
        own = grp.getgrgid(teacher.pw_gid).gr_name
        os.chown(self.log, -1, teacher.pw_gid)
        refused = self.run_as(self.teacher, [self.exambank, "record"])
        self.assertEqual((2, b""), (refused.returncode, refused.stdout))
        self.assertEqual(f"{LOG}: 错误: 属于组{own},不是exam安装所用的组{self.group}:exam写不进去"
                         f"(用chgrp {self.group} {LOG}改正),没有改动\n".encode(), refused.stderr)
        st = os.stat(self.log)
        self.assertEqual((teacher.pw_gid, 0o620), (st.st_gid, stat.S_IMODE(st.st_mode)))

    def test_record_needs_the_group_and_leaves_nothing_when_refused(self):
        run = self.run_as(self.student, [self.exambank, "record"], self.own)
        self.assertEqual(2, run.returncode)
        self.assertIn(f"错误: 不能把文件的组设为{self.group}:没有权限".encode(), run.stderr)
        self.assertFalse(os.path.lexists(os.path.join(self.own, LOG)))


class Plain(unittest.TestCase):
    """The exam as a plain program, not installed setgid."""

    def test_banks_are_not_protected_without_the_setgid_exam(self):
        folder = tempfile.mkdtemp(prefix="exam-plain-")
        self.addCleanup(shutil.rmtree, folder, True)
        bank = os.path.join(folder, "questionbank1.txt")
        with open(bank, "w", encoding="utf-8") as f:
            f.write(BANK)
        mode = stat.S_IMODE(os.stat(bank).st_mode)
        run = subprocess.run([EXAMBANK, "record", "--protect-banks"], cwd=folder,
                             capture_output=True, timeout=30)
        self.assertEqual(2, run.returncode)
        self.assertIn("exam没有以setgid安装", run.stderr.decode())
        self.assertEqual(mode, stat.S_IMODE(os.stat(bank).st_mode))
        self.assertFalse(os.path.exists(os.path.join(folder, LOG)))

    @unittest.skipUnless(STRACE, "strace is not installed")
    def test_the_exam_changes_no_id(self):
        folder = tempfile.mkdtemp(prefix="exam-ids-")
        self.addCleanup(shutil.rmtree, folder, True)
        with open(os.path.join(folder, LOG), "wb"):
            pass
        trace = os.path.join(folder, "trace")
        subprocess.run([STRACE, "-f", "-o", trace, "-e", "trace=/set.*[ug]id.*,setgroups", EXAM],
                       cwd=folder, input=b"5\ny\n", capture_output=True, check=True, timeout=30,
                       env=dict(os.environ, ASAN_OPTIONS=SANITIZER))
        with open(trace) as f:
            calls = [l for l in f if "(" in l]
        self.assertEqual([], calls)

    def test_with_standard_output_closed_the_screens_never_reach_the_log(self):
        # The log would take the lowest free number, 1, and get every screen.
        folder = tempfile.mkdtemp(prefix="exam-closed-")
        self.addCleanup(shutil.rmtree, folder, True)
        with open(os.path.join(folder, "questionbank1.txt"), "w", encoding="utf-8") as f:
            f.write(BANK)
        with open(os.path.join(folder, LOG), "wb"):
            pass
        for closed in (">&-", ">&- 2>&-"):
            with self.subTest(closed):
                run = subprocess.run(["sh", "-c", f'exec "$0" {closed}', EXAM], cwd=folder,
                                     input=EXAMSCRIPT, capture_output=True, timeout=30)
                self.assertEqual(1, run.returncode)
                self.assertEqual(0, os.path.getsize(os.path.join(folder, LOG)))


if __name__ == "__main__":
    unittest.main()

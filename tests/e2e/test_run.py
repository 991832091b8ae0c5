"""The run target: exam on a copy of the sample banks that is seeded once."""
import os
import subprocess
import unittest

import pexpect

from harness import CLEAR, BANKSCREEN, MENU, Session, crlf

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


class Run(Session):
    def seed(self):
        subprocess.run([os.environ["CMAKE"], f"-DSOURCE={SOURCE}/banks", f"-DDEST={self.dir}",
                        "-P", f"{SOURCE}/cmake/seedbanks.cmake"], check=True)

    def test_banks_are_seeded_once_and_never_overwritten(self):
        self.seed()
        with open(f"{SOURCE}/banks/questionbank1.txt", "rb") as f:
            self.assertEqual(f.read(), self.bankbytes(1))
        self.writebank(1, "")
        os.remove(self.path("questionbank2.txt"))
        self.seed()
        self.assertEqual(b"", self.bankbytes(1))
        with open(f"{SOURCE}/banks/questionbank2.txt", "rb") as f:
            self.assertEqual(f.read(), self.bankbytes(2))

    def test_run_target_opens_the_menu_on_the_sample_banks(self):
        self.child = pexpect.spawn(os.environ["CMAKE"], ["--build", os.environ["BUILD"], "--target", "run"],
                                   env=dict(os.environ, TERM="xterm"), encoding="utf-8", timeout=60)
        self.child.expect_exact(crlf(MENU))
        self.child.timeout = 5
        self.line("3")
        self.expect(BANKSCREEN)
        self.line("1")
        self.expect(CLEAR + "1.栈的特点是\n")
        self.expect("按任意键返回主界面\n")
        self.key("k")
        self.menu()
        self.line("5")
        self.expect("是请输入Y\t否请按任意键\n")
        self.key("y")
        self.assertEqual(0, self.finish())


if __name__ == "__main__":
    unittest.main()

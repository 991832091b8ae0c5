"""The main menu, its commands and the ways out of the program."""
import os
import signal
import termios
import unittest

import pexpect

from harness import CLEAR, MENU, Session, width


class Menu(Session):
    def test_menu_is_shown_exactly_with_an_aligned_box(self):
        self.start()
        self.assertEqual("", self.child.before)
        box = [l for l in MENU.split("\n") if l.startswith("\t\t")]
        self.assertEqual(13, len(box))
        self.assertEqual({40}, {width(l[2:]) for l in box})
        self.assertEqual(0, self.quit())

    def test_invalid_command_waits_for_a_key_and_shows_the_menu(self):
        self.start()
        for typed in ["x", "", "9", "中"]:
            with self.subTest(typed=typed):
                self.line(typed)
                self.expect(CLEAR + "你输入的指令无效,请按任意键继续执行\n")
                self.key("k")
                self.menu()

    def test_only_y_confirms_leaving(self):
        for key, leaves in [("n", False), ("\r", False), ("\x1b[A", False), ("y", True), ("Y", True)]:
            with self.subTest(key=key):
                self.start()
                self.line("5")
                self.expect(CLEAR + "是请输入Y\t否请按任意键\n")
                self.assertFalse(self.lflag() & (termios.ICANON | termios.ECHO))
                self.key(key)
                if leaves:
                    self.assertEqual(0, self.finish())
                else:
                    self.menu()
                    self.assertTrue(self.lflag() & termios.ICANON)
                    self.assertTrue(self.lflag() & termios.ECHO)
                    # a key of several bytes was taken whole: none of it reached the menu
                    self.line("5")
                    self.expect(CLEAR + "是请输入Y\t否请按任意键\n")
                    self.key("y")
                    self.assertEqual(0, self.finish())

    def test_end_of_input_at_the_menu_exits_with_status_one(self):
        self.start()
        self.child.sendeof()
        self.expect("输入已结束,程序退出")
        self.assertEqual(1, self.finish())

    def test_signal_during_a_key_wait_restores_the_terminal(self):
        for sig in [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]:
            with self.subTest(sig=sig):
                self.start()
                before = termios.tcgetattr(self.child.child_fd)
                self.line("5")
                self.expect("是请输入Y\t否请按任意键\n")
                self.assertNotEqual(before, termios.tcgetattr(self.child.child_fd))
                os.kill(self.child.pid, sig)
                self.child.expect(pexpect.EOF)
                self.assertEqual(before, termios.tcgetattr(self.child.child_fd))
                self.child.close()
                self.assertEqual(sig, self.child.signalstatus)


if __name__ == "__main__":
    unittest.main()

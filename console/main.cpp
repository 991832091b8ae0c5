// The main menu and the program loop.
#include "../bank/bank.h"
#include "../bank/heldbanks.h"
#include "../log/resultlog.h"
#include "../exam/exam.h"
#include "../maintenance/maintenance.h"
#include "console.h"

#include <cstdio>
#include <unistd.h>

namespace {

void startinterface(void)
{
	printline("\n\n\n\n");
	printline("\t\t  --------------------------------------");
	printline("\t\t  |      单项选择题标准化考试系统      |");
	printline("\t\t  |                                    |");
	printline("\t\t  |              1.答题                |");
	printline("\t\t  |                                    |");
	printline("\t\t  |              2.试题插入            |");
	printline("\t\t  |                                    |");
	printline("\t\t  |              3.显示题库题目        |");
	printline("\t\t  |                                    |");
	printline("\t\t  |              4.删除试题            |");
	printline("\t\t  |                                    |");
	printline("\t\t  |              5.退出系统            |");
	printline("\t\t  --------------------------------------");
}

void runcommand(int command)
{
	switch (command) {
	case '1':
		changeface();
		answerq(changeopenfile());
		clearscreen();
		break;
	case '2':
		printline(addtest() ? "保存成功!" : "保存失败!");
		waitkey();
		break;
	case '3':
	case '4':
		changeface();
		showtest(command == '3' ? 1 : 2, changeopenfile());
		break;
	default:
		printline("你输入的指令无效,请按任意键继续执行");
		waitkey();
	}
}

// Installed setgid, the exam holds its group only to open the attempt log and the bank files.
// It gives the group up for good, real, effective and saved, and makes sure that it cannot take
// it back, before it reads any file or the environment: the banks' contents, the locale, the
// terminal and all the rest are read as the user. Not installed so, it changes no id.
void dropgroup(void)
{
	gid_t real = getgid(), effective = getegid(), saved = effective;
	getresgid(&real, &effective, &saved);
	if (effective == real && saved == real)
		return;
	gid_t privileged = effective != real ? effective : saved;
	gid_t r, e, s;
	if (setresgid(real, real, real) != 0 || getresgid(&r, &e, &s) != 0 || r != real ||
	    e != real || s != real || setegid(privileged) == 0) {
		fputs("不能放弃程序的用户组,程序退出\n", stderr);
		_exit(1);
	}
}

} // namespace

int main(void)
{
	openresultlog();
	holdbanks();
	dropgroup();
	for (;;) {
		startinterface();
		int command = readchar();
		clearscreen();
		discardinput();
		if (command == '5') {
			printline("是请输入Y\t否请按任意键");
			int key = waitkey();
			clearscreen();
			if (key == 'y' || key == 'Y')
				return 0;
			continue;
		}
		runcommand(command);
		discardinput();
		clearscreen();
	}
}

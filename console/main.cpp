// The main menu and the program loop.
#include "../bank/bank.h"
#include "../exam/exam.h"
#include "../maintenance/maintenance.h"
#include "console.h"

static void startinterface(void)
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

static void runcommand(int command)
{
	switch (command) {
	case '1':
		changeface();
		changeopenfile();
		answerq();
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

int main(void)
{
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

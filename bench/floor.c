/* The floor the program is measured against: the same main menu printed with puts, and one
   line read. */
#include <stdio.h>

int main(void)
{
	static const char *menu[] = {
		"\n\n\n\n",
		"\t\t  --------------------------------------",
		"\t\t  |      单项选择题标准化考试系统      |",
		"\t\t  |                                    |",
		"\t\t  |              1.答题                |",
		"\t\t  |                                    |",
		"\t\t  |              2.试题插入            |",
		"\t\t  |                                    |",
		"\t\t  |              3.显示题库题目        |",
		"\t\t  |                                    |",
		"\t\t  |              4.删除试题            |",
		"\t\t  |                                    |",
		"\t\t  |              5.退出系统            |",
		"\t\t  --------------------------------------",
	};
	char line[256];
	for (unsigned i = 0; i < sizeof menu / sizeof menu[0]; i++)
		puts(menu[i]);
	fflush(stdout);
	return fgets(line, sizeof line, stdin) == NULL;
}

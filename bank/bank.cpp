#include "bank.h"

#include "shown.h"

#include "../console/console.h"
#include "errortext.h"
#include "../log/resultlog.h"

#include <cstdlib>

FILE *fp;

int loadbank(Test records[BANKSIZE], int *whole)
{
	if (fp == nullptr) {
		// The message names questionbank.dat, not the bank file that failed, as the exam's
		// screen always has: kept on purpose, so that the screen stays the one users know.
		printline("\n不能打开questionbank.dat文件,按任何键退出程序");
		waitkey();
		exit(-1);
	}
	int count = readbank(fp, records, whole);
	closebank(fp);
	// Cleared so that a second load exits above instead of reading a closed stream.
	fp = nullptr;
	return count;
}

void readfile(int index, Test record)
{
	char text[SHOWNSIZE];
	showrecord(text, sizeof text, index + 1, &record);
	printprompt("%s", text);
}

void tellunrecorded(void)
{
	if (int error = untoldfailure())
		printprompt("答题记录不能写入(%s),本次答题不会被记录\n", errortext(error));
}

/*
 * Prints the bank menu and, separately, reads lines until one gives 1 or 2, then puts that bank's
 * stream in the shared fp.
 */
#include "bank.h"

#include "../console/console.h"

void changeface(void)
{
	printline("\n\n\n\n");
	printline("\t\t--------------------------------------");
	printline("\t\t|        选择试题类型                |");
	printline("\t\t|                                    |");
	printline("\t\t|            1.数据结构              |");
	printline("\t\t|                                    |");
	printline("\t\t|            2.c/c++                 |");
	printline("\t\t|                                    |");
	printline("\t\t--------------------------------------");
}

int readbanknumber(void)
{
	int bank;
	bool read = false; // a line without a number before any number is a wrong entry
	for (;;) {
		// A failed readnumber leaves bank as it was: after 7, a line abc tests 7 again and is
		// still refused.
		read |= readnumber(&bank) == 1;
		discardinput();
		if (read && (bank == 1 || bank == 2))
			return bank;
		printline("你输入的指令不正确,请重新输入");
	}
}

int changeopenfile(void)
{
	int bank = readbanknumber();
	fp = openbank(bankfile(bank));
	if (bank == 2)
		printline("rrrrrrrrr");
	clearscreen();
	return bank;
}

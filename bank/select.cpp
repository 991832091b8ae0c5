#include "bank.h"
#include "heldbanks.h"

#include "../console/console.h"

#include <cerrno>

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

namespace {

const char WRONGBANK[] = "你输入的指令不正确,请重新输入";

// Whether number names one of the two banks.
int isbank(int number, int)
{
	if (number == 1 || number == 2)
		return 1;
	printline(WRONGBANK);
	return 0;
}

} // namespace

int readbanknumber(void)
{
	return asknumber(nullptr, WRONGBANK, isbank, 0);
}

int changeopenfile(void)
{
	int bank = readbanknumber();
	fp = openbank(bankfile(bank));
	// A bank that the teacher keeps from students is read through the exam's own descriptor.
	if (fp == nullptr && errno == EACCES)
		fp = openheldbank(bank);
	if (bank == 2)
		printline("rrrrrrrrr");
	clearscreen();
	return bank;
}

#include "exam.h"

#include "../bank/bank.h"
#include "../console/console.h"

#include <cstdlib>
#include <ctime>

int compare(char typed, char stored)
{
	// Both are taken as signed bytes, so a byte above 127 is negative and cannot wrap onto a
	// letter.
	int t = (signed char)typed;
	int s = (signed char)stored;
	if (t == s || t - 32 == s) {
		printline("答对了");
		return 1;
	}
	printprompt("答错了\n正确答案是%c\n", stored);
	return 0;
}

// How many questions to ask: at most the bank's count; 0 or less asks none.
static int readquestioncount(int count)
{
	int asked;
	bool read = false; // a line without a number before any number is a wrong entry
	for (;;) {
		printline("请输入需要答题的题目数");
		read |= readnumber(&asked) == 1;
		discardinput();
		if (!read)
			printline("输入有误,请重新输入题目数");
		else if (asked > count)
			printline("输入的题目数大于题库的题目数,请重新输入");
		else
			return asked;
	}
}

// A bank index not yet in drawn[0..i-1]. Seeded from the clock before every question, so two
// questions in one second start from the same seed and walk on along its sequence; glibc's
// rand() has a long period and its low bits are well mixed, so rand() % count reaches every
// index within a few hundred draws.
static int drawquestion(const int drawn[], int i, int count)
{
	srand((unsigned)time(nullptr));
	for (;;) {
		int index = rand() % count;
		int j = 0;
		while (j < i && drawn[j] != index)
			j++;
		if (j == i)
			return index;
	}
}

void answerq(void)
{
	Test bank[BANKSIZE];
	int drawn[BANKSIZE];
	int whole;
	int score = 0;
	int count = loadbank(bank, &whole);
	int asked = readquestioncount(count);
	for (int i = 0; i < asked; i++) {
		drawn[i] = drawquestion(drawn, i, count);
		readfile(i, bank[drawn[i]]);
		printprompt("输入答案:");
		char typed = (char)readchar();
		discardinput();
		score += compare(typed, bank[drawn[i]].answer);
	}
	printprompt("答对%d题\n", score);
	printline("按任意键返回主界面");
	waitkey();
}

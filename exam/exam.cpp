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
	int wanted;
	bool read = false; // a line without a number before any number is a wrong entry
	for (;;) {
		printline("请输入需要答题的题目数");
		read |= readnumber(&wanted) == 1;
		discardinput();
		if (!read)
			printline("输入有误,请重新输入题目数");
		else if (wanted > count)
			printline("输入的题目数大于题库的题目数,请重新输入");
		else
			return wanted;
	}
}

// A bank index not yet asked, drawn with rand() % count after seeding the generator from the
// clock, and drawn again while it names a question already asked. glibc's rand() has a long
// period and well mixed low bits, so rand() % count reaches every index within a few hundred
// draws.
//
// The generator is seeded before a question only when the second has changed since *seeded.
// That draws what seeding before every question would: seeded again with the same second, the
// sequence starts over, and the walk past indices already asked ends at the index that carrying
// on from the last draw reaches, since every index the walk passes was asked before. Seeding
// costs as much as a few hundred draws, so it is not repeated for nothing.
static int drawquestion(const bool asked[], int count, time_t *seeded)
{
	time_t now = time(nullptr);
	if (now != *seeded) {
		srand((unsigned)now);
		*seeded = now;
	}
	int index;
	do
		index = rand() % count;
	while (asked[index]);
	return index;
}

void answerq(void)
{
	Test bank[BANKSIZE];
	bool asked[BANKSIZE] = {}; // bank indices asked so far in this exam
	int whole;
	int score = 0;
	time_t seeded = -1; // no seed yet in this exam
	int count = loadbank(bank, &whole);
	int wanted = readquestioncount(count);
	for (int i = 0; i < wanted; i++) {
		int index = drawquestion(asked, count, &seeded);
		asked[index] = true;
		readfile(i, bank[index]);
		printprompt("输入答案:");
		char typed = (char)readchar();
		discardinput();
		score += compare(typed, bank[index].answer);
	}
	printprompt("答对%d题\n", score);
	printline("按任意键返回主界面");
	waitkey();
}

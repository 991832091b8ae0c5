#include "exam.h"

#include "../bank/bank.h"
#include "../log/logline.h"
#include "../log/resultlog.h"
#include "../console/console.h"

#include <cstdlib>
#include <ctime>
#include <sys/random.h>
#include <unistd.h>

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

namespace {

// Whether a bank of count records can give wanted questions; 0 or less asks none.
int fitsbank(int wanted, int count)
{
	if (wanted <= count)
		return 1;
	printline("输入的题目数大于题库的题目数,请重新输入");
	return 0;
}

// How many questions to ask: at most the bank's count; 0 or less asks none.
int readquestioncount(int count)
{
	return asknumber("请输入需要答题的题目数", "输入有误,请重新输入题目数", fitsbank, count);
}

// A key drawn once in the process and mixed into every seed: copies started in the same
// second draw apart, while within one copy a second's seed is still the same seed.
unsigned processkey(void)
{
	static unsigned key;
	static bool drawn;
	if (!drawn) {
		if (getrandom(&key, sizeof key, 0) != (ssize_t)sizeof key)
			key = (unsigned)getpid();
		drawn = true;
	}
	return key;
}

// A bank index not yet asked, drawn with rand() % count after seeding the generator from the
// clock and the process's key, and drawn again while it names a question already asked.
// glibc's rand() has a long period and well mixed low bits, so rand() % count reaches every
// index within a few hundred draws.
//
// The generator is seeded before a question only when the second has changed since *seeded.
// That draws what seeding before every question would: seeded again with the same second, the
// sequence starts over, and the walk past indices already asked ends at the index that carrying
// on from the last draw reaches, since every index the walk passes was asked before. Seeding
// costs as much as a few hundred draws, so it is not repeated for nothing.
int drawquestion(const bool asked[], int count, time_t *seeded)
{
	time_t now = time(nullptr);
	if (now != *seeded) {
		srand((unsigned)now ^ processkey());
		*seeded = now;
	}
	int index;
	do
		index = rand() % count;
	while (asked[index]);
	return index;
}

// The attempt's lines in the folder's log, where it has one: the start when the count is
// accepted, a line per answer and the score at the end, each written as it happens, so that an
// attempt cut short leaves what was answered.
void logbegin(char attempt[17], int bank, const Test records[], int count,
	      int wanted)
{
	if (recording()) {
		attemptid(attempt);
		char id[9];
		bankid(records, count, id);
		LogLine line;
		logstart(&line, "begin");
		logtext(&line, attempt);
		logtime(&line, time(nullptr));
		logtext(&line, username());
		logtext(&line, hostname());
		lognumber(&line, bank);
		logtext(&line, id);
		lognumber(&line, wanted);
		appendresult(&line);
	}
	tellunrecorded();
}

void loganswer(const char attempt[17], int place, const Test *record, char typed, int right,
	       long milliseconds)
{
	if (recording()) {
		char id[9];
		questionid(record, id);
		LogLine line;
		logstart(&line, "answer");
		logtext(&line, attempt);
		logtime(&line, time(nullptr));
		lognumber(&line, place);
		logtext(&line, id);
		logbytes(&line, &typed, 1);
		logbytes(&line, &record->answer, 1);
		lognumber(&line, right);
		lognumber(&line, milliseconds);
		logtext(&line, record->question);
		logtext(&line, record->optiona);
		logtext(&line, record->optionb);
		logtext(&line, record->optionc);
		logtext(&line, record->optiond);
		appendresult(&line);
	}
	tellunrecorded();
}

void logend(const char attempt[17], int score, int answered)
{
	if (recording()) {
		LogLine line;
		logstart(&line, "end");
		logtext(&line, attempt);
		logtime(&line, time(nullptr));
		lognumber(&line, score);
		lognumber(&line, answered);
		if (appendresult(&line))
			syncresults();
	}
	tellunrecorded();
}

long milliseconds(const struct timespec *from, const struct timespec *to)
{
	return (to->tv_sec - from->tv_sec) * 1000L + (to->tv_nsec - from->tv_nsec) / 1000000L;
}

} // namespace

void answerq(int banknumber)
{
	Test bank[BANKSIZE];
	bool asked[BANKSIZE] = {}; // bank indices asked so far in this exam
	int whole;
	int score = 0;
	time_t seeded = -1; // no seed yet in this exam
	int count = loadbank(bank, &whole);
	int wanted = readquestioncount(count);
	char attempt[17] = "";
	// An exam of no question measures nothing and leaves no line.
	if (wanted > 0)
		logbegin(attempt, banknumber, bank, count, wanted);
	for (int i = 0; i < wanted; i++) {
		int index = drawquestion(asked, count, &seeded);
		asked[index] = true;
		readfile(i, bank[index]);
		printprompt("输入答案:");
		struct timespec shown, answered;
		clock_gettime(CLOCK_MONOTONIC, &shown);
		char typed = (char)readchar();
		clock_gettime(CLOCK_MONOTONIC, &answered);
		discardinput();
		int right = compare(typed, bank[index].answer);
		score += right;
		loganswer(attempt, i + 1, &bank[index], typed, right, milliseconds(&shown, &answered));
	}
	if (wanted > 0)
		logend(attempt, score, wanted);
	printprompt("答对%d题\n", score);
	printline("按任意键返回主界面");
	waitkey();
}

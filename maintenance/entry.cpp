#include "maintenance.h"

#include "../bank/bank.h"
#include "../bank/blanks.h"
#include "../log/banklog.h"
#include "../bank/change.h"
#include "../bank/encoding.h"
#include "../console/console.h"

#include <cctype>
#include <cstring>

namespace {

const char WRONGSIZE[] = "输入有误,请重新输入题目数";

// Whether a batch of size questions can go into a bank with room for that many more.
int fitsroom(int size, int room)
{
	if (size < 1 || size > BANKSIZE) {
		printline(WRONGSIZE);
		return 0;
	}
	if (size > room) {
		printprompt("题库中只能再插入%d道题,请重新输入题目数\n", room);
		return 0;
	}
	return 1;
}

// How many questions to insert: 1 to 50, and no more than the bank has room for.
int readbatchsize(int room)
{
	return asknumber("请输入要插入的题目数(<=50)", WRONGSIZE, fitsroom, room);
}

} // namespace

enum { LINESIZE = 1024 }; // longer than any field, so a line that does not fit is too long

namespace {

// Stores a typed line of len bytes (-1 when it did not fit its buffer) in field so that it
// reads back from the bank file as one field: leading and trailing whitespace is dropped and
// every blank or tab inside becomes a no-break space. A line that cannot be stored whole is
// refused with a message; returns 1 when it was stored.
int storefield(const char *line, int len, char *field, int size)
{
	char text[2 * LINESIZE];
	int stored = 0;
	if (len >= 0) {
		const char *end = line + len;
		while (line < end && isspace((unsigned char)*line))
			line++;
		while (end > line && isspace((unsigned char)end[-1]))
			end--;
		if (showsnothing(std::string_view(line, end - line))) {
			printline("输入不能为空,请重新输入");
			return 0;
		}
		if (!isutf8(line, end - line)) {
			printline("输入不是UTF-8编码的文字,请重新输入");
			return 0;
		}
		for (; line < end; line++) {
			unsigned char c = *line;
			if ((c < 0x20 && c != '\t') || c == 0x7f || multibytecontrol(line, end - line, 0) >= 0) {
				printline("输入不能包含控制字符,请重新输入");
				return 0;
			}
			if (c == ' ' || c == '\t') {
				memcpy(text + stored, "\xC2\xA0", 2);
				stored += 2;
			} else {
				text[stored++] = (char)c;
			}
		}
	}
	if (len < 0 || stored > size - 1) {
		printprompt("输入不能超过%d个字节,请重新输入\n", size - 1);
		return 0;
	}
	memcpy(field, text, stored);
	field[stored] = '\0';
	return 1;
}

void readfield(const char *prompt, char *field, int size)
{
	char line[LINESIZE];
	do
		printprompt("%s", prompt);
	while (!storefield(line, readline(line, sizeof line), field, size));
}

// The answer letter, A to D in either case, stored as uppercase so that both cases grade right.
char readanswer(void)
{
	for (;;) {
		printline("\n请输入答案:");
		int c = toupper(readchar());
		discardinput();
		if (c >= 'A' && c <= 'D')
			return (char)c;
		printline("答案只能是A、B、C、D中的一个,请重新输入");
	}
}

void readquestion(int i, Test *record)
{
	printprompt("请输入第%d道题题目,选项和答案:\n", i + 1);
	readfield("请输入题目\n", record->question, QUESTIONSIZE);
	readfield("请输入选项A:", record->optiona, OPTIONSIZE);
	readfield("\n请输入选项B:", record->optionb, OPTIONSIZE);
	readfield("\n请输入选项C:", record->optionc, OPTIONSIZE);
	readfield("\n请输入选项D:", record->optiond, OPTIONSIZE);
	discardinput();
	record->answer = readanswer();
	clearscreen();
}

} // namespace

int addtest(void)
{
	Test batch[BANKSIZE] = {};
	changeface();
	int bank = readbanknumber();
	const char *name = bankfile(bank);
	Change change;
	int room = bankroom(name, &change);
	clearscreen();
	if (room < 0)
		return reportchange(0, &change);
	if (room == 0) {
		printline("题库已满,不能再插入试题");
		return 0;
	}
	int size = readbatchsize(room);
	for (int i = 0; i < size; i++)
		readquestion(i, &batch[i]);
	for (int i = 0; i < size; i++) {
		const Test *t = &batch[i];
		printprompt("%d.%s\n%s\t%s\t", i + 1, t->question, t->optiona, t->optionb);
		printprompt("%s\t%s\n答案:%c\n", t->optionc, t->optiond, t->answer);
	}
	// Another copy may have changed the bank meanwhile: the batch goes after what it holds now.
	if (!reportchange(appendbank(name, batch, size, &change), &change))
		return 0;
	logrecords("insert", bank, "exam", batch, size);
	tellunrecorded();
	return 1;
}

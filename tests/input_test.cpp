// Typed input as the console reads it from a script: numbers, lines, keys and discarding.
#include "../console/console.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// Makes text the whole of standard input. Each test reads all of it, so that nothing is left
// buffered for the next one.
void feed(const std::string &text)
{
	FILE *file = tmpfile();
	fwrite(text.data(), 1, text.size(), file);
	fflush(file);
	lseek(fileno(file), 0, SEEK_SET);
	dup2(fileno(file), STDIN_FILENO);
	fclose(file);
}

std::string restofline()
{
	char line[256];
	readline(line, sizeof line);
	return line;
}

TEST(ReadNumber, ParsesLikeScanfWithinInt)
{
	struct Case {
		const char *input;
		int read;
		int value; // 99 when the value must stay as it was
		const char *rest;
	} cases[] = {
		{"42\n", 1, 42, ""},
		{"\n\n   -7x\n", 1, -7, "x"},
		{"+5 6\n", 1, 5, " 6"},
		{"1abc\n", 1, 1, "abc"},
		{"abc\n", 0, 99, "abc"},
		{"中文\n", 0, 99, "中文"},
		{"-\n", 0, 99, ""},
		{"2147483647\n", 1, INT_MAX, ""},
		{"-2147483648\n", 1, INT_MIN, ""},
		{"2147483648\n", 0, 99, ""},
		{"-2147483649\n", 0, 99, ""},
		{"99999999999999999999999999\n", 0, 99, ""},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.input);
		feed(c.input);
		int value = 99;
		EXPECT_EQ(c.read, readnumber(&value));
		EXPECT_EQ(c.value, value);
		EXPECT_EQ(c.rest, restofline());
	}
}

TEST(ReadLine, IsBoundedAndReportsLongLines)
{
	char line[5];
	feed("abcd\nabcdefgh\n\nnext\n");
	EXPECT_EQ(4, readline(line, sizeof line));
	EXPECT_STREQ("abcd", line);
	EXPECT_EQ(-1, readline(line, sizeof line));
	EXPECT_STREQ("abcd", line);
	EXPECT_EQ(0, readline(line, sizeof line));
	EXPECT_STREQ("", line);
	EXPECT_EQ("next", restofline());
}

TEST(DiscardInput, DropsOnlyTheRestOfTheCurrentLine)
{
	feed("ab\ncd\nef\n");
	EXPECT_EQ('a', readchar());
	discardinput();
	EXPECT_EQ('c', readchar());
	EXPECT_EQ("d", restofline());
	discardinput(); // at the start of a line: nothing is pending, "ef" stays
	EXPECT_EQ("ef", restofline());
}

TEST(DiscardInput, AfterANumberDropsTheLineTheReadStoppedIn)
{
	struct Case {
		const char *input;
		int read;
		const char *next; // the line read after the discard
	} cases[] = {
		{"A\nnext\n", 0, "next"},       // stopped at the start of a line, took none of it
		{"\n \n中文\nnext\n", 0, "next"}, // blank lines skipped, then stopped
		{"+\nnext\n", 0, "next"},       // took the sign only
		{"12abc\nnext\n", 1, "next"},
		{"7\nnext\n", 1, "next"},       // took all but the newline
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.input);
		feed(c.input);
		int value;
		EXPECT_EQ(c.read, readnumber(&value));
		discardinput();
		EXPECT_EQ(c.next, restofline());
	}
}

// As the number prompts read: one wrong entry per line that is no number, then the number.
TEST(DiscardInput, ANumberPromptTellsEachWrongLineOnce)
{
	feed("A\n\nabc\n  \n中\n-\n 42 x\n");
	int wrong = 0, value = 0;
	while (readnumber(&value) == 0) {
		discardinput();
		ASSERT_LT(++wrong, 10);
	}
	discardinput();
	EXPECT_EQ(4, wrong);
	EXPECT_EQ(42, value);
	EXPECT_EXIT((readchar(), exit(0)), testing::ExitedWithCode(1), "输入已结束");
}

TEST(WaitKey, AfterANumberIsTheNextLine)
{
	feed("x\nk\n5\nq\n");
	int value;
	EXPECT_EQ(0, readnumber(&value));
	EXPECT_EQ('k', waitkey()); // the line the number read stopped in was the number's
	EXPECT_EQ(1, readnumber(&value));
	EXPECT_EQ('q', waitkey());
}

TEST(WaitKey, IsOneLineOfAScript)
{
	feed("xyz\n\nrest of\nq\n");
	EXPECT_EQ('x', waitkey());
	EXPECT_EQ('\n', waitkey());
	EXPECT_EQ('r', readchar());
	EXPECT_EQ('q', waitkey()); // the unread rest of a line is no key
}

// Reads more often than the input can answer; a read that met the end and returned fails.
void readall(void (*read)())
{
	for (int i = 0; i < 10; i++)
		read();
	exit(0);
}

TEST(EndOfInput, EndsTheProcessWithStatusOne)
{
	struct Case {
		const char *name;
		void (*read)();
	} cases[] = {
		{"number", [] { int n; readnumber(&n); }},
		{"character", [] { readchar(); }},
		{"line", [] { char l[8]; readline(l, sizeof l); }},
		{"key", [] { waitkey(); }},
		{"discard mid-line", [] { readchar(); discardinput(); }},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EXIT((feed("  7"), readall(c.read)), testing::ExitedWithCode(1),
			    "输入已结束");
	}
}

// Standard output that cannot be written: status 1 and a line on standard error, at the next
// read, or at the exit when no read comes.
TEST(Output, ThatCannotBeWrittenEndsWithStatusOne)
{
	struct Case {
		const char *name;
		void (*after)();
	} cases[] = {
		{"at the next read", [] { readchar(); }},
		{"at the exit", [] { exit(0); }},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EXIT((feed("x"), freopen("/dev/full", "w", stdout), printline("text"), c.after(),
			     exit(0)),
			    testing::ExitedWithCode(1), "输出未能写入\\(磁盘空间不足\\)");
	}
}

} // namespace

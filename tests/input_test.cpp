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

} // namespace

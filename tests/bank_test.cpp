// The bank file format: what the loader keeps of a file, and that written records read back.
#include "../bank/bank.h"
#include "records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iconv.h>
#include <random>
#include <string>

namespace {

struct Loaded {
	Test records[BANKSIZE];
	int count;
	int whole;
};

Loaded load(const std::string &text)
{
	Loaded l;
	FILE *file = tmpfile();
	fwrite(text.data(), 1, text.size(), file);
	rewind(file);
	l.count = readbank(file, l.records, &l.whole);
	fclose(file);
	return l;
}

std::string records(int n)
{
	std::string s;
	for (int i = 0; i < n; i++)
		s += "问题" + std::to_string(i) + "\tA\n甲\t乙\t丙\t丁\n";
	return s;
}

TEST(BankFile, WrittenRecordsReadBack)
{
	::Test written[] = {
		record("栈的特点是什么?", "先进先出", "后进先出", "随机存取", "顺序存取", 'B'),
		record("Q2", "a", "b", "c", "d", 'd'), // a lowercase answer stays lowercase
		record("含\xC2\xA0空格的题目", "x\xC2\xA0y", "b", "c", "d", 'C'),
	};
	FILE *file = tmpfile();
	for (const ::Test &t : written)
		ASSERT_TRUE(writerecord(file, &t));
	rewind(file);
	::Test got[BANKSIZE];
	int whole;
	ASSERT_EQ(3, readbank(file, got, &whole));
	fclose(file);
	EXPECT_TRUE(whole);
	for (int i = 0; i < 3; i++)
		expectsame(written[i], got[i]);
}

TEST(BankFile, LoadsWhatTheFileHolds)
{
	struct Case {
		const char *name;
		std::string text;
		int count;
		int whole;
	} cases[] = {
		{"empty file", "", 0, 1},
		{"only whitespace", "\n \r\n\t", 0, 1},
		{"one record", "Q\tA\na\tb\tc\td\n", 1, 1},
		{"last line without newline", "Q\tA\na\tb\tc\td", 1, 1},
		{"CR LF line ends", "Q\tA\r\na\tb\tc\td\r\nR\tB\r\ne\tf\tg\th\r\n", 2, 1},
		{"fields split at any whitespace", "Q  A\n\na b\tc\n d\n", 1, 1},
		{"incomplete last record", "Q\tA\na\tb\tc\td\nR\tB\ne\tf\n", 1, 0},
		{"question without answer", "Q\n", 0, 0},
		{"exactly a full bank", records(50), 50, 1},
		{"more than a full bank", records(51), 50, 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Loaded l = load(c.text);
		EXPECT_EQ(c.count, l.count);
		EXPECT_EQ(c.whole, l.whole);
	}
}

TEST(BankFile, CrLfLeavesNoCarriageReturnInFields)
{
	Loaded l = load("Q\tb\r\na\tb\tc\td\r\n");
	ASSERT_EQ(1, l.count);
	expectsame(record("Q", "a", "b", "c", "d", 'b'), l.records[0]);
}

// The bytes of a literal, NULs included.
template <size_t N> std::string bytes(const char (&text)[N])
{
	return std::string(text, N - 1);
}

// A NUL is read as if it were not there, so no field shifts; the load is then not whole, so
// that nothing rewrites the bank without it.
TEST(BankFile, NulBytesAreDroppedAndMarkTheLoad)
{
	struct Case {
		const char *name;
		std::string text;
		::Test want;
	} cases[] = {
		{"inside a field", bytes("Q\0X\tA\nb\tc\td\te\n"), record("QX", "b", "c", "d", "e", 'A')},
		{"alone between separators", bytes("Q\t\0\tA\nb\t\0\tc\td\te\n"),
		 record("Q", "b", "c", "d", "e", 'A')},
		{"before the answer", bytes("Q\t\0A\nb\tc\td\te\0\n"), record("Q", "b", "c", "d", "e", 'A')},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Loaded l = load(c.text);
		ASSERT_EQ(1, l.count);
		EXPECT_FALSE(l.whole);
		expectsame(c.want, l.records[0]);
	}
}

// A field longer than its width is cut, and never inside a UTF-8 character.
TEST(BankFile, LongFieldsAreCutAtCharacterBoundaries)
{
	struct Case {
		const char *name;
		std::string question;
		std::string option;
		std::string keptquestion;
		std::string keptoption;
		int whole;
	} cases[] = {
		{"at the width", std::string(199, 'q'), std::string(99, 'o'), std::string(199, 'q'),
		 std::string(99, 'o'), 1},
		{"one byte over", std::string(200, 'q'), std::string(100, 'o'), std::string(199, 'q'),
		 std::string(99, 'o'), 0},
		{"cut inside a character", std::string(198, 'q') + "中", std::string(97, 'o') + "文",
		 std::string(198, 'q'), std::string(97, 'o'), 0},
		{"cut after a whole character", std::string(196, 'q') + "中文", std::string(96, 'o') + "文文",
		 std::string(196, 'q') + "中", std::string(96, 'o') + "文", 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Loaded l = load(c.question + "\tA\n" + c.option + "\tb\tc\td\nnext\tB\ne\tf\tg\th\n");
		ASSERT_EQ(2, l.count);
		EXPECT_EQ(c.keptquestion, l.records[0].question);
		EXPECT_EQ(c.keptoption, l.records[0].optiona);
		EXPECT_EQ(c.whole, l.whole);
		expectsame(record("next", "e", "f", "g", "h", 'B'), l.records[1]);
	}
}

std::string togbk(const std::string &utf8)
{
	iconv_t cd = iconv_open("GBK", "UTF-8");
	char out[4096];
	char *in = (char *)utf8.data(), *o = out;
	size_t left = utf8.size(), room = sizeof out;
	EXPECT_NE((size_t)-1, iconv(cd, &in, &left, &o, &room));
	iconv_close(cd);
	return std::string(out, o - out);
}

TEST(BankFile, GbkIsDecodedToUtf8)
{
	std::string text = "栈的特点是\tB\r\n先进先出\t后进先出\t随机存取\t顺序存取\r\n"
			   "Q2\ta\r\n甲\t乙\t丙\t丁";
	Loaded l = load(togbk(text));
	ASSERT_EQ(2, l.count);
	EXPECT_TRUE(l.whole);
	expectsame(record("栈的特点是", "先进先出", "后进先出", "随机存取", "顺序存取", 'B'), l.records[0]);
	expectsame(record("Q2", "甲", "乙", "丙", "丁", 'a'), l.records[1]);
}

// 99 GBK characters, 198 bytes, fit a question; in UTF-8 they take 297.
TEST(BankFile, GbkFieldThatGrowsIsCutAndReported)
{
	std::string longest;
	for (int i = 0; i < 99; i++)
		longest += "题";
	Loaded l = load(togbk(longest + "\tA\na\tb\tc\td\n"));
	ASSERT_EQ(1, l.count);
	EXPECT_FALSE(l.whole);
	EXPECT_EQ(longest.substr(0, 198), l.records[0].question);
}

// A field that is only the start of a GB18030 character must not decode to nothing, which
// would shift every field after it once written back.
TEST(BankFile, IncompleteGbkFieldIsNeverEmptied)
{
	Loaded l = load(togbk("题目\tA\n甲\t") + "\x81" + togbk("\t丙\t丁\n"));
	ASSERT_EQ(1, l.count);
	EXPECT_NE('\0', l.records[0].optionb[0]);
	Loaded cut = load(togbk("题目\tA\n甲\t乙") + "\x81" + togbk("\t丙\t丁\n"));
	ASSERT_EQ(1, cut.count);
	EXPECT_STREQ("乙", cut.records[0].optionb);
	EXPECT_FALSE(cut.whole); // the dropped byte is not lost by a later rewrite
}

TEST(BankFile, RandomBytesLoadWithoutHarm)
{
	std::mt19937 rng(20261222);
	for (int size : {1, 7, 300, 5000, 60000}) {
		std::string text(size, '\0');
		for (char &c : text)
			c = (char)rng();
		Loaded l = load(text);
		EXPECT_LE(l.count, BANKSIZE);
		for (int i = 0; i < l.count; i++)
			EXPECT_LT(strlen(l.records[i].question), (size_t)QUESTIONSIZE);
	}
}

TEST(BankFile, RecordIsShownNumberedFromOne)
{
	testing::internal::CaptureStdout();
	readfile(6, record("Q", "a", "b", "c", "d", 'A'));
	fflush(stdout);
	EXPECT_EQ("7.Q\nA.a\tB.b\nC.c\tD.d\n", testing::internal::GetCapturedStdout());
}

} // namespace

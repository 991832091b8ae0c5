// The line reader, the checks of exambank check, and the promise between check and the loader:
// a file that check passes without errors loads whole, with exactly the fields its lines show.
#include "../bank/format.h"
#include "../bank/lines.h"
#include "../exambank/check.h"
#include "../exambank/commands.h"
#include "captured.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iconv.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A file that holds bytes, for the readers, which need to read it twice.
struct Memory {
	// fwrite is given the length, so NUL bytes inside the text reach the file too, which a C
	// string would cut short.
	explicit Memory(const std::string &bytes) : file(tmpfile())
	{
		fwrite(bytes.data(), 1, bytes.size(), file);
		// Writing leaves the position at the end. The rewind puts the first read at byte 0, and C
		// also asks for a repositioning between writing and reading the same stream.
		rewind(file);
	}
	~Memory() { fclose(file); }
	FILE *file;
};

// What check says of a file: its status and its diagnostics, one per line, without the name.
struct Verdict {
	// Warnings leave the status at 0. It is 1 as soon as one diagnostic is an error.
	int status;
	std::vector<std::string> lines;
	// Counts every record of the file, those past BANKSIZE included.
	long records;
};

// Runs checkbank over the bytes with diagnostics captured under the file name "b". Captured::lines
// strips "b:", so a diagnostic of one line starts with its number, as "2: 错误: …", while one about
// the whole file starts with a blank, as " 警告: …".
Verdict check(const std::string &bytes)
{
	Captured said("b");
	Memory in(bytes);
	Verdict v{};
	v.status = checkbank(in.file, said.d, &v.records);
	v.lines = said.lines();
	return v;
}

std::string repeat(const std::string &s, int n)
{
	std::string r;
	for (int i = 0; i < n; i++)
		r += s;
	return r;
}

// Joins the fields as they are, without checking them, so a caller can break one field on purpose
// and leave the rest of the record valid. The default options are four valid ones.
std::string record(const std::string &q, const std::string &a, const std::string &o1 = "甲",
		   const std::string &o2 = "乙", const std::string &o3 = "丙", const std::string &o4 = "丁")
{
	return q + "\t" + a + "\n" + o1 + "\t" + o2 + "\t" + o3 + "\t" + o4 + "\n";
}

std::string gb18030(const std::string &utf8)
{
	iconv_t cd = iconv_open("GB18030", "UTF-8");
	// A character takes at least one byte in UTF-8 and at most four in GB18030, so four times the
	// input is room enough whatever the text.
	std::string out(4 * utf8.size() + 4, '\0');
	char *in = (char *)utf8.data(), *o = out.data();
	size_t left = utf8.size(), room = out.size();
	// iconv returns (size_t)-1 on input it cannot convert, so text that is not valid UTF-8 fails
	// the running test here. Callers with doubtful bytes must test them first.
	EXPECT_NE(iconv(cd, &in, &left, &o, &room), (size_t)-1);
	iconv_close(cd);
	// iconv has moved o just past the last byte written, which gives the true length.
	out.resize(o - out.data());
	return out;
}

} // namespace

TEST(LineReader, GivesLinesWithNumbersBlanksAndEnds)
{
	// By its numbers the input is: 1 "a\tb" with CR LF, 2 empty, 3 blanks and a tab, 4 "c", 5
	// empty, 6 "d" without a newline. Blank lines are passed over but still counted, so the
	// numbers returned are 1, 4 and 6.
	Memory in("a\tb\r\n\n  \t\nc\n\nd");
	LineReader reader(in.file);
	ASSERT_TRUE(reader.start());
	EXPECT_FALSE(reader.gb18030());
	BankLine line;
	ASSERT_TRUE(reader.next(line));
	EXPECT_EQ(line.number, 1);
	EXPECT_EQ(line.text, "a\tb");
	EXPECT_TRUE(line.crlf);
	EXPECT_TRUE(line.ended);
	ASSERT_TRUE(reader.next(line));
	EXPECT_EQ(line.number, 4);
	EXPECT_EQ(line.text, "c");
	EXPECT_EQ(line.blanks, 2);
	ASSERT_TRUE(reader.next(line));
	EXPECT_EQ(line.number, 6);
	EXPECT_EQ(line.blanks, 1);
	EXPECT_FALSE(line.ended);
	EXPECT_FALSE(reader.next(line));
	EXPECT_EQ(reader.blanksatend(), 0);
	EXPECT_EQ(reader.crlfs(), 1);
}

TEST(LineReader, KeepsTheStartOfAHugeLineAndCountsTheRest)
{
	// The 17 bytes over keep the length from being a multiple of LINEKEEP, so the end of the line
	// does not fall on the edge of a piece of that size.
	std::string huge(3 * LINEKEEP + 17, 'x');
	Memory in(huge + "\r\nnext\n\n\n");
	LineReader reader(in.file);
	ASSERT_TRUE(reader.start());
	BankLine line;
	ASSERT_TRUE(reader.next(line));
	// length is that of the whole line without its CR LF, though text holds just the first
	// LINEKEEP bytes. This is how a caller can report the true size of a line it did not keep.
	EXPECT_EQ(line.length, huge.size());
	EXPECT_EQ(line.text.size(), (size_t)LINEKEEP);
	EXPECT_TRUE(line.crlf);
	ASSERT_TRUE(reader.next(line));
	EXPECT_EQ(line.text, "next");
	EXPECT_EQ(line.number, 2);
	EXPECT_FALSE(reader.next(line));
	EXPECT_EQ(reader.blanksatend(), 2);
	// The huge line, "next" and two blank lines make four: blank lines at the end count as well.
	EXPECT_EQ(reader.lines(), 4);
}

TEST(LineReader, TellsGb18030AndDecodesItsFields)
{
	Memory in(gb18030(record("栈的特点是", "B")));
	LineReader reader(in.file);
	ASSERT_TRUE(reader.start());
	EXPECT_TRUE(reader.gb18030());
	BankLine question, options;
	ASSERT_EQ(reader.nextrecord(question, options), 2);
	std::vector<LineField> fields;
	splitline(question, true, fields);
	ASSERT_EQ(fields.size(), 2u);
	EXPECT_EQ(fields[0].text, "栈的特点是");
	// Five Chinese characters take two bytes each in the GB18030 file and three each in UTF-8.
	// stored is the size in the file, 10, and length() here is the decoded size, 15.
	EXPECT_EQ(fields[0].stored, 10u);
	EXPECT_EQ(fields[0].length(), 15u);
	EXPECT_EQ(reader.nextrecord(question, options), 0);
}

TEST(LineReader, ReadsAFieldAsTheLoaderDoes)
{
	struct Case {
		std::string bytes, text;
		bool edges;
		char split;
		bool nul;
		long control;
	} cases[] = {
		{"栈", "栈", false, 0, false, -1},
		{" 栈\v", "栈", true, 0, false, -1},
		{"a b", "a b", false, ' ', false, -1},
		{"a\fb\vc", "a\fb\vc", false, '\f', false, -1},
		{"a\rb", "a\rb", false, '\r', false, -1},
		{std::string("a\0b", 3), std::string("a\0b", 3), false, 0, true, -1},
		{"a\x01", "a\x01", false, 0, false, 1},
		{"a\x7f", "a\x7f", false, 0, false, 0x7f},
		{"a\u0085", "a\u0085", false, 0, false, 0x85},
		{"a\u00a0b\u3000c", "a\u00a0b\u3000c", false, 0, false, -1},
		{"a\u202eb", "a\u202eb", false, 0, false, 0x202e},
		{"a\u2067b\u0001", "a\u2067b\u0001", false, 0, false, 0x2067},
		{"\u061ca", "\u061ca", false, 0, false, 0x61c},
		{"a\u2028", "a\u2028", false, 0, false, 0x2028},
		{"“a”\u2030\u2065\u206a\u061b", "“a”\u2030\u2065\u206a\u061b", false, 0, false, -1},
		{"  ", "", true, 0, false, -1},
	};
	for (const Case &c : cases) {
		LineField f;
		readfield(c.bytes, false, f);
		EXPECT_EQ(f.text, c.text) << c.bytes;
		EXPECT_EQ(f.edges, c.edges) << c.bytes;
		EXPECT_EQ(f.split, c.split) << c.bytes;
		EXPECT_EQ(f.nul, c.nul) << c.bytes;
		EXPECT_EQ(f.control, c.control) << c.bytes;
	}
}

// Widths are in bytes: 67 Chinese characters make 201, over the 199 kept of a question, while 33
// make exactly the 99 kept of an option. For GB18030 both sizes matter. 80 Chinese characters are
// 160 bytes in the file but 240 in UTF-8, and 240 is reported. An x, 29 no-break blanks and an x
// are 60 bytes in UTF-8, but each such blank takes four in the file, and 29 * 4 + 2 = 118 is
// reported.
TEST(Check, ReportsEachProblemAtItsLine)
{
	std::string ok = record("栈的特点是", "B");
	struct Case {
		const char *name;
		std::string bytes;
		int status;
		std::vector<std::string> expect; // each the start of one diagnostic, in order
	} cases[] = {
		{"clean", ok + record("队列", "A", "a\u00a0b", "全角\u3000空格"), 0, {}},
		{"empty file", "", 0, {}},
		{"no newline at the end", ok.substr(0, ok.size() - 1), 0, {}},
		{"blank in the question", record("栈的 特点", "B"), 1,
		 {"1: 错误: 题目中有空格:考试在这里把它分开"}},
		{"vertical tab, form feed and CR inside", record("a\vb", "B", "c\fd", "e\rf"), 1,
		 {"1: 错误: 题目中有垂直制表符", "2: 错误: 选项A中有换页符", "2: 错误: 选项B中有回车符"}},
		{"question line without a tab", "栈的特点是 B\n甲\t乙\t丙\t丁\n", 1,
		 {"1: 错误: 题目行应是题目、一个制表符和答案,这一行没有制表符", "1: 错误: 题目中有空格"}},
		{"question line with two tabs", "栈的\t特点是\tB\n甲\t乙\t丙\t丁\n", 1,
		 {"1: 错误: 题目行应是题目、一个制表符和答案,这一行有2个制表符"}},
		{"three options", "Q\tA\n甲\t乙\t丙 丁\n", 1,
		 {"2: 错误: 选项行应是四个以制表符分开的选项,这一行有3个", "2: 错误: 选项C中有空格"}},
		{"an empty option", "Q\tA\n甲\t\t丙\t丁\n", 1, {"2: 错误: 选项B为空"}},
		// A tab too many leaves an empty field, named by its place: the question and the
		// answer, or the options, are all there.
		{"two tabs before the answer", "题二\t\tC\n甲\t乙\t丙\t丁\n", 1,
		 {"1: 错误: 题目行应是题目、一个制表符和答案,这一行有2个制表符", "1: 错误: 第1和第2个制表符相连,中间是空的"}},
		{"a tab after the answer", "题二\tC\t\n甲\t乙\t丙\t丁\n", 1,
		 {"1: 错误: 题目行应是题目、一个制表符和答案,这一行有2个制表符", "1: 错误: 行尾多了一个制表符"}},
		{"no answer and a tab too many", "题二\t\t\n甲\t乙\t丙\t丁\n", 1,
		 {"1: 错误: 题目行应是题目、一个制表符和答案,这一行有2个制表符", "1: 错误: 答案为空", "1: 错误: 行尾多了一个制表符"}},
		{"two tabs between options", "Q\tA\n甲\t\t乙\t丙\t丁\n", 1,
		 {"2: 错误: 选项行应是四个以制表符分开的选项,这一行有5个", "2: 错误: 第1和第2个制表符相连,中间是空的"}},
		{"an empty answer", "Q\t\n甲\t乙\t丙\t丁\n", 1, {"1: 错误: 答案为空"}},
		{"lowercase answer", record("Q", "c"), 1, {"1: 错误: 答案是小写字母c:考试会把大写的答案判为错,应写作C"}},
		{"answer out of range", record("Q", "E"), 1, {"1: 错误: 答案应是A、B、C、D中的一个字母"}},
		{"answer of two letters", record("Q", "AB"), 1, {"1: 错误: 答案应是A、B、C、D中的一个字母,这里是“AB”"}},
		{"full-width answer", record("Q", "\uFF22") + record("R", "\uFF44"), 1,
		 {"1: 错误: 答案是全角字母\uFF22:考试会把它判为错,应写作B",
		  "3: 错误: 答案是全角字母\uFF44:考试会把它判为错,应写作D"}},
		{"full-width letter past D", record("Q", "\uFF25"), 1, {"1: 错误: 答案应是A、B、C、D中的一个字母,这里是“\uFF25”"}},
		{"NUL", record(std::string("Q\0", 2), "A"), 1, {"1: 错误: 题目中有NUL字节:考试读入时会丢掉它"}},
		{"control character", record("Q", "A", "a\x1b[31m"), 1, {"2: 错误: 选项A中有控制字符U+001B"}},
		{"blanks at the ends", record(" Q", "A ", "甲 "), 0,
		 {"1: 警告: 题目首尾有空白", "1: 警告: 答案首尾有空白", "2: 警告: 选项A首尾有空白"}},
		{"no-break and ideographic blanks at the ends", record("Q\u00a0", "A", "\u3000甲"), 0,
		 {"1: 警告: 题目首尾有不换行空格或全角空格", "2: 警告: 选项A首尾有不换行空格或全角空格"}},
		{"nothing but such blanks", record("Q", "A", "\u00a0\u3000"), 1,
		 {"2: 错误: 选项A为空", "2: 警告: 选项A首尾有不换行空格或全角空格"}},
		// What shows nothing is empty, whatever its bytes; bidirectional controls and the
		// line and paragraph separators are control characters.
		{"nothing that shows", record("\u200b\u200b", "A", "\u3164", "\ufeff", "\u2060\ufe0f"),
		 1, {"1: 错误: 题目为空", "2: 错误: 选项A为空", "2: 错误: 选项B为空", "2: 错误: 选项C为空"}},
		{"an answer that shows nothing", record("Q", "\u200b"), 1, {"1: 错误: 答案为空"}},
		{"bidi controls", record("Q", "A", "\u202e甲乙", "\u2066乙\u2069", "\u200f丙"), 1,
		 {"2: 错误: 选项A中有控制字符U+202E", "2: 错误: 选项B中有控制字符U+2066",
		  "2: 错误: 选项C中有控制字符U+200F"}},
		{"line and paragraph separators", record("a\u2028b", "A", "甲\u2029"), 1,
		 {"1: 错误: 题目中有控制字符U+2028", "2: 错误: 选项A中有控制字符U+2029"}},
		{"characters that XML cannot hold", record("Q\uffff", "A", "\ufffe甲"), 0,
		 {"1: 警告: 题目中有字符U+FFFF:导出为xlsx或Moodle XML时写不进去", "2: 警告: 选项A中有字符U+FFFE"}},
		{"widest fields", record(repeat("x", 199), "A", repeat("y", 99), repeat("中", 33)), 0, {}},
		{"question too long", record(repeat("中", 67), "A"), 1, {"1: 错误: 题目长201字节:考试只保留199字节"}},
		{"option too long", record("Q", "A", "甲", repeat("y", 100)), 1, {"2: 错误: 选项B长100字节:考试只保留99字节"}},
		{"incomplete record", ok + "Q\tA\n", 1, {"3: 错误: 最后一道题不完整:题目行后没有选项行"}},
		{"blank lines", "\n" + ok + "\n \t\n" + record("Q", "A") + "\n", 0,
		 {"1: 警告: 空行", "4: 警告: 2个空行", "8: 警告: 空行"}},
		{"CR LF once", "Q\tA\r\n甲\t乙\t丙\t丁\r\n" + record("R", "A"), 0,
		 {"1: 警告: 行尾是CR LF:考试照样能读"}},
		{"same question twice", ok + record("Q", "A") + ok, 0, {"5: 警告: 这道题与第1行的题目相同"}},
		{"a line longer than any record", record(repeat("x", 70000), "A"), 1, {"1: 错误: 这一行长70002字节"}},
		{"GB18030", gb18030(ok), 0, {" 警告: 文件不是UTF-8编码,是GBK(GB18030):考试能读它,第一次写入时会把它转换为UTF-8"}},
		{"GB18030 that grows past the width", gb18030(record(repeat("中", 80), "A")), 1,
		 {"1: 错误: 题目长240字节:考试只保留199字节", " 警告: 文件不是UTF-8编码"}},
		{"GB18030 whose file bytes pass the width", gb18030(record("Q", "A", "x" + repeat("\u00a0", 29) + "x")), 1,
		 {"2: 错误: 选项A长118字节:考试只保留99字节", " 警告: 文件不是UTF-8编码"}},
		{"a lone CR at the very end", "Q\tA\n甲\t乙\t丙\t丁\r", 0, {"2: 警告: 选项D首尾有空白"}},
		{"byte order mark", "\xEF\xBB\xBF" + ok, 0, {"1: 警告: 文件以BOM(U+FEFF)开头"}},
		{"neither UTF-8 nor GB18030", "Q\tA\n\xff\xff\t乙\t丙\t丁\n", 1, {"2: 错误: 这一行既不是UTF-8也不是GBK(GB18030)编码"}},
	};
	for (const Case &c : cases) {
		Verdict v = check(c.bytes);
		EXPECT_EQ(v.status, c.status) << c.name;
		// The count must match exactly, so a diagnostic too many fails as well as a missing one.
		// ASSERT ends the test here, because the loop below indexes v.lines by the size of
		// c.expect.
		ASSERT_EQ(v.lines.size(), c.expect.size()) << c.name << ": " << ::testing::PrintToString(v.lines);
		// rfind with position 0 can match at the start only, so an expected text may leave out the
		// tail of its diagnostic but not its line number.
		for (size_t i = 0; i < c.expect.size(); i++)
			EXPECT_EQ(v.lines[i].rfind(c.expect[i], 0), 0u) << c.name << ": " << v.lines[i];
	}
}

TEST(Check, TheFiftyFirstRecordIsReportedOnce)
{
	std::string bank;
	// The numbers keep the questions distinct. Equal ones would add warnings about repeated
	// questions and upset the count of diagnostics below.
	for (int i = 0; i < BANKSIZE; i++)
		bank += record(std::string("Q").append(std::to_string(i)), "A");
	EXPECT_EQ(check(bank).status, 0);
	bank += record("R", "A") + record("S", "A");
	Verdict v = check(bank);
	EXPECT_EQ(v.status, 1);
	EXPECT_EQ(v.records, BANKSIZE + 2);
	ASSERT_EQ(v.lines.size(), 1u);
	EXPECT_EQ(v.lines[0].rfind("101: 错误: 这是第51道题", 0), 0u) << v.lines[0];
}

// The promise between check and the loader, judged by a reading of the lines of its own: a
// file that check passes without errors loads whole, with the fields its lines show.
namespace {

// Removes the six ASCII blanks and nothing else. U+00A0 and U+3000 at the ends stay part of the
// field: check gives just a warning for them, so they must also be found in what the loader read.
std::string trim(const std::string &s)
{
	size_t a = s.find_first_not_of(" \t\n\v\f\r"), b = s.find_last_not_of(" \t\n\v\f\r");
	return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Keeps empty pieces: n separators give n + 1 parts, so "a\t\tb" gives "a", "" and "b", and an
// empty string gives one empty part. An extra tab thus shows up as an extra field.
std::vector<std::string> split(const std::string &s, char c)
{
	std::vector<std::string> parts;
	size_t start = 0, at;
	while ((at = s.find(c, start)) != std::string::npos) {
		parts.push_back(s.substr(start, at - start));
		start = at + 1;
	}
	parts.push_back(s.substr(start));
	return parts;
}

std::string fromgb18030(const std::string &s)
{
	iconv_t cd = iconv_open("UTF-8", "GB18030");
	// Two bytes of GB18030 become at most three of UTF-8, and four bytes at most four, so twice
	// the input is enough.
	std::string out(2 * s.size() + 1, '\0');
	char *in = (char *)s.data(), *o = out.data();
	size_t left = s.size(), room = out.size();
	bool ok = iconv(cd, &in, &left, &o, &room) != (size_t)-1;
	iconv_close(cd);
	out.resize(o - out.data());
	// Bytes that do not decode come back unchanged instead of failing the test here, so the
	// comparison with the loader decides.
	return ok ? out : s;
}

// Converting UTF-8 to UTF-8 makes iconv validate every byte. The output is no longer than the
// input, so the buffer cannot run out and pass for a bad byte.
bool isutf8(const std::string &s)
{
	iconv_t cd = iconv_open("UTF-8", "UTF-8");
	std::string out(s.size() + 1, '\0');
	char *in = (char *)s.data(), *o = out.data();
	size_t left = s.size(), room = out.size();
	bool ok = iconv(cd, &in, &left, &o, &room) != (size_t)-1 && left == 0;
	iconv_close(cd);
	return ok;
}

// The six fields of each record as a person reads the lines: blank lines skipped, each line
// split at tabs, each field trimmed; the question line's answer after its tab.
std::vector<std::vector<std::string>> shown(const std::string &bytes)
{
	// The encoding is judged for the whole file: one sequence that is not UTF-8 makes every line
	// be decoded as GB18030.
	bool gb = !isutf8(bytes);
	std::vector<std::string> lines;
	// Lines can be cut before decoding, because the later bytes of a GB18030 character are 0x30 or
	// above and so are not a newline, a CR or a blank.
	for (std::string line : split(bytes, '\n')) {
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		if (!trim(line).empty())
			lines.push_back(gb ? fromgb18030(line) : line);
	}
	std::vector<std::vector<std::string>> records;
	// Pairs the lines that are left. An odd last line is dropped, which does not matter for a file
	// that passed, since check calls an incomplete record an error.
	for (size_t i = 0; i + 1 < lines.size(); i += 2) {
		std::vector<std::string> q = split(lines[i], '\t'), o = split(lines[i + 1], '\t');
		// Holds the question, the answer and the four options in that order. A line with too many
		// or too few tabs gives a count other than six, which expectloadsasshown refuses.
		std::vector<std::string> r;
		for (const std::string &f : q)
			r.push_back(trim(f));
		for (const std::string &f : o)
			r.push_back(trim(f));
		records.push_back(r);
	}
	return records;
}

// Whether the loader reads bytes whole as the records their lines show.
void expectloadsasshown(const std::string &bytes, const std::string &name)
{
	std::vector<std::vector<std::string>> expect = shown(bytes);
	Memory in(bytes);
	// Test is the bank's record here, not ::testing::Test. BANKSIZE entries are enough for a file
	// that passed, as check reports a record beyond them as an error.
	Test records[BANKSIZE];
	int whole;
	int count = readbank(in.file, records, &whole);
	EXPECT_TRUE(whole) << name;
	// A failed ASSERT returns from this helper only, not from the test that called it, which is
	// why the long loops ask HasFailure afterwards.
	ASSERT_EQ((size_t)count, expect.size()) << name;
	for (int i = 0; i < count; i++) {
		const Test &t = records[i];
		const auto &e = expect[i];
		ASSERT_EQ(e.size(), 6u) << name;
		EXPECT_EQ(t.question, e[0]) << name;
		// The record holds the answer as a single char. Made into a string, it can equal the field
		// shown only if that field is exactly one byte.
		EXPECT_EQ(std::string(1, t.answer), e[1]) << name;
		EXPECT_EQ(t.optiona, e[2]) << name;
		EXPECT_EQ(t.optionb, e[3]) << name;
		EXPECT_EQ(t.optionc, e[4]) << name;
		EXPECT_EQ(t.optiond, e[5]) << name;
	}
}

// A bank made of records that are mostly right, with now and then a piece that is not.
std::string generated(std::mt19937 &random)
{
	// Order matters in these three lists: pick is told how many leading entries are well-formed,
	// eight texts, four answers and three line ends. A new entry that is not well-formed belongs
	// after those.
	static const std::vector<std::string> texts = {
		"栈", "队列", "a", "x1", "a\u00a0b", "全\u3000角", "中文", "(", "\u00a0", "\u3000", "\xd6\xd0", "\xff", " ", "\t",
		"\v", "\f", "\r", std::string("\0", 1), "\x01", "\u0085", "\xef\xbb\xbf", repeat("长", 40),
	};
	static const std::vector<std::string> answers = {"A", "B", "C", "D", "a", "E", "AB", " C", ""};
	static const std::vector<std::string> ends = {"\n", "\n", "\n", "\r\n", "\r", "\n\n", " \n", ""};
	auto pick = [&](const std::vector<std::string> &from, int usual) {
		// usually one of the first usual entries, which are well-formed
		std::uniform_int_distribution<size_t> any(0, from.size() - 1), good(0, usual - 1);
		// Seven times in eight a well-formed entry is taken, otherwise any entry, which may be
		// well-formed too. For the answers, 5 of the 9 are odd, so about 1/8 * 5/9, or 7 in 100,
		// come out odd.
		return random() % 8 ? from[good(random)] : from[any(random)];
	};
	auto field = [&] {
		std::string f = pick(texts, 8);
		// Each further piece has a chance of one in three, so fields are mostly short, but a few
		// add up past the width that the exam keeps.
		while (random() % 3 == 0)
			f += pick(texts, 8);
		return f;
	};
	std::string bank;
	// From none to five records, so the empty file is tried as well and the BANKSIZE limit is not
	// reached.
	int records = random() % 6;
	for (int r = 0; r < records; r++) {
		bank += field() + (random() % 16 ? "\t" : "\t\t") + pick(answers, 4) + pick(ends, 3);
		for (int o = 0; o < 4; o++)
			bank += field() + (o < 3 ? (random() % 20 ? "\t" : " ") : "");
		bank += pick(ends, 3);
	}
	// Pieces such as "\xff" can leave the bank invalid as UTF-8, and gb18030 would then fail the
	// test, so such a bank stays as it is.
	if (random() % 4 == 0 && isutf8(bank))
		bank = gb18030(bank);
	return bank;
}

} // namespace

TEST(CheckAndLoader, AFileWithoutErrorsLoadsAsItsLinesShow)
{
	// A fixed seed gives the same random numbers on each run, so a failure can be met again.
	std::mt19937 random(20261222);
	int passed = 0, failed = 0;
	for (int i = 0; i < 20000; i++) {
		std::string bank = generated(random);
		if (check(bank).status != 0) {
			failed++;
			continue;
		}
		passed++;
		expectloadsasshown(bank, ::testing::PrintToString(bank));
		// Stops at the first bank that breaks the promise, rather than printing the failures of
		// thousands more.
		if (::testing::Test::HasFailure())
			return;
	}
	// the generator must give both kinds, or the promise is tried on nothing
	EXPECT_GT(passed, 1000);
	EXPECT_GT(failed, 1000);
}

TEST(CheckAndLoader, TheFuzzCorpusKeepsThePromise)
{
	for (const char *folder : {FUZZ_CORPUS "/bank", FUZZ_CORPUS "/lines"}) {
		DIR *dir = opendir(folder);
		// A missing folder must fail, or the test would pass without having read a file.
		ASSERT_NE(dir, nullptr) << folder;
		while (struct dirent *e = readdir(dir)) {
			if (e->d_name[0] == '.')
				continue;
			std::string path = std::string(folder) + "/" + e->d_name;
			std::ifstream in(path, std::ios::binary);
			std::string bank((std::istreambuf_iterator<char>(in)), {});
			// The promise covers files without errors only, so the others are passed over.
			if (check(bank).status == 0)
				expectloadsasshown(bank, path);
		}
		closedir(dir);
	}
}

namespace {

// fix on files of a scratch folder: what it writes, and that it writes nothing it cannot mend.
class Fix : public ScratchFolder {
protected:
	void SetUp() override
	{
		// The base class is set up first, since path is built from its folder.
		ScratchFolder::SetUp();
		path = folder + "/questionbank1.txt";
	}
	void write(const std::string &bytes)
	{
		// The unnamed stream is destroyed at the end of the statement, which flushes and closes
		// the file before anything else reads it.
		std::ofstream(path, std::ios::binary) << bytes;
	}
	std::string read()
	{
		std::ifstream in(path, std::ios::binary);
		return std::string((std::istreambuf_iterator<char>(in)), {});
	}
	// Runs fix on the file; what it prints for people goes nowhere.
	int fix()
	{
		std::string command = "fix";
		char *argv[] = {command.data(), path.data(), nullptr};
		// Text already waiting in stdout's buffer must go out before descriptor 1 is redirected,
		// or it would be lost in /dev/null.
		fflush(stdout);
		int saved = dup(1), null = open("/dev/null", O_WRONLY);
		dup2(null, 1);
		int status = fixcommand(2, argv);
		// Pushes out what fixcommand left in the buffer while descriptor 1 still leads to
		// /dev/null. After the dup2 below it would appear in the test's output.
		fflush(stdout);
		dup2(saved, 1);
		// Both descriptors must be closed on each call, as one test calls this 2000 times and
		// would run out of them.
		close(saved);
		close(null);
		return status;
	}
	std::string path;
};

} // namespace

TEST_F(Fix, RewritesWhatItCanReadUnambiguously)
{
	// In the first case the last tab of the question line is the one before the answer, so the
	// earlier tab counts as a blank of the question and becomes U+00A0. Blanks around " 随机 " are
	// dropped, those inside a field are kept as U+00A0, and the answer b becomes B.
	struct Case {
		const char *name;
		std::string before, after;
	} cases[] = {
		{"blanks and tabs inside become U+00A0", "栈的 特点\t是\tb\n先进 先出\t后进先出\t 随机 \t顺序\n",
		 record("栈的\u00a0特点\u00a0是", "B", "先进\u00a0先出", "后进先出", "随机", "顺序")},
		{"CR LF, blank lines and a missing newline", "\r\nQ\tA\r\n\r\n甲\t乙\t丙\t丁\r\n\n \nR\tC\n1\t2\t3\t4",
		 record("Q", "A") + record("R", "C", "1", "2", "3", "4")},
		{"no-break and ideographic blanks at the ends go, full-width answers become A to D",
		 record("\u00a0Q\u3000", "\uFF21", "甲\u00a0", "\u3000乙") + record("R", "\uFF43"),
		 record("Q", "A") + record("R", "C")},
		{"the byte order mark goes", "\xEF\xBB\xBF Q\tA\n甲\t乙\t丙\t丁\n", record("Q", "A")},
		{"GB18030 becomes UTF-8", gb18030("队列\tA\r\n先进先出\t后进先出\t随机\t顺序\r\n"),
		 record("队列", "A", "先进先出", "后进先出", "随机", "顺序")},
	};
	for (const Case &c : cases) {
		write(c.before);
		EXPECT_EQ(fix(), 0) << c.name;
		EXPECT_EQ(read(), c.after) << c.name;
		// Not even a warning may remain, which asks more than status 0.
		EXPECT_EQ(check(read()).lines.size(), 0u) << c.name;
	}
}

TEST_F(Fix, LeavesABankThatNeedsNothingAsItIs)
{
	std::string bank = record("Q", "A") + record("R", "B");
	write(bank);
	struct stat before, after;
	ASSERT_EQ(stat(path.c_str(), &before), 0);
	EXPECT_EQ(fix(), 0);
	ASSERT_EQ(stat(path.c_str(), &after), 0);
	// The same inode shows that the file was not replaced by a new one, which equal bytes alone
	// would not tell.
	EXPECT_EQ(before.st_ino, after.st_ino);
	EXPECT_EQ(read(), bank);
}

TEST_F(Fix, WritesNothingWhenALineCannotBeRead)
{
	// One record that cannot be mended holds back the whole file. In the last bank the first
	// question just needs its end trimmed, but the second, 198 letters, a blank and a letter,
	// would be stored as 198 + 2 + 1 = 201 bytes, over the 199 allowed.
	for (std::string bank : {
		     std::string("Q A\n甲\t乙\t丙\t丁\n"),    // no tab before the answer
		     std::string("Q\tA\n甲 乙\t丙\t丁\n"),     // three options
		     std::string("Q\tA\n甲\t乙\t丙\t丁\nR\tB\n"), // incomplete
		     record("Q", "E"),                          // no such answer
		     record("Q", "A", "", "乙"),                // empty option
		     record("Q", "A", "a\x01"),                // control character
		     record(repeat("x", 199) + " ", "A") + record(repeat("x", 198) + " y", "A"), // grows too long
	     }) {
		write(bank);
		EXPECT_EQ(fix(), 1) << bank;
		EXPECT_EQ(read(), bank);
	}
}

TEST_F(Fix, RepairsEveryGeneratedFileItWritesSoThatCheckPassesIt)
{
	std::mt19937 random(1222);
	int fixed = 0;
	for (int i = 0; i < 2000; i++) {
		std::string bank = generated(random);
		write(bank);
		int status = fix();
		// Refusing is a valid outcome for a random bank, provided that the file keeps its bytes.
		if (status == 1) {
			EXPECT_EQ(read(), bank);
			continue;
		}
		ASSERT_EQ(status, 0);
		std::string after = read();
		Verdict v = check(after);
		EXPECT_EQ(v.status, 0) << ::testing::PrintToString(bank);
		// A repeated question is the one warning that may remain, since the rewriting does not
		// choose which of two records to drop.
		for (const std::string &line : v.lines)
			EXPECT_NE(line.find("题目相同"), std::string::npos) << line;
		// The rewritten bytes are tested, but the label shows the bank as generated, from which a
		// failure can be repeated.
		expectloadsasshown(after, ::testing::PrintToString(bank));
		// Counts the files that really changed. The check after the loop then shows that rewriting
		// was tried, and not just files left alone.
		fixed += after != bank;
		if (::testing::Test::HasFailure())
			return;
	}
	EXPECT_GT(fixed, 100);
}

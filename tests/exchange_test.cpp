// The layer that the exchange formats share: an input decoded to UTF-8 and cut into lines, and
// texts stored as bank fields.
#include "../exambank/formats/formats.h"
#include "captured.h"
#include "formats/fixture.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

// A scratch folder with files of given bytes.
class InputTest : public ScratchFolder {
protected:
	std::string write(const std::string &bytes)
	{
		std::string path = folder + "/input" + std::to_string(files++);
		FILE *f = fopen(path.c_str(), "wb");
		EXPECT_NE(f, nullptr);
		EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
		EXPECT_EQ(fclose(f), 0);
		return path;
	}

	int files = 0;
};

std::vector<std::string> lines(Input &in)
{
	std::vector<std::string> got;
	std::string line;
	while (in.getline(line)) {
		got.push_back(line);
		EXPECT_EQ(in.line(), (long)got.size());
	}
	return got;
}

std::string readall(Input &in, size_t piece)
{
	std::string text;
	std::vector<char> buf(piece);
	size_t n;
	while ((n = in.read(buf.data(), buf.size())) > 0)
		text.append(buf.data(), n);
	return text;
}

// The file's bytes, the encoding it must be taken for, and its lines as UTF-8.
struct Decoded {
	const char *what;
	std::string bytes;
	bool gb18030;
	std::vector<std::string> lines;
};

TEST_F(InputTest, DecodesEitherEncodingAndCutsLinesAtEveryEnd)
{
	const std::vector<Decoded> table = {
		{"empty", "", false, {}},
		{"one line without its end", "a", false, {"a"}},
		{"LF", "a\nb\n", false, {"a", "b"}},
		{"CR LF", "a\r\nb\r\n", false, {"a", "b"}},
		{"lone CR", "a\rb\r", false, {"a", "b"}},
		{"CR CR is two ends", "a\r\rb", false, {"a", "", "b"}},
		{"LF CR is two ends", "a\n\rb", false, {"a", "", "b"}},
		{"ends mixed", "a\r\nb\rc\nd", false, {"a", "b", "c", "d"}},
		{"only an end", "\n", false, {""}},
		{"BOM dropped", "\xEF\xBB\xBF题\n", false, {"题"}},
		{"BOM alone", "\xEF\xBB\xBF", false, {}},
		{"BOM only at the start", "a\n\xEF\xBB\xBF" "b", false, {"a", "\xEF\xBB\xBF" "b"}},
		{"UTF-8 of four bytes", "😀\n", false, {"😀"}},
		{"GBK", "\xD6\xD0\xCE\xC4\r\n", true, {"中文"}},
		{"GB18030 of four bytes", "\x94\x39\xFC\x36\n", true, {"😀"}},
		{"GB18030 BOM dropped", "\x84\x31\x95\x33\xCA\xFD\xBE\xDD\n", true, {"数据"}},
		// A byte that is not UTF-8 anywhere makes the whole file GB18030, as the loader
		// judges it.
		{"UTF-8 then GBK is GB18030", "\xC3\xA9\n\xD6\xD0\n", true, {"茅", "中"}},
		{"overlong UTF-8 is not UTF-8", "\xC0\xAF" "a", true, {"蜡a"}},
	};
	for (const Decoded &c : table) {
		SCOPED_TRACE(c.what);
		Captured s;
		Input in;
		ASSERT_TRUE(in.open(write(c.bytes), s.d));
		EXPECT_EQ(in.gb18030(), c.gb18030);
		EXPECT_EQ(lines(in), c.lines);
		EXPECT_EQ(s.d.errors(), 0);
	}
}

TEST_F(InputTest, RefusesWhatIsNeitherEncoding)
{
	const std::vector<std::tuple<const char *, std::string, std::string>> table = {
		{"byte FF", "a\n\xFF\xFF\n", "in:2: 错误: 既不是UTF-8也不是GBK(GB18030)编码"},
		{"byte FF after CR LF and a lone CR", "ab\r\n\r\xD6\xD0\xFF", "in:3: 错误: 既不是"},
		{"byte FF past a piece", std::string(70000, 'a') + "\n\xFF", "in:2: 错误: 既不是"},
		{"cut GB18030 at the end", "\xD6\xD0\xD6", "in:1: 错误: 既不是UTF-8也不是GBK(GB18030)编码"},
		{"cut four-byte GB18030", "\xD6\xD0\x94\x39", "in:1: 错误: 既不是UTF-8也不是GBK(GB18030)编码"},
		// One CESU-8 surrogate pair among UTF-8 is a mistake there, not another encoding.
		{"CESU-8 in UTF-8", "队列\tA\n先进\n\xED\xA0\xBD\xED\xB8\x80\n后出\n",
		 "in:3: 错误: 不是UTF-8编码:这一行有不是UTF-8的字节0xED,而文件的其余部分是UTF-8"},
	};
	for (const auto &[what, bytes, message] : table) {
		SCOPED_TRACE(what);
		Captured s;
		Input in;
		EXPECT_FALSE(in.open(write(bytes), s.d));
		std::string said = s.printed();
		EXPECT_EQ(s.d.errors(), 1);
		EXPECT_NE(said.find(message), std::string::npos) << said;
	}
}

TEST_F(InputTest, ReportsAFileThatCannotBeRead)
{
	for (const std::string &path : {folder + "/missing", folder}) {
		SCOPED_TRACE(path);
		Captured s(path);
		Input in;
		EXPECT_FALSE(in.open(path, s.d));
		std::string said = s.printed();
		EXPECT_EQ(s.d.errors(), 1);
		EXPECT_EQ(said.rfind(path + ": 错误: ", 0), 0u) << said;
	}
}

// The file is read in pieces: a CR LF, a GB18030 character or a BOM cut between two pieces is
// still one.
TEST_F(InputTest, JoinsWhatTwoPiecesCut)
{
	for (size_t before = 65530; before < 65540; before++) {
		SCOPED_TRACE(before);
		std::string pad(before, 'x');
		Captured s;
		{
			Input in;
			ASSERT_TRUE(in.open(write(pad + "\r\ny\r\n"), s.d));
			EXPECT_EQ(lines(in), (std::vector<std::string>{pad, "y"}));
		}
		{
			Input in;
			std::string bytes = pad + "\xD6\xD0\x94\x39\xFC\x36\r\n\xCE\xC4";
			ASSERT_TRUE(in.open(write(bytes), s.d));
			EXPECT_TRUE(in.gb18030());
			EXPECT_EQ(lines(in), (std::vector<std::string>{pad + "中😀", "文"}));
		}
		EXPECT_EQ(s.d.errors(), 0);
	}
}

// What restart gives again, after some lines or all of them, is what the first reading gave.
TEST_F(InputTest, RestartsAtTheFirstLine)
{
	const std::string bytes =
		"\x84\x31\x95\x33\xD6\xD0\r\n\xCE\xC4\r" + std::string(70000, 'x') + "\r\n";
	for (int before : {0, 1, 3}) {
		SCOPED_TRACE(before);
		Captured s;
		Input in;
		ASSERT_TRUE(in.open(write(bytes), s.d));
		std::string line;
		for (int i = 0; i < before; i++)
			in.getline(line);
		in.restart();
		EXPECT_EQ(lines(in), (std::vector<std::string>{"中", "文", std::string(70000, 'x')}));
	}
}

TEST_F(InputTest, ReadGivesTheDecodedTextWithItsLineEnds)
{
	const std::vector<std::pair<std::string, std::string>> table = {
		{"\xEF\xBB\xBF" "a,b\r\n\"c\rd\"\n", "a,b\r\n\"c\rd\"\n"},
		{"\xD6\xD0,\xCE\xC4\r\n", "中,文\r\n"},
		{std::string(200000, 'x') + "\xD6\xD0", std::string(200000, 'x') + "中"},
	};
	for (const auto &[bytes, text] : table) {
		for (size_t piece : {1, 7, 1 << 16}) {
			Captured s;
			Input in;
			ASSERT_TRUE(in.open(write(bytes), s.d));
			EXPECT_EQ(readall(in, piece), text);
			EXPECT_EQ(in.read(nullptr, 0), 0u);
		}
	}
}

TEST_F(InputTest, KeepsTheStartOfALineTooLongAndSaysSo)
{
	std::string huge(Input::LONGESTLINE + 5, 'x');
	Captured s;
	Input in;
	ASSERT_TRUE(in.open(write("a\n" + huge + "\nb"), s.d));
	std::vector<std::string> got = lines(in);
	std::string said = s.printed();
	ASSERT_EQ(got.size(), 3u);
	EXPECT_EQ(got[1], huge.substr(0, Input::LONGESTLINE));
	EXPECT_EQ(got[2], "b");
	EXPECT_EQ(s.d.errors(), 1);
	EXPECT_EQ(said.rfind("in:2: 错误: ", 0), 0u) << said;
}

// Standard input from a pipe is read twice through a copy; a pipe's buffer is far smaller
// than what is written here, so the copy is made while the writer still writes.
TEST_F(InputTest, SpoolsAPipeOnStandardInput)
{
	int pipefd[2];
	ASSERT_EQ(pipe(pipefd), 0);
	int saved = dup(STDIN_FILENO);
	ASSERT_EQ(dup2(pipefd[0], STDIN_FILENO), STDIN_FILENO);
	close(pipefd[0]);
	std::string line = std::string(100, 'x') + "\xD6\xD0";
	std::thread writer([&] {
		for (int i = 0; i < 5000; i++) {
			std::string l = line + "\r\n";
			ASSERT_EQ(::write(pipefd[1], l.data(), l.size()), (ssize_t)l.size());
		}
		close(pipefd[1]);
	});
	Captured s("-");
	Input in;
	bool opened = in.open("-", s.d);
	writer.join();
	ASSERT_TRUE(opened);
	EXPECT_TRUE(in.gb18030());
	std::vector<std::string> got = lines(in);
	EXPECT_EQ(got.size(), 5000u);
	EXPECT_EQ(got.back(), std::string(100, 'x') + "中");
	in.restart(); // a format told by its first lines is then read from the start
	EXPECT_EQ(lines(in), got);
	dup2(saved, STDIN_FILENO);
	close(saved);
	clearerr(stdin);
}

// A text, the size of its field, and what it is stored as; or "" when it is refused with an
// error that says what follows in the message.
struct Stored {
	const char *text;
	int size;
	std::string field;
	const char *error;
};

TEST(StoreText, StoresATextAsTheExamShowsIt)
{
	const std::string longest(QUESTIONSIZE - 1, 'q');
	std::string hanzi33;
	for (int i = 0; i < 33; i++)
		hanzi33 += "汉";
	const std::vector<Stored> table = {
		{"plain", OPTIONSIZE, "plain", nullptr},
		{"  two  blanks\tand\t\ttabs \n", QUESTIONSIZE,
		 "two\u00A0\u00A0blanks\u00A0and\u00A0\u00A0tabs", nullptr},
		{"\r\n\tline\r\nbreak\n\nends\rhere \r\n", QUESTIONSIZE,
		 "line\u00A0break\u00A0\u00A0ends\u00A0here", nullptr},
		{"\u3000全角\u3000空格\u3000", OPTIONSIZE, "全角\u3000空格", nullptr},
		{"\u00A0 no-break\u00A0\u3000 ", OPTIONSIZE, "no-break", nullptr},
		{"\u00A0\u3000", OPTIONSIZE, "", "选项A为空"},
		{"a\\b \"c\" <d> &e; {f} ~g", QUESTIONSIZE,
		 "a\\b\u00A0\"c\"\u00A0<d>\u00A0&e;\u00A0{f}\u00A0~g", nullptr},
		{longest.c_str(), QUESTIONSIZE, longest, nullptr},
		{hanzi33.c_str(), OPTIONSIZE, hanzi33, nullptr},
		{"", OPTIONSIZE, "", "选项A为空"},
		{" \t\r\n ", OPTIONSIZE, "", "选项A为空"},
		{"bell\a", OPTIONSIZE, "", "选项A中有控制字符U+0007"},
		{"form\ffeed", OPTIONSIZE, "", "选项A中有控制字符U+000C"},
		{"vertical\vtab", OPTIONSIZE, "", "选项A中有控制字符U+000B"},
		{"del\x7F", OPTIONSIZE, "", "选项A中有控制字符U+007F"},
		{"next\u0085line", OPTIONSIZE, "", "选项A中有控制字符U+0085"},
		// What shows nothing is empty; what reorders a line on a terminal, or has no width
		// there, is a control character.
		{"\u200B\u200B", OPTIONSIZE, "", "选项A为空"},
		{"\u3164", OPTIONSIZE, "", "选项A为空"},
		{"\uFEFF \u2060\u00AD\uFE0F\u2003\u2800\U000E0041", OPTIONSIZE, "", "选项A为空"},
		{"\u200B甲", OPTIONSIZE, "\u200B甲", nullptr},
		{"\u202E甲乙", OPTIONSIZE, "", "选项A中有控制字符U+202E"},
		{"甲\u202A乙", OPTIONSIZE, "", "选项A中有控制字符U+202A"},
		{"甲\u2066乙\u2069", OPTIONSIZE, "", "选项A中有控制字符U+2066"},
		{"\u200F甲", OPTIONSIZE, "", "选项A中有控制字符U+200F"},
		{"\u061C甲", OPTIONSIZE, "", "选项A中有控制字符U+061C"},
		{"甲\u2028乙", OPTIONSIZE, "", "选项A中有控制字符U+2028"},
		{"甲\u2029乙", OPTIONSIZE, "", "选项A中有控制字符U+2029"},
		// Their neighbours, and the punctuation that shares their first byte, stay.
		{"“甲”…\u2030\u2065\u206A\u061B", OPTIONSIZE, "“甲”…\u2030\u2065\u206A\u061B",
		 nullptr},
	};
	for (const Stored &c : table) {
		SCOPED_TRACE(c.text);
		Captured s;
		char field[QUESTIONSIZE];
		bool stored = storetext(c.text, field, c.size, "选项A", 7, s.d);
		std::string said = s.printed();
		if (c.error == nullptr) {
			EXPECT_TRUE(stored) << said;
			EXPECT_EQ(field, c.field);
			EXPECT_EQ(said, "");
		} else {
			EXPECT_FALSE(stored);
			EXPECT_EQ(said, std::string("in:7: 错误: ") + c.error + "\n");
		}
	}
}

// Every blank inside counts as the two bytes of U+00A0 it is stored as; a text too long says,
// in characters, how long it is, how much the exam keeps and which characters at its end go.
TEST(StoreText, CountsTheLengthAsStored)
{
	const struct {
		std::string text;
		int size;
		const char *error; // nullptr when it fits
	} table[] = {
		{std::string(98, 'o'), OPTIONSIZE, nullptr},
		{std::string(99, 'o'), OPTIONSIZE, nullptr},
		{std::string(100, 'o'), OPTIONSIZE,
		 "选项B有100字(100字节),考试只保留99字节(33个汉字,或99个字母、数字):末尾的1字“o”放不下,须删减"},
		// 99 bytes typed, 100 stored: the blank fits, the letter after it does not.
		{std::string(97, 'o') + " o", OPTIONSIZE,
		 "选项B有99字(100字节),考试只保留99字节(33个汉字,或99个字母、数字):末尾的1字“o”放不下,须删减"},
		{std::string(96, 'o') + " o", OPTIONSIZE, nullptr},
		{"  " + std::string(99, 'o') + "  ", OPTIONSIZE, nullptr},
		{repeat("栈", 33), OPTIONSIZE, nullptr},
		// The character that would straddle the end goes whole.
		{repeat("栈", 32) + "队列的", OPTIONSIZE,
		 "选项B有35字(105字节),考试只保留99字节(33个汉字,或99个字母、数字):末尾的2字“列的”放不下,须删减"},
		{"ab" + repeat("栈", 33), OPTIONSIZE,
		 "选项B有35字(101字节),考试只保留99字节(33个汉字,或99个字母、数字):末尾的1字“栈”放不下,须删减"},
		{repeat("数据结构", 16) + "栈和队列 都是线性表", QUESTIONSIZE,
		 "选项B有74字(221字节),考试只保留199字节(66个汉字,或199个字母、数字):末尾的8字“队列 都是线性表”放不下,须删减"},
		// A long cut is quoted by its first twelve characters.
		{repeat("甲", 66) + repeat("乙", 20), QUESTIONSIZE,
		 "选项B有86字(258字节),考试只保留199字节(66个汉字,或199个字母、数字):末尾的20字“乙乙乙乙乙乙乙乙乙乙乙乙…”放不下,须删减"},
	};
	for (const auto &c : table) {
		SCOPED_TRACE(c.text);
		Captured s;
		char field[QUESTIONSIZE];
		EXPECT_EQ(storetext(c.text, field, c.size, "选项B", 3, s.d), c.error == nullptr);
		EXPECT_EQ(s.printed(), c.error ? std::string("in:3: 错误: ") + c.error + "\n" : "");
	}
}

TEST(PlainText, GivesBackABlankForEachStoredOne)
{
	const std::vector<std::pair<std::string, std::string>> table = {
		{"a\u00A0b\u00A0\u00A0c", "a b  c"},
		{"全\u3000角", "全\u3000角"},
		{"汉字", "汉字"},
	};
	for (const auto &[field, text] : table) {
		EXPECT_EQ(plaintext(field.c_str()), text);
		// what an import stores of the plain text is the field again
		Captured s;
		char back[QUESTIONSIZE];
		ASSERT_TRUE(storetext(plaintext(field.c_str()), back, QUESTIONSIZE, "题目", 1, s.d));
		EXPECT_EQ(back, field);
	}
}

} // namespace

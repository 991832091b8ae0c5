// The CSV reader and writer: rows as questions with the lines they start on, the errors each
// malformed row gives, and a bank written as CSV read back as it was. The fixtures are our own,
// shaped like what Excel and WPS save (a BOM, CR LF line ends, quotes only where needed).
#include "fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Want {
	long line;
	std::string question, a, b, c, d;
	char answer;
};

void expectquestions(const std::vector<Want> &want, const std::vector<Question> &got)
{
	ASSERT_EQ(want.size(), got.size());
	for (size_t i = 0; i < want.size(); i++) {
		SCOPED_TRACE("question " + std::to_string(i + 1));
		EXPECT_EQ(want[i].line, got[i].line);
		EXPECT_EQ(want[i].question, got[i].record.question);
		EXPECT_EQ(want[i].a, got[i].record.optiona);
		EXPECT_EQ(want[i].b, got[i].record.optionb);
		EXPECT_EQ(want[i].c, got[i].record.optionc);
		EXPECT_EQ(want[i].d, got[i].record.optiond);
		EXPECT_EQ(want[i].answer, got[i].record.answer);
	}
}

// Each diagnostic starts with what is wanted of it: its line, its kind, and as much of its
// text as matters (of storetext's, the field it names).
void expectsaid(const std::vector<std::string> &want, const std::vector<std::string> &got)
{
	ASSERT_EQ(want.size(), got.size()) << testing::PrintToString(got);
	for (size_t i = 0; i < want.size(); i++)
		EXPECT_TRUE(got[i].starts_with(want[i])) << got[i] << "\nwanted: " << want[i];
}

const std::string HEADER = "题目,选项A,选项B,选项C,选项D,答案";

TEST(ReadCsv, RowsBecomeQuestionsAtTheirLines)
{
	struct Case {
		const char *name;
		std::string input;
		std::vector<Want> questions;
	} cases[] = {
		{"header and LF", HEADER + "\n问1,甲,乙,丙,丁,A\n问2,a,b,c,d,D\n",
		 {{2, "问1", "甲", "乙", "丙", "丁", 'A'}, {3, "问2", "a", "b", "c", "d", 'D'}}},
		{"as Excel saves it: BOM, CR LF",
		 "\xEF\xBB\xBF" + HEADER + "\r\n问1,甲,乙,丙,丁,B\r\n",
		 {{2, "问1", "甲", "乙", "丙", "丁", 'B'}}},
		{"no header, no last line end", "问1,甲,乙,丙,丁,C\r\n问2,a,b,c,d,A",
		 {{1, "问1", "甲", "乙", "丙", "丁", 'C'}, {2, "问2", "a", "b", "c", "d", 'A'}}},
		{"lone CR line ends", HEADER + "\r问1,甲,乙,丙,丁,A\r\r问2,a,b,c,d,B\r",
		 {{2, "问1", "甲", "乙", "丙", "丁", 'A'}, {4, "问2", "a", "b", "c", "d", 'B'}}},
		{"quoted comma, quote and line breaks, counted as lines",
		 "\"1,2\",\"说\"\"是\"\"\",\"上\n下\",\"左\r\n右\",\"前\r后\",A\n问2,a,b,c,d,B\n",
		 {{1, "1,2", "说\"是\"", "上" + NBSP + "下", "左" + NBSP + "右", "前" + NBSP + "后",
		   'A'},
		  {5, "问2", "a", "b", "c", "d", 'B'}}},
		{"blanks inside kept one for one, at the ends dropped, U+3000 and U+00A0 too",
		 "  a  b ,\" x\ty \", \t c\xE3\x80\x80 ,\"\n d \n\",e" + NBSP + ",A\n",
		 {{1, "a" + NBSP + NBSP + "b", "x" + NBSP + "y", "c", "d", "e", 'A'}}},
		{"formula-like fields are text", "=1+1,+1,-1,@x,=A1,A\n",
		 {{1, "=1+1", "+1", "-1", "@x", "=A1", 'A'}}},
		{"empty rows skipped, lines still counted",
		 "\n" + HEADER + "\n\n,,,,,\n  \n\"\",\"\"\n问1,甲,乙,丙,丁,A\n\r\n问2,a,b,c,d,B\n",
		 {{7, "问1", "甲", "乙", "丙", "丁", 'A'}, {9, "问2", "a", "b", "c", "d", 'B'}}},
		{"answer in either case and width, blanks around it",
		 "问1,a,b,c,d,b\n问2,a,b,c,d,\xEF\xBC\xA3\n"
		 "问3,a,b,c,d,\xEF\xBD\x84\n问4,a,b,c,d,\" A \"\n",
		 {{1, "问1", "a", "b", "c", "d", 'B'},
		  {2, "问2", "a", "b", "c", "d", 'C'},
		  {3, "问3", "a", "b", "c", "d", 'D'},
		  {4, "问4", "a", "b", "c", "d", 'A'}}},
		{"a header with blanks around its names",
		 " 题目 ,选项A,选项B,选项C,选项D,\"答案 \"\n问1,a,b,c,d,A\n",
		 {{2, "问1", "a", "b", "c", "d", 'A'}}},
		{"the longest texts the exam keeps",
		 std::string(199, 'q') + "," + std::string(99, 'a') + ",b,c," +
			 std::string(35, 'x') + std::string(15, ' ') + std::string(34, 'x') + ",A\n",
		 {{1, std::string(199, 'q'), std::string(99, 'a'), "b", "c",
		   std::string(35, 'x') + repeat(NBSP, 15) + std::string(34, 'x'), 'A'}}},
		// 问题 in GBK, as a CSV saved by Excel on a Chinese Windows is.
		{"GBK", "\xCE\xCA\xCC\xE2,a,b,c,d,A\r\n", {{1, "问题", "a", "b", "c", "d", 'A'}}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Read r = readbytes(readcsv, c.input);
		expectsaid({}, r.said);
		expectquestions(c.questions, r.questions);
	}
}

// The headers teachers write, in any column order, with columns that are not read beside them;
// and the empty cells and rows that Excel saves around a table.
TEST(ReadCsv, HeadersTeachersWriteAndExcelsEmptyCells)
{
	struct Case {
		const char *name;
		std::string input;
		std::vector<std::string> said;
	} cases[] = {
		{"letters alone", "题干,A,B,C,D,答案\n问1,甲,乙,丙,丁,B\n", {}},
		{"正确答案, full-width and lowercase letters, blanks",
		 "题目,选项Ａ,选项 b,选项C,选项d,正确答案\n问1,甲,乙,丙,丁,B\n", {}},
		{"标准答案 first, columns not read noted",
		 "序号,标准答案,试题,A选项,B选项,C选项,D选项,解析\n"
		 "1,B,问1,甲,乙,丙,丁,因为\n",
		 {"1: 注意: 第1列“序号”不导入", "1: 注意: 第8列“解析”不导入"}},
		{"Excel's empty columns and rows",
		 "\xEF\xBB\xBF题目,选项A,选项B,选项C,选项D,答案,,,\r\n问1,甲,乙,丙,丁,B,,,\r\n"
		 ",,,,,,,,\r\n,,,,,,,,\r\n",
		 {}},
		{"no header, empty columns right of the table", "\n问1,甲,乙,丙,丁,B,,\n", {}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Read r = readbytes(readcsv, c.input);
		expectsaid(c.said, r.said);
		expectquestions({{2, "问1", "甲", "乙", "丙", "丁", 'B'}}, r.questions);
	}
}

TEST(ReadCsv, ErrorsNameTheLineOfTheirRow)
{
	struct Case {
		const char *name;
		std::string input;
		std::vector<std::string> said;
		std::vector<long> taken; // lines of the questions still handed over
	} cases[] = {
		{"too few and too many columns", "问1,a,b,c,A\n问2,a,b,c,d,A,x\n问3,a,b,c,d,A\n",
		 {"1: 错误: 有5列,应为6列", "2: 错误: 有7列,应为6列"},
		 {3}},
		{"a row wider than its header", "题干,A,B,C,D,答案\n问1,a,b,c,d,A,解析\n",
		 {"2: 错误: 有7列,应为6列,与表头一样"},
		 {}},
		{"a header only as the first row", "问1,a,b,c,d,A\n" + HEADER + "\n",
		 {"2: 错误: 答案应是A、B、C、D中的一个字母,这里是“答案”"},
		 {1}},
		{"an empty answer, and answers that are no letter A to D",
		 "问1,a,b,c,d,\n问2,a,b,c,d,E\n问3,a,b,c,d,AB\n问4,a,b,c,d,\xEF\xBC\xA5\n",
		 {"1: 错误: 答案为空", "2: 错误: 答案应是A、B、C、D中的一个字母,这里是“E”",
		  "3: 错误: 答案应是A、B、C、D中的一个字母,这里是“AB”",
		  "4: 错误: 答案应是A、B、C、D中的一个字母,这里是“\xEF\xBC\xA5”"},
		 {}},
		{"empty fields, each reported", HEADER + "\r\n\" \",a,,c,d,A\r\n",
		 {"2: 错误: 题目", "2: 错误: 选项B"},
		 {}},
		{"the answer names an empty option", "问1,a,b,\"\n\",d,C\n问2,a,b,c,d,A\n",
		 {"1: 错误: 答案C所指的选项C为空"},
		 {3}},
		{"one byte too long",
		 "\"" + std::string(200, 'q') + "\",a,b,c,d,A\n问2," + std::string(100, 'a') +
			 ",b,c,d,A\n",
		 {"1: 错误: 题目", "2: 错误: 选项A"},
		 {}},
		{"a quote inside an unquoted field, and the next line read again",
		 "问1,a\"b,c,d,e,A\n问2,a,b,c,d,A\n",
		 {"1: 错误: 引号用错"},
		 {2}},
		{"text after a closing quote, on the line it stands",
		 "\"问\n1\"x,a,b,c,d,A\r\n问2,a,b,c,d,A\r\n",
		 {"2: 错误: 引号用错"},
		 {3}},
		{"a quote never closed", "问1,a,b,c,d,A\n问2,\"a,b,c,d,A\n问3,a,b,c,d,A\n",
		 {"2: 错误: 引号未闭合"},
		 {1}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Read r = readbytes(readcsv, c.input);
		expectsaid(c.said, r.said);
		std::vector<long> taken;
		for (const Question &q : r.questions)
			taken.push_back(q.line);
		EXPECT_EQ(c.taken, taken);
	}
}

// A row whose quote is never closed takes the rest of the input into one field; the reader
// stops it at a bounded size, so memory does not grow with the input, and goes on at the line
// after, where the rows are read at their lines again.
TEST(ReadCsv, RunawayFieldIsBoundedAndReadingGoesOn)
{
	std::string input = "问1,\"a,b,c,d,A\n";
	const int rows = 5000;
	for (int line = 2; line <= rows + 1; line++)
		input += "问" + std::to_string(line) + ",选项甲,选项乙,选项丙,选项丁,A\n";
	Read r = readbytes(readcsv, input);
	expectsaid({"1: 错误: 单元格长于"}, r.said);
	ASSERT_FALSE(r.questions.empty());
	EXPECT_EQ(r.questions.back().line, rows + 1);
	for (const Question &q : r.questions)
		EXPECT_EQ("问" + std::to_string(q.line), q.record.question);
}

// The input reaches the parser in pieces (64 KiB now); a line end or a quoted line break cut
// between two of them, a CR LF cut in its middle above all, counts as one line all the same.
TEST(ReadCsv, LinesCountedAcrossPieces)
{
	const std::string tail = "1,\"甲\r\n乙\",b,c,d,A\r\n"
				 "3,a,\"b\r\",c,d,b\r"
				 "5,a,b,c,d,c\n"
				 "6,a,b,c,d,d\r\n";
	for (size_t empty = 65536 - tail.size() - 1; empty <= 65536 + 1; empty++) {
		SCOPED_TRACE(empty);
		Read r = readbytes(readcsv, std::string(empty, '\n') + tail);
		expectsaid({}, r.said);
		ASSERT_EQ(r.questions.size(), 4u);
		for (const Question &q : r.questions)
			EXPECT_EQ(std::to_string(q.line - (long)empty), q.record.question);
	}
}

TEST(WriteCsv, ExcelReadsItAsUtf8QuotedOnlyWhereNeeded)
{
	::Test records[] = {
		record("问" + NBSP + "1", "a,b", "说\"是\"", "=1+1", "丁", 'A'),
		record("问2", "a", "b", "c", "d", 'D'),
	};
	Diagnostics d("bank");
	std::string out;
	ASSERT_TRUE(writecsv(records, 2, "数据结构", out, d));
	EXPECT_EQ("\xEF\xBB\xBF"
		  "题目,选项A,选项B,选项C,选项D,答案\r\n"
		  "问 1,\"a,b\",\"说\"\"是\"\"\",\"=\"\"=1+1\"\"\",丁,A\r\n"
		  "问2,a,b,c,d,D\r\n",
		  out);
}

// A text that a spreadsheet would read as a formula, a number, a date or a boolean is written
// as a formula whose value is the text itself; any other text as it is.
TEST(WriteCsv, CellsASpreadsheetWouldChangeAreFormulasOfTheirText)
{
	const std::pair<std::string, std::string> cells[] = {
		{"=p->next", "\"=\"\"=p->next\"\"\""},
		{"0110", "\"=\"\"0110\"\"\""},
		{"TRUE", "\"=\"\"TRUE\"\"\""},
		{"false", "\"=\"\"false\"\"\""},
		{"+1", "\"=\"\"+1\"\"\""},
		{"@x", "\"=\"\"@x\"\"\""},
		{"'0012", "\"=\"\"'0012\"\"\""},
		{"1/2", "\"=\"\"1/2\"\"\""},
		{"1,234", "\"=\"\"1,234\"\"\""},
		{"12:30", "\"=\"\"12:30\"\"\""},
		{"Jan" + NBSP + "1", "\"=\"\"Jan 1\"\"\""},
		{"1月2日", "\"=\"\"1月2日\"\"\""},
		{"\uFF10\uFF11\uFF11\uFF10", "\"=\"\"\uFF10\uFF11\uFF11\uFF10\"\"\""},
		{"\uFFE55", "\"=\"\"\uFFE55\"\"\""},
		{"=\"x\"", "\"=\"\"=\"\"\"\"x\"\"\"\"\"\"\""},
		{"p->next", "p->next"},
		{"后缀" + NBSP + "3" + NBSP + "4", "后缀 3 4"},
		{"第1题", "第1题"},
		{"TRUE的", "TRUE的"},
		{"一二", "一二"},
	};
	for (const auto &[field, written] : cells) {
		SCOPED_TRACE(field);
		::Test records[] = {record(field, "a", "b", "c", "d", 'A')};
		Diagnostics d("bank");
		std::string out;
		ASSERT_TRUE(writecsv(records, 1, "数据结构", out, d));
		std::string row = out.substr(out.find("\r\n") + 2);
		EXPECT_EQ(written + ",a,b,c,d,A\r\n", row);
		Read r = readbytes(readcsv, out);
		ASSERT_EQ(r.questions.size(), 1u);
		EXPECT_EQ(field, r.questions[0].record.question);
	}
}

// Only a formula that gives a text as it is reads as that text; any other is its own text.
TEST(ReadCsv, OnlyAFormulaOfATextAloneIsThatText)
{
	Read r = readbytes(readcsv, "\"=\"\"0110\"\"\",\"=\"\"a\"\"b\"\"\",=1+1,\"=\"\"a\"\"&\"\"b\"\"\","
				    "\"=\"\"a\",A\n");
	expectsaid({}, r.said);
	expectquestions({{1, "0110", "=\"a\"b\"", "=1+1", "=\"a\"&\"b\"", "=\"a", 'A'}}, r.questions);
}

// A record that would not read back as it is: nothing is to be written, and each field at
// fault is an error at the record's number.
TEST(WriteCsv, RecordsThatWouldNotReadBackAreErrors)
{
	struct Case {
		const char *name;
		::Test record;
		std::vector<std::string> said;
	} cases[] = {
		{"a lowercase answer", record("问", "a", "b", "c", "d", 'b'), {"2: 错误: 答案"}},
		{"an answer past D", record("问", "a", "b", "c", "d", 'E'), {"2: 错误: 答案"}},
		{"a control character", record("问", "a\x01", "b", "c", "d", 'A'),
		 {"2: 错误: 选项A"}},
		{"not UTF-8", record("问", "a", "\xCE\xCA", "c", "d", 'A'),
		 {"2: 错误: 选项B不是UTF-8"}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		::Test records[] = {record("问1", "a", "b", "c", "d", 'A'), c.record};
		Captured said("bank");
		std::string csv;
		EXPECT_FALSE(writecsv(records, 2, "数据结构", csv, said.d));
		expectsaid(c.said, said.lines());
	}
}

// What the entry or an import stores: fields without blanks at their ends, holding what CSV
// and spreadsheets treat specially.
TEST(WriteCsv, ReadBackGivesTheSameRecords)
{
	// As long as the exam keeps, 199 and 99 bytes, the option blanks in all but its ends.
	std::string longest = repeat("问", 66) + "?";
	std::string longoption = "x" + repeat(NBSP, 48) + "yz";
	const std::vector<Record> records = {
		// Like the header in all but the answer, so no header to the reader.
		record("题目", "选项A", "选项B", "选项C", "选项D", 'A'),
		record("a,b", "\"", "\"\"", "\"x\"", "x\"", 'B'),
		record("=SUM(A1:A2)", "+1", "-1", "@x", "=", 'C'),
		record("a" + NBSP + NBSP + "b", "全角\xE3\x80\x80空格", "两\xE3\x80\x80\xE3\x80\x80个",
		       "x" + NBSP + "y", ",", 'D'),
		record(longest, longoption, "'0012", "1e5", "\\n", 'A'),
		record("问" + NBSP + "\"" + NBSP + ",", "答案", "A", "#", ";", 'B'),
	};
	expectreadback(writecsv, readcsv, records, "c/c++");
}

} // namespace

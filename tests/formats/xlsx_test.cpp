// The Excel reader and writer: a workbook that LibreOffice Calc saved, read as its rows show;
// a cell as Excel shows it, a number in the General format; the worksheet that --sheet names;
// and a bank written as a workbook read back as it was.
#include "package.h"

#include "../../exambank/formats/numberformat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// bank.xlsx was made from bank.html (beside it) by LibreOffice Calc 7.4:
//   soffice --headless --infilter="HTML (StarCalc)" --convert-to xlsx:"Calc MS Excel 2007 XML"
//       bank.html
// Calc keeps the texts as shared strings, some of them runs of two fonts, and the numbers as
// number cells; one row is empty and the last lacks its answer.
TEST(Xlsx, LibreOfficeWorkbook)
{
	PackageRead r = readpackage(readxlsx, slurp(FIXTURES "/bank.xlsx"));
	EXPECT_TRUE(r.ok);
	EXPECT_EQ((std::vector<std::string>{
			  "2: 栈的特点是|先进先出|后进先出|随机存取|按优先级出栈|B",
			  "3: C" + NBSP + "语言数组的下标从几开始|0|1|-1|任意|A",
			  "5: 1/4" + NBSP + "写成小数是|0.25|2.5|1E+20|-0.5|A",
		  }),
		  numbered(r.questions));
	EXPECT_EQ((std::vector<std::string>{"6: 错误"}), kinds(r.said)) << r.printed;
	EXPECT_NE(r.printed.find("答案为空"), std::string::npos) << r.printed;
}

// A question whose option A is the cell given, of type t.
std::string withcell(const std::string &type, const std::string &value)
{
	return row(1, {"题目", "选项A", "选项B", "选项C", "选项D", "答案"}) +
	       "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>题</t></is></c><c r=\"B2\"" +
	       (type.empty() ? "" : " t=\"" + type + "\"") + ">" + value + "</c>" +
	       "<c r=\"C2\" t=\"s\"><v>0</v></c><c r=\"D2\" t=\"s\"><v>1</v></c>"
	       "<c r=\"E2\" t=\"inlineStr\"><is><r><t>丁</t></r><r><t>丁</t></r>"
	       "<rPh><t>ding</t></rPh></is></c><c r=\"F2\" t=\"inlineStr\"><is><t>D</t></is></c></row>";
}

TEST(Xlsx, CellsAsExcelShowsThem)
{
	struct Case {
		const char *type;
		std::string value, shown;
	};
	const Case cases[] = {
		{"", "<v>110</v>", "110"},
		{"n", "<v>0.30000000000000004</v>", "0.3"},
		{"n", "<v>0.33333333333333331</v>", "0.333333333"},
		{"n", "<v>123456.789012</v>", "123456.789"},
		{"n", "<v>-2.5</v>", "-2.5"},
		{"n", "<v>12345678901</v>", "12345678901"},
		{"n", "<v>123456789012</v>", "1.23457E+11"},
		{"n", "<v>1E+20</v>", "1E+20"},
		{"n", "<v>0.000001</v>", "1E-06"},
		{"b", "<v>1</v>", "TRUE"},
		{"b", "<v>0</v>", "FALSE"},
		{"str", "<f>A1&amp;\"x\"</f><v>算出的字</v>", "算出的字"},
		{"e", "<v>#N/A</v>", "#N/A"},
		{"s", "<v>1</v>", "丙"},
		{"inlineStr", "<is><t xml:space=\"preserve\">a&lt;b</t></is>", "a<b"},
		// Excel's escape of a character in a text, and of such an escape itself.
		{"inlineStr", "<is><t>_x0041__x4E2D_</t></is>", "A中"},
		{"inlineStr", "<is><t>_x005F_x0041_</t></is>", "_x0041_"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.value);
		PackageRead r = readpackage(readxlsx, xlsx({{"题", withcell(c.type, c.value)}},
							  {"乙", "丙"}));
		EXPECT_TRUE(r.ok) << r.printed;
		EXPECT_EQ(std::vector<std::string>{"2: 题|" + c.shown + "|乙|丙|丁丁|D"},
			  numbered(r.questions))
			<< r.printed;
	}
}

// formats.xlsx was made by openpyxl, and formats.csv from it by LibreOffice Calc, with the
// commands in formats.py beside them: a merged title in row 1 above the header, then a row of
// four numbers in each number format that teachers' sheets use, from 50% and 1,234.50 to
// 2026年1月2日, 1 1/2 and 6:00 PM. Each cell reads as Calc shows it; the last two rows' formats
// (scaling by a thousand, a condition) are beyond this reader and read as General shows them,
// each cell with a warning that names it.
TEST(Xlsx, NumbersAsCalcShowsThem)
{
	PackageRead sheet = readpackage(readxlsx, slurp(FIXTURES "/formats.xlsx"));
	Read calc = readbytes(readcsv, slurp(FIXTURES "/formats.csv"));
	EXPECT_TRUE(sheet.ok);
	EXPECT_EQ(std::vector<std::string>{"1: 注意"}, kinds(calc.said)) << calc.printed;
	std::vector<std::string> shown = numbered(sheet.questions), expected = numbered(calc.questions);
	ASSERT_EQ(33u, shown.size());
	ASSERT_EQ(33u, expected.size());
	for (size_t i = 0; i < 31; i++)
		EXPECT_EQ(expected[i], shown[i]);
	EXPECT_EQ("34: 格式" + NBSP + "0,|12345|999|1500|2|A", shown[31]);
	EXPECT_EQ("35: 格式" + NBSP + "[>=100]0;0.0|150|5|99|100|A", shown[32]);
	std::vector<std::string> said = {"1: 注意"};
	said.insert(said.end(), 4, "34: 警告");
	said.insert(said.end(), 4, "35: 警告");
	EXPECT_EQ(said, kinds(sheet.said)) << sheet.printed;
	EXPECT_NE(sheet.printed.find("注意: “C语言程序设计 单元测试题库(单选题)”只占一格"), std::string::npos)
		<< sheet.printed;
	EXPECT_NE(sheet.printed.find("单元格单选题!B34的数字格式“0,”这里读不出Excel显示的样子,按常规格式读作“12345”"),
		  std::string::npos)
		<< sheet.printed;
	EXPECT_NE(sheet.printed.find("单选题!E35"), std::string::npos) << sheet.printed;
}

// What Calc cannot show as Excel does: the built-in formats of Chinese Excel, which Calc reads
// as its own locale's, 上午/下午, the days of the 1900 system up to the 1900-02-29 that Excel
// counts, the 1904 system, weekdays in Chinese; and the formats that are beyond this reader.
TEST(NumberFormat, AsChineseExcelShowsThem)
{
	const struct {
		double value;
		std::string code;
		bool date1904;
		const char *shown; // nullptr for a format beyond this reader
	} cases[] = {
		{46024.5625, builtinformat(14), false, "2026/1/2"},
		{46024.5625, builtinformat(22), false, "2026/1/2 13:30"},
		{46024.5625, builtinformat(27), false, "2026年1月"},
		{46024.5625, builtinformat(28), false, "1月2日"},
		{46024.5625, builtinformat(30), false, "1-2-26"},
		{46024.5625, builtinformat(31), false, "2026年1月2日"},
		{46024.5625, builtinformat(32), false, "13时30分"},
		{46024.5625, builtinformat(33), false, "13时30分00秒"},
		{46024.5625, builtinformat(34), false, "下午1时30分"},
		{46024.25, builtinformat(35), false, "上午6时00分00秒"},
		{46024.5625, builtinformat(36), false, "2026年1月"},
		{46024.5625, builtinformat(50), false, "2026年1月"},
		{46024.5625, builtinformat(51), false, "1月2日"},
		{46024.5625, builtinformat(52), false, "2026年1月"},
		{46024.5625, builtinformat(53), false, "1月2日"},
		{46024.5625, builtinformat(54), false, "1月2日"},
		{46024.5625, builtinformat(55), false, "下午1时30分"},
		{46024.0, builtinformat(56), false, "上午12时00分00秒"},
		{46024.5625, builtinformat(57), false, "2026年1月"},
		{46024.5625, builtinformat(58), false, "1月2日"},
		{46024, "yyyy\"年\"m\"月\"d\"日\" aaaa", false, "2026年1月2日 星期五"},
		{46024, "aaa", false, "五"},
		{1, "yyyy/m/d", false, "1900/1/1"},
		{59, "yyyy/m/d", false, "1900/2/28"},
		{60, "yyyy/m/d", false, "1900/2/29"},
		{61, "yyyy/m/d", false, "1900/3/1"},
		{0, "yyyy/m/d", true, "1904/1/1"},
		{44562, "yyyy/m/d", true, "2026/1/2"},
		{0.5, builtinformat(12), false, " 1/2"},
		// Calc leaves out the point that Excel shows after the whole number.
		{12, "#.##", false, "12."},
		{-1234.5, builtinformat(4), false, "-1,234.50"},
		{1234.5, builtinformat(37), false, "1,235 "},
		{-1234.5, builtinformat(39), false, "(1,234.50)"},
		{1.5, builtinformat(46), false, "36:00:00"},
		{12345, "0,", false, nullptr},
		{150, "[>=100]0;0.0", false, nullptr},
		{46024, "[$-F800]dddd, mmmm dd, yyyy", false, nullptr},
		{1234567, "000-0000", false, nullptr},
		{-1, "yyyy/m/d", false, nullptr},
		{0.5, "mmss.0", false, nullptr},
		{1234.5, "##0.0E+0", false, nullptr},
		{1, "0.0\"", false, nullptr},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.code + " " + std::to_string(c.value));
		std::string text;
		EXPECT_EQ(c.shown != nullptr, formatnumber(c.value, c.code, c.date1904, text));
		if (c.shown) {
			EXPECT_EQ(c.shown, text);
		}
	}
}

TEST(Xlsx, RowsAndSheets)
{
	const std::string header = row(1, {"题目", "选项A", "选项B", "选项C", "选项D", "答案"});
	const std::string first = header + row(2, {"一", "甲", "乙", "丙", "丁", "A"});
	const std::string second = header + row(9, {"二", "甲", "乙", "丙", "丁", "B"}) +
				   row(10, {"缺", "甲", "", "丙", "丁", "C"}) +
				   row(11, {"短", "甲", "乙", "丙", "丁"}) +
				   row(12, {"多", "甲", "乙", "丙", "丁", "A", "注"}) +
				   row(13, {noise(600000), noise(600000)});
	const std::string book = xlsx({{"第一章", first}, {"第二章", second}});

	PackageRead r = readpackage(readxlsx, book);
	EXPECT_TRUE(r.ok);
	EXPECT_EQ(std::vector<std::string>{"2: 一|甲|乙|丙|丁|A"}, numbered(r.questions));

	// Rows by their numbers in the sheet; a missing cell is empty, up to the header's width.
	r = readpackage(readxlsx, book, "第二章");
	EXPECT_TRUE(r.ok);
	EXPECT_EQ(std::vector<std::string>{"9: 二|甲|乙|丙|丁|B"}, numbered(r.questions));
	EXPECT_EQ((std::vector<std::string>{"10: 错误", "11: 错误", "12: 错误", "13: 错误"}),
		  kinds(r.said))
		<< r.said.back();

	r = readpackage(readxlsx, book, "第三章");
	EXPECT_FALSE(r.ok);
	EXPECT_TRUE(r.questions.empty());
	EXPECT_NE(r.printed.find("没有名为“第三章”的工作表,有:第一章、第二章"), std::string::npos)
		<< r.printed;
}

// Rows are 1 to 1,048,576 and columns A to XFD; a number outside them is refused, as no program
// writes one, rather than taken as a line that no sheet has.
TEST(Xlsx, RowsAndColumnsOfASheet)
{
	const std::string question = row(1048576, {"题", "甲", "乙", "丙", "丁", "A"});
	PackageRead r = readpackage(readxlsx, xlsx({{"题", question}}));
	EXPECT_TRUE(r.ok) << r.printed;
	EXPECT_EQ(std::vector<std::string>{"1048576: 题|甲|乙|丙|丁|A"}, numbered(r.questions));

	const std::string cell = "<c t=\"inlineStr\"><is><t>x</t></is></c>";
	std::string wide;
	for (int i = 0; i <= 16384; i++)
		wide += cell;
	struct Case {
		std::string sheet;
		const char *mentions;
	};
	const Case cases[] = {
		{"<row r=\"9223372036854775807\"/><row/>", "行号“9223372036854775807”不在1到1048576之间"},
		{"<row r=\"99999999999999999999\"/>", "行号“99999999999999999999”不在1到1048576之间"},
		{"<row r=\"0\"/>", "行号“0”"},
		{"<row r=\"-3\"/>", "行号“-3”"},
		{"<row r=\"1048577\"/>", "行号“1048577”"},
		{"<row r=\"七\"/>", "行号“七”"},
		{question + "<row/>", "行号“1048577”"},
		{"<row r=\"1\"><c r=\"XFE1\"/></row>", "单元格“XFE1”不在A到XFD列之间"},
		{"<row r=\"1\"><c r=\"1A\"/></row>", "单元格“1A”"},
		{"<row r=\"2\">" + wide + "</row>", "单元格“第2行第16385列”"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.sheet.substr(0, 60));
		r = readpackage(readxlsx, xlsx({{"题", c.sheet}}));
		EXPECT_FALSE(r.ok);
		ASSERT_EQ(1u, r.said.size()) << r.printed;
		EXPECT_NE(r.printed.find(std::string("xl/worksheets/sheet1.xml里的") + c.mentions),
			  std::string::npos)
			<< r.printed;
	}
}

TEST(Xlsx, WrittenAndReadBack)
{
	const std::vector<Record> records = {
		record("栈的特点是", "先进先出", "后进先出", "随机存取", "按优先级出栈", 'B'),
		record("=1+1" + NBSP + "的值", "0110", "TRUE", "1E+20", "-1", 'A'),
		record("\"引号\",逗号", "<b>", "&amp;", "a" + NBSP + NBSP + "b", "😀", 'D'),
		record("_x0041_", "_x005F_", "_x00", "__x0041__", "_X0041_", 'C'),
	};
	std::string out;
	Diagnostics d("bank");
	ASSERT_TRUE(writexlsx(records.data(), (int)records.size(), "c/c++", out, d));
	PackageRead r = readpackage(readxlsx, out);
	EXPECT_TRUE(r.ok);
	EXPECT_EQ("", r.printed);
	ASSERT_EQ(records.size(), r.questions.size());
	for (size_t i = 0; i < records.size(); i++)
		expectsame(records[i], r.questions[i].record);

	Record bad = records[0];
	bad.answer = 'E';
	// U+FFFE and U+FFFF, which XML cannot hold, would leave a part that no program reads.
	Record noncharacter = record("题\uFFFF", "甲", "乙", "丙", "丁", 'A');
	Record reversed = record("题", "甲", "乙", "丙", "\uFFFE丁", 'A');
	expectrefused(writexlsx, records[0],
		      {{bad, "答案应是A、B、C、D中的一个字母"},
		       {noncharacter, "题目中有XML不能表示的字符U+FFFF:工作簿写不进它"},
		       {reversed, "选项D中有XML不能表示的字符U+FFFE"}});
}

} // namespace

// The Word reader: a document that LibreOffice Writer saved, with automatic numbering, bold
// runs that split a word, a line break and a table of CSV rows, read as the teacher sees it;
// Word's numbering formats counted as typed; what a paragraph's runs give as its lines; and
// which tables are read as CSV rows.
#include "package.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// numbered.docx was made from numbered.html (beside it) by LibreOffice Writer 7.4:
//   soffice --headless --infilter="HTML (StarWriter)" --convert-to docx:"MS Word 2007 XML"
//       numbered.html
// Its questions and options are Word's automatic numbering (decimal and upper letters, in two
// levels), some words split by bold runs, a line break in a question, and a table whose first
// row is the CSV header, its last row lacking 选项D.
TEST(Docx, LibreOfficeDocument)
{
	PackageRead r = readpackage(readdocx, slurp(FIXTURES "/numbered.docx"));
	EXPECT_TRUE(r.ok);
	EXPECT_EQ((std::vector<std::string>{
			  "2: 栈的特点是|先进先出|后进先出|随机存取|按优先级出栈|B",
			  "8: 队列的特点是" + NBSP + "（选一项）|先进先出|后进先出|随机存取|只能在一端操作|A",
			  "16: C" + NBSP + "语言数组的下标从几开始|0|1|-1|任意|A",
		  }),
		  numbered(r.questions));
	EXPECT_EQ((std::vector<std::string>{"1: 注意", "17: 错误"}), kinds(r.said)) << r.printed;
	EXPECT_NE(r.printed.find("选项D为空"), std::string::npos) << r.printed;
}

// chinese.docx was made from chinese.fodt (beside it) by LibreOffice Writer 7.4:
//   soffice --headless --convert-to docx:"MS Word 2007 XML" chinese.fodt
// Its sections are numbered 一、 二、 (which LibreOffice saves as taiwaneseCountingThousand), its
// questions （1） in each section and their options A. to D., all automatic; a section's
// heading is a line that belongs to no question.
TEST(Docx, LibreOfficeChineseNumbering)
{
	PackageRead r = readpackage(readdocx, slurp(FIXTURES "/chinese.docx"));
	EXPECT_TRUE(r.ok);
	EXPECT_EQ((std::vector<std::string>{
			  "2: 栈的特点是|先进先出|后进先出|随机存取|按优先级出栈|B",
			  "9: 队列的特点是|先进先出|后进先出|随机存取|只能在一端操作|A",
		  }),
		  numbered(r.questions));
	EXPECT_EQ((std::vector<std::string>{"1: 注意", "8: 注意"}), kinds(r.said)) << r.printed;
}

// layouts.docx and keyed.docx were made from layouts.fodt and keyed.fodt (beside them) by
// LibreOffice Writer 7.4:
//   soffice --headless --convert-to docx:"MS Word 2007 XML" layouts.fodt keyed.fodt
// layouts.docx is a paper as teachers type one: a title, the 班级/姓名 line and a part's
// heading; options four to a line between tabs, two to a line between blanks with a label in an
// option's text (A．B树), one to a line in full-width letters, and (A) to (D) between full-width
// blanks; answers in the stem's brackets, an answer line, and the rest in a table of the answer
// key, 题号 and 答案 in rows. Each question is read as typed.
TEST(Docx, LibreOfficePaperInEachLayout)
{
	PackageRead r = readpackage(readdocx, slurp(FIXTURES "/layouts.docx"));
	EXPECT_TRUE(r.ok);
	EXPECT_EQ((std::vector<std::string>{
			  "4: 二叉树的前序序列是ABDECF，中序序列是DBEAFC，其后序序列是（\u3000\u3000）。"
			  "|DEBFCA|DEBCFA|BDECFA|DEBAFC|D",
			  "6: 下列结构中，不是平衡树的是（\u3000\u3000）。|B树|红黑树|AVL树|B+树|A",
			  "9: 栈的特点是|先进先出|后进先出|随机存取|按优先级出栈|B",
			  "14: 下列排序算法中，平均时间复杂度为O(nlogn)的是|冒泡排序|插入排序|快速排序|选择排序|C",
			  "16: 队列的特点是|先进先出|后进先出|随机存取|只能在一端操作|A",
		  }),
		  numbered(r.questions));
	// The title, the student's line and the heading are no question: notes, not warnings.
	EXPECT_EQ((std::vector<std::string>{"1: 注意", "2: 注意", "3: 注意"}), kinds(r.said))
		<< r.printed;
}

// keyed.docx: questions 8 to 10 with their options two or four to a line, the options of 9 out
// of order, and the answer key with explanations as a table of 题号 and 答案 in columns, which
// answers 8, 10 and an 11 that is not there. A message names the question by its number and
// first words beside the paragraph's number, as a teacher finds it in Word.
TEST(Docx, LibreOfficePaperNamesTheQuestionInErrors)
{
	PackageRead r = readpackage(readdocx, slurp(FIXTURES "/keyed.docx"));
	EXPECT_TRUE(r.ok);
	EXPECT_EQ((std::vector<std::string>{
			  "1: 链表的特点是|随机存取|插入删除方便|占用连续空间|只能顺序存放|B",
			  "7: 一个有n个结点的二叉树的二叉链表中，空指针的个数是|n|n+1|n-1|2n|B",
		  }),
		  numbered(r.questions));
	EXPECT_EQ("in:6: 错误: 第9题“下列排序算法中，稳定…”:这里应是选项C,却是选项D\n"
		  "in:13: 错误: 卷末答案给了第11题的答案,卷中却没有第11题(答案从第9行起)\n",
		  r.printed);
}

// A list definition of one level, and the lists 1 and 2 that use it, list 2 starting over.
std::string onelevel(const std::string &format, const std::string &text, int start,
		     const std::string &suffix = "nothing")
{
	return "<w:abstractNum w:abstractNumId=\"7\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"" +
	       std::to_string(start) + "\"/><w:numFmt w:val=\"" + format +
	       "\"/><w:lvlText w:val=\"" + text + "\"/><w:suff w:val=\"" + suffix +
	       "\"/><w:pPr><w:tabs><w:tab w:val=\"num\" w:pos=\"709\"/></w:tabs></w:pPr></w:lvl>"
	       "<w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/>"
	       "<w:lvlText w:val=\"%1.%2\"/><w:suff w:val=\"nothing\"/></w:lvl></w:abstractNum>"
	       "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"7\"/></w:num>"
	       "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"7\"/><w:lvlOverride w:ilvl=\"0\">"
	       "<w:startOverride w:val=\"1\"/></w:lvlOverride></w:num>";
}

// A paragraph "x" of list id at level.
std::string item(int id, int level = 0)
{
	return "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"" + std::to_string(level) +
	       "\"/><w:numId w:val=\"" + std::to_string(id) +
	       "\"/></w:numPr></w:pPr><w:r><w:t>x</w:t></w:r></w:p>";
}

// A table of the CSV header and one row whose question cell holds the paragraphs cell.
std::string questiontable(const std::string &cell)
{
	std::string header, answers;
	for (const char *h : {"题目", "选项A", "选项B", "选项C", "选项D", "答案"})
		header += "<w:tc>" + para(h) + "</w:tc>";
	for (const char *a : {"甲", "乙", "丙", "丁", "C"})
		answers += "<w:tc>" + para(a) + "</w:tc>";
	return "<w:tbl><w:tr>" + header + "</w:tr><w:tr><w:tc>" + cell + "</w:tc>" + answers +
	       "</w:tr></w:tbl>";
}

// Styles of lists, as Word's 编号 styles are: 编号1 sets list 1 at level 1, and 编号2 is based
// on it; 循环 is based on itself.
const std::string STYLES =
	"<w:style w:type=\"paragraph\" w:styleId=\"编号1\"><w:pPr><w:numPr><w:ilvl w:val=\"1\"/>"
	"<w:numId w:val=\"1\"/></w:numPr></w:pPr></w:style>"
	"<w:style w:type=\"paragraph\" w:styleId=\"编号2\"><w:basedOn w:val=\"编号1\"/></w:style>"
	"<w:style w:type=\"paragraph\" w:styleId=\"循环\"><w:basedOn w:val=\"循环\"/></w:style>";

// A paragraph "x" of a style.
std::string styled(const std::string &style)
{
	return "<w:p><w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>";
}

// Numbered paragraphs in a question's cell, which holds the numbers as if typed, its
// paragraphs joined by a blank.
TEST(Docx, NumberingCountedAsTyped)
{
	struct Case {
		const char *name;
		std::string numbering, cell, question;
	};
	const std::string list3 = item(1) + item(1) + item(1);
	const Case cases[] = {
		{"decimal", onelevel("decimal", "%1.", 1), list3, "1.x 2.x 3.x"},
		{"a start", onelevel("decimal", "(%1)", 8), list3, "(8)x (9)x (10)x"},
		{"upper letters", onelevel("upperLetter", "%1、", 25), list3, "Y、x Z、x AA、x"},
		{"lower letters", onelevel("lowerLetter", "%1)", 1), list3, "a)x b)x c)x"},
		{"Chinese counting", onelevel("chineseCounting", "%1、", 9), list3,
		 "九、x 十、x 十一、x"},
		{"hundreds", onelevel("chineseCountingThousand", "第%1题", 99), list3,
		 "第九十九题x 第一百题x 第一百零一题x"},
		{"as LibreOffice saves 一, 二, 三", onelevel("taiwaneseCountingThousand", "%1、", 1),
		 item(1) + item(1), "一、x 二、x"},
		{"circled", onelevel("decimalEnclosedCircle", "%1", 1), item(1) + item(1), "①x ②x"},
		{"Roman", onelevel("upperRoman", "%1.", 3), item(1) + item(1) + item(1), "III.x IV.x V.x"},
		{"Roman, lower", onelevel("lowerRoman", "(%1)", 9), item(1) + item(1), "(ix)x (x)x"},
		{"a zero before one digit", onelevel("decimalZero", "%1.", 9), item(1) + item(1),
		 "09.x 10.x"},
		{"tab after the number", onelevel("decimal", "%1.", 1, "tab"), item(1),
		 "1." + NBSP + "x"},
		{"blank after the number", onelevel("decimal", "%1.", 1, "space"), item(1),
		 "1." + NBSP + "x"},
		{"bullets", onelevel("bullet", "\xEF\x82\xB7", 1), item(1) + item(1), "x x"},
		{"second level, started over after the first",
		 onelevel("decimal", "%1.", 1), item(1) + item(1, 1) + item(1, 1) + item(1) + item(1, 1),
		 "1.x 1.1x 1.2x 2.x 2.1x"},
		{"a list that starts over, and one that counts on",
		 onelevel("decimal", "%1.", 1), item(1) + item(1) + item(2) + item(1),
		 "1.x 2.x 1.x 2.x"},
		{"a list not defined", onelevel("decimal", "%1.", 1), item(5), "x"},
		{"lists of styles", onelevel("decimal", "%1.", 1),
		 item(1) + styled("编号1") + styled("编号2") + styled("循环"), "1.x 1.1x 1.2x x"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		PackageRead r = readpackage(readdocx, docx(questiontable(c.cell), c.numbering, STYLES));
		EXPECT_TRUE(r.ok) << r.printed;
		std::string question = c.question;
		for (size_t at; (at = question.find(' ')) != std::string::npos;)
			question.replace(at, 1, NBSP);
		EXPECT_EQ(std::vector<std::string>{"2: " + question + "|甲|乙|丙|丁|C"},
			  numbered(r.questions))
			<< r.printed;
	}
}

// What the runs of a paragraph give as its lines: text joined, a tab as a tab, a break as
// the end of a line; what Word does not show left out.
TEST(Docx, ParagraphsAsLines)
{
	const std::string options = para("A.甲") + para("B.乙") + para("C.丙") + para("D.丁");
	struct Case {
		const char *name;
		std::string body;
		std::vector<std::string> questions;
	};
	const Case cases[] = {
		{"runs joined, a tab in a run, tab stops not",
		 "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
		 "<w:r><w:t>1.</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>栈</w:t></w:r>"
		 "<w:r><w:tab/><w:t xml:space=\"preserve\">是 </w:t></w:r></w:p>" +
			 options + para("答案：A"),
		 {"1: 栈" + NBSP + "是|甲|乙|丙|丁|A"}},
		{"a break ends a line",
		 "<w:p><w:r><w:t>1.题</w:t><w:br/><w:t>A.甲</w:t><w:br/><w:t>B.乙</w:t></w:r></w:p>" +
			 para("C.丙") + para("D.丁") + para("答案：D"),
		 {"1: 题|甲|乙|丙|丁|D"}},
		{"hidden text, text boxes, the other choice, moved and deleted text left out",
		 "<w:p><w:r><w:t>1.题</w:t></w:r><w:r><w:rPr><w:vanish/></w:rPr><w:t>藏</w:t></w:r>"
		 "<w:r><w:pict><w:txbxContent>" + para("框") + "</w:txbxContent></w:pict></w:r>"
		 "<mc:AlternateContent xmlns:mc=\"urn:mc\"><mc:Choice/><mc:Fallback>" + para("备") +
			 "</mc:Fallback></mc:AlternateContent><w:moveFrom><w:r><w:t>移</w:t></w:r>"
			 "</w:moveFrom><w:del><w:r><w:delText>删</w:delText></w:r></w:del></w:p>" +
			 options + para("答案：B"),
		 {"1: 题|甲|乙|丙|丁|B"}},
		{"a table without the CSV header is paragraphs",
		 "<w:tbl><w:tr><w:tc>" + para("1.表里的题") + options + para("答案：C") +
			 "</w:tc></w:tr></w:tbl>",
		 {"1: 表里的题|甲|乙|丙|丁|C"}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		PackageRead r = readpackage(readdocx, docx(c.body));
		EXPECT_TRUE(r.ok) << r.printed;
		EXPECT_EQ(c.questions, numbered(r.questions)) << r.printed;
		EXPECT_EQ("", r.printed);
	}
}

// A table of rows read as CSV rows are: its rows are lines, a merged cell stands for each of its columns, and
// a second table's header is its own.
TEST(Docx, TablesOfCsvRows)
{
	std::string cells;
	for (const char *h : {"题目", "选项A", "选项B", "选项C", "选项D", "答案"})
		cells += "<w:tc>" + para(h) + "</w:tc>";
	const std::string header = "<w:tr>" + cells + "</w:tr>";
	const std::string merged =
		"<w:tr><w:tc>" + para("合并") + "</w:tc><w:tc>" + para("甲") + "</w:tc><w:tc>" +
		para("乙") + "</w:tc><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr>" + para("丙") +
		"</w:tc><w:tc>" + para("A") + "</w:tc></w:tr>";
	const std::string good = "<w:tr><w:tc>" + para("题") + para("第二段") + "</w:tc><w:tc>" +
				 para("甲") + "</w:tc><w:tc>" + para("乙") + "</w:tc><w:tc>" +
				 para("丙") + "</w:tc><w:tc>" + para("丁") + "</w:tc><w:tc>" +
				 para("d") + "</w:tc></w:tr>";
	// A row too long to be a question is not held in memory.
	const std::string huge = "<w:tr><w:tc>" + para(noise(600000)) + "</w:tc><w:tc>" +
				 para(noise(600000)) + "</w:tc></w:tr>";
	PackageRead r = readpackage(
		readdocx, docx(para("前言") + "<w:tbl>" + header + merged + good + "</w:tbl>" +
			       "<w:tbl>" + header + good + huge + "</w:tbl>"));
	EXPECT_TRUE(r.ok);
	EXPECT_EQ((std::vector<std::string>{"4: 题" + NBSP + "第二段|甲|乙|丙|丁|D",
					    "6: 题" + NBSP + "第二段|甲|乙|丙|丁|D"}),
		  numbered(r.questions));
	EXPECT_EQ((std::vector<std::string>{"1: 注意", "3: 错误", "7: 错误"}), kinds(r.said))
		<< r.printed.substr(0, 500);
	EXPECT_NE(r.printed.find("选项D为空"), std::string::npos) << r.printed.substr(0, 500);
	EXPECT_NE(r.printed.find("这一行长于1048576字节"), std::string::npos);
}

} // namespace

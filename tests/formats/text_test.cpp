// The numbered text reader and writer: the questions an input gives, with the lines they start
// on; the errors, warnings and notes and their lines; and records written as text read back as
// they were. The fixtures are our own, shaped after the import templates that Chinese teaching
// platforms document (a number, options on their own lines, an answer line, 解析).
#include "fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string OPTIONS = "A.树\nB.图\nC.栈\nD.集合\n";

TEST(ReadText, TakesEachWayOfWritingIt)
{
	const Given cases[] = {
		{"two questions, blank lines between, CR LF",
		 "1.下列哪个是线性结构？\r\nA.树\r\nB.图\r\nC.栈\r\nD.集合\r\n答案：C\r\n\r\n"
		 "2.栈的特点是\r\nA.先进先出\r\nB.后进先出\r\nC.随机存取\r\nD.无序\r\n答案：B\r\n",
		 {"1: 下列哪个是线性结构？|树|图|栈|集合|C", "8: 栈的特点是|先进先出|后进先出|随机存取|无序|B"},
		 {}},
		{"numbers", "1、甲\n" + OPTIONS + "答案：A\n2．乙\n" + OPTIONS + "答案：A\n（3）丙\n" +
				    OPTIONS + "答案：A\n(4)丁\n" + OPTIONS + "答案：A\n１２．戊\n" +
				    OPTIONS + "答案：A\n",
		 {"1: 甲|树|图|栈|集合|A", "7: 乙|树|图|栈|集合|A", "13: 丙|树|图|栈|集合|A",
		  "19: 丁|树|图|栈|集合|A", "25: 戊|树|图|栈|集合|A"},
		 {}},
		{"option labels, half- and full-width",
		 "1.题\nA、a\nB．b\nC:c\nD：d\n答案：D\n2.题\n(A)a\n（B）b\nＣ．c\n（Ｄ）d\n答案：D\n",
		 {"1: 题|a|b|c|d|D", "7: 题|a|b|c|d|D"},
		 {}},
		{"answer lines",
		 "1.题\n" + OPTIONS + "答案:B\n2.题\n" + OPTIONS + "【答案】B\n3.题\n" + OPTIONS +
			 "正确答案：B\n4.题\n" + OPTIONS + "答案：Ｂ\n5.题\n" + OPTIONS + "答案： b \n" +
			 "6.题\n" + OPTIONS + "参考答案：B\n",
		 {"1: 题|树|图|栈|集合|B", "7: 题|树|图|栈|集合|B", "13: 题|树|图|栈|集合|B",
		  "19: 题|树|图|栈|集合|B", "25: 题|树|图|栈|集合|B", "31: 题|树|图|栈|集合|B"},
		 {}},
		{"single-choice type labels go",
		 "1.【单选题】甲\n" + OPTIONS + "答案：A\n2. (单选题) 乙\n" + OPTIONS + "答案：A\n" +
			 "3.[单选]丙\n" + OPTIONS + "答案：A\n4.（单项选择题）丁\n" + OPTIONS + "答案：A\n",
		 {"1: 甲|树|图|栈|集合|A", "7: 乙|树|图|栈|集合|A", "13: 丙|树|图|栈|集合|A",
		  "19: 丁|树|图|栈|集合|A"},
		 {}},
		{"brackets that are not a type label stay",
		 "1.（2023年）甲\n" + OPTIONS + "答案：A\n2.【单选题的说明】乙\n" + OPTIONS + "答案：A\n",
		 {"1: （2023年）甲|树|图|栈|集合|A", "7: 【单选题的说明】乙|树|图|栈|集合|A"},
		 {}},
		{"Word's indentation and blanks at the ends go, U+3000 too",
		 "\u3000\u30001. 题 干 \t\n  A.  a\u3000\n\tB.\u3000b\nC.c\nD.d\n\u3000答案：A  \n",
		 {"1: 题\u00a0干|a|b|c|d|A"},
		 {}},
		{"plain text continues the question or the option before it",
		 "1.下列\n哪个是\n\n线性结构？\nA.树\n的一种\nB.图\nC.栈\nD.集合\n答案：C\n",
		 {"1: 下列\u00a0哪个是\u00a0线性结构？|树\u00a0的一种|图|栈|集合|C"},
		 {}},
		{"saved as GBK on a Chinese Windows, CR LF",
		 "1\xA3\xAE\xD5\xBB\xCA\xC7\r\n\xA3\xC1\xA3\xAE\xCA\xF7\r\nB\xA1\xA2\xCD\xBC\r\n"
		 "C.\xD5\xBB\r\nD.\xBC\xAF\xBA\xCF\r\n\xB4\xF0\xB0\xB8\xA3\xBA\xA3\xC3\r\n",
		 {"1: 栈是|树|图|栈|集合|C"},
		 {}},
		{"the question on the line after its number", "1.\n题干\n" + OPTIONS + "答案：C\n",
		 {"1: 题干|树|图|栈|集合|C"},
		 {}},
		{"text before the first question and between questions is left out",
		 "数据结构练习\n\n一、单项选择题\n1.题\n" + OPTIONS + "答案：A\n\n二、其他\n",
		 {"4: 题|树|图|栈|集合|A"},
		 {"1: 警告", "3: 警告", "11: 警告"},
		 "不属于任何题目"},
	};
	for (const Given &c : cases)
		expectgives(readtext, c);
}

TEST(ReadText, DropsExplanationsWithANote)
{
	const Given cases[] = {
		{"one line", "1.题\n" + OPTIONS + "答案：C\n解析：栈是线性结构。\n",
		 {"1: 题|树|图|栈|集合|C"}, {"7: 注意"}, "解析"},
		{"over lines, up to a blank line",
		 "1.题\n" + OPTIONS + "答案：C\n【解析】栈\n是线性结构。\n\n2.题\n" + OPTIONS +
			 "答案：A\n答案解析：树不是。\n",
		 {"1: 题|树|图|栈|集合|C", "10: 题|树|图|栈|集合|A"},
		 {"7: 注意", "16: 注意"}},
		{"before the answer", "1.题\n" + OPTIONS + "解析：栈\n答案：C\n",
		 {"1: 题|树|图|栈|集合|C"}, {"6: 注意"}},
		{"text after an explanation's blank line is outside",
		 "1.题\n" + OPTIONS + "答案：C\n解析：栈\n\n难度：易\n", {"1: 题|树|图|栈|集合|C"},
		 {"7: 注意", "9: 警告"}},
	};
	for (const Given &c : cases)
		expectgives(readtext, c);
}

// Questions of another type, or not of four options, are skipped with a warning at their line
// and not checked further.
TEST(ReadText, SkipsWhatIsNotSingleChoiceOfFour)
{
	const Given cases[] = {
		{"a multiple-choice label, with what would be errors in it",
		 "1.【多选题】题\nA.a\nC.c\n答案：AC\n答案：B\n\n2.题\n" + OPTIONS + "答案：B\n",
		 {"7: 题|树|图|栈|集合|B"},
		 {"1: 警告"},
		 "多选题"},
		{"a true-or-false label", "1.(判断题)题\n答案：正确\n", {}, {"1: 警告"}},
		{"several letters", "1.题\n" + OPTIONS + "答案：A、C\n", {}, {"1: 警告"}, "多选题"},
		{"several letters run together", "1.题\n" + OPTIONS + "答案：ABD\n", {}, {"1: 警告"},
		 "ABD"},
		{"no options and no letter", "1.地球是圆的\n答案：对\n", {}, {"1: 警告"}, "没有选项"},
		{"two options", "1.题\nA.对\nB.错\n答案：A\n", {}, {"1: 警告"}, "2个选项"},
		{"five options, one too long to store",
		 "1.题\n" + OPTIONS + "E." + std::string(100, 'e') + "\n答案：E\n", {}, {"1: 警告"},
		 "5个选项"},
	};
	for (const Given &c : cases)
		expectgives(readtext, c);
}

TEST(ReadText, ReportsErrorsWithTheirLines)
{
	const Given cases[] = {
		{"no answer line before the next question",
		 "1.题\n" + OPTIONS + "\n2.题\n" + OPTIONS + "答案：D\n", {"7: 题|树|图|栈|集合|D"},
		 {"1: 错误"}, "没有答案行"},
		{"no answer line at the end", "1.题\n" + OPTIONS, {}, {"1: 错误"}},
		{"an answer line without an answer", "1.题\n" + OPTIONS + "答案：\n", {}, {"6: 错误"}},
		{"a letter without its option", "1.题\n" + OPTIONS + "答案：E\n", {}, {"6: 错误"},
		 "“E”"},
		{"a letter with no options at all", "1.题\nA 树\nB 图\n答案：B\n", {}, {"4: 错误"},
		 "没有对应的选项"},
		{"not a letter", "1.题\n" + OPTIONS + "答案：栈\n", {}, {"6: 错误"}, "“栈”"},
		{"options out of order", "1.题\nA.a\nB.b\nD.d\nC.c\n答案：C\n", {}, {"4: 错误"},
		 "应是选项C,却是选项D"},
		{"an option before any question", "A.a\n1.题\n" + OPTIONS + "答案：A\n",
		 {"2: 题|树|图|栈|集合|A"}, {"1: 错误"}},
		{"an option after the answer", "1.题\n" + OPTIONS + "答案：A\nE.e\nF.f\n",
		 {"1: 题|树|图|栈|集合|A"}, {"7: 错误"}},
		{"a second answer line", "1.题\n" + OPTIONS + "答案：A\n答案：B\n",
		 {"1: 题|树|图|栈|集合|A"}, {"7: 错误"}},
		{"the question too long, an option too long",
		 "1." + std::string(200, 'q') + "\nA.a\nB." + std::string(100, 'b') +
			 "\nC.c\nD.d\n答案：A\n",
		 {}, {"1: 错误", "3: 错误"}, "199"},
		{"as long as is kept",
		 "1." + std::string(199, 'q') + "\nA." + std::string(99, 'a') + "\nB.b\nC.c\nD.d\n"
										"答案：A\n",
		 {"1: " + std::string(199, 'q') + "|" + std::string(99, 'a') + "|b|c|d|A"}, {}},
		{"too long over continued lines",
		 "1." + std::string(150, 'q') + "\n" + std::string(49, 'q') + "\n" + OPTIONS +
			 "答案：A\n",
		 {}, {"1: 错误"}, "201"},
		{"an empty option", "1.题\nA.\nB.b\nC.c\nD.d\n答案：A\n", {}, {"2: 错误"}, "为空"},
	};
	for (const Given &c : cases)
		expectgives(readtext, c);
}

// Options written side by side, as exam papers lay them out, are an error that says so, not a
// question with fewer options.
TEST(ReadText, TellsOfOptionsOnOneLine)
{
	const Given cases[] = {
		{"two to a line", "1.题\nA.树   B.图\nC.栈   D.集合\n答案：C\n", {}, {"3: 错误"},
		 "同一行"},
		{"all on one line", "1.题\nA.树、B.图、C.栈、D.集合\n答案：C\n", {}, {"2: 错误"}, "同一行"},
		// A two-option question whose text holds no further label is ours to skip.
		{"a text that only mentions a letter", "1.题\nA.选 B 的人\nB.b\n答案：A\n", {},
		 {"1: 警告"}},
	};
	for (const Given &c : cases)
		expectgives(readtext, c);
}

// Every problem of an input is listed, and the good questions around them are still taken.
TEST(ReadText, GoesOnAfterErrors)
{
	Read r = readbytes(readtext,
			   "1.题\n" + OPTIONS + "答案：E\n\n2.题\n" + OPTIONS + "答案：B\n\n" +
				   "3.题\nA.a\nC.c\n答案：A\n\n4.【判断题】题\n答案：错\n\n5.题\n" + OPTIONS);
	EXPECT_EQ(std::vector<std::string>{"8: 题|树|图|栈|集合|B"}, numbered(r.questions));
	EXPECT_EQ((std::vector<std::string>{"6: 错误", "17: 错误", "20: 警告", "23: 错误"}),
		  kinds(r.said))
		<< joined(r.said);
}

TEST(WriteText, WritesNumberedQuestions)
{
	Record records[] = {
		record("下列哪个是线性结构？", "树", "图", "栈", "集合", 'C'),
		record("What\u00a0is\u00a0a\u00a0stack?", "LIFO", "FIFO", "a\u00a0\u00a0tree", "a\u00a0set",
		       'A'),
	};
	std::string out;
	Diagnostics d("bank");
	ASSERT_TRUE(writetext(records, 2, "数据结构", out, d));
	EXPECT_EQ("1.下列哪个是线性结构？\nA.树\nB.图\nC.栈\nD.集合\n答案：C\n\n"
		  "2.What is a stack?\nA.LIFO\nB.FIFO\nC.a  tree\nD.a set\n答案：A\n",
		  out);
}

// Texts that look like this format's numbers, labels and answer lines, wherever a field may
// hold them, come back as they were.
TEST(WriteText, ReadsBackAsItWasWritten)
{
	std::vector<Record> records = {
		record("1.2\u00a0是什么", "A.", "B.b", "答案：C", "(D)", 'D'),
		record("（1）小题", "解析：x", "【答案】A", "2、", "Ａ．全角", 'B'),
		record("答案：B", "A.树\u00a0\u00a0B.图", "正确答案：D", "1.", "E.", 'A'),
		record("全角空格\u3000【单选题】", "全\u3000角", "a\u00a0\u00a0\u00a0b", "{=~#}",
		       "<b>&amp;</b>", 'C'),
		record("【单选题的说明】", "解析", "答案", "(单选题", "%50%", 'B'),
		record("(2分)\u00a0题", "\xEF\xBB\xBF" "bom", "\\n", "//", "；", 'D'),
	};
	expectreadback(writetext, readtext, records);
}

// A record that would not read back as it is makes the writer fail, naming the record.
TEST(WriteText, RefusesWhatWouldReadBackOtherwise)
{
	expectrefused(writetext, record("好题", "a", "b", "c", "d", 'A'), {
		{record("【单选题】题", "a", "b", "c", "d", 'A'), "【单选题】"},
		{record("(多选)题", "a", "b", "c", "d", 'A'), "题型"},
		{record("[判断]", "a", "b", "c", "d", 'A'), "题型"},
		{record("题", "a", "b", "c", "d", 'E'), "答案"},
		{record("题", "a", "b", "c", "d", 'c'), "答案"},
		{record("题\x7f", "a", "b", "c", "d", 'A'), "控制字符"},
		{record("题", "a", "\xe9\xa2", "c", "d", 'A'), "UTF-8"},
	});
}

} // namespace

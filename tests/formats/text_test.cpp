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
		// The paper's title, the student's line and the parts' headings are no question:
		// a note each. A line after a question that belongs to none may be a question
		// without its number: a warning.
		{"text before the first question and between questions is left out",
		 "数据结构练习\n班级：______ 姓名：______\n\n一、单项选择题（每题2分）\n1.题\n" +
			 OPTIONS + "答案：A\n\n（二）其他\n第三部分\n栈是什么\n",
		 {"5: 题|树|图|栈|集合|A"},
		 {"1: 注意", "2: 注意", "4: 注意", "12: 注意", "13: 注意", "14: 警告"},
		 "14: 警告: 这一行不属于任何题目"},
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

// Options side by side, as exam papers lay them out, one line parted at each next label after a
// tab, wide blanks or a full-width blank; a label inside an option's text told by its place.
TEST(ReadText, PartsOptionsOnOneLine)
{
	const Given cases[] = {
		{"four to a line, between tabs",
		 "1.题\nA．DEBFCA\tB．DEBCFA\tC．BDECFA\tD．DEBAFC\n答案：A\n",
		 {"1: 题|DEBFCA|DEBCFA|BDECFA|DEBAFC|A"},
		 {}},
		{"two to a line, between blanks", "1.题\nA.树   B.图\nC.栈  D.集合\n答案：C\n",
		 {"1: 题|树|图|栈|集合|C"},
		 {}},
		{"each label, after full-width blanks",
		 "1.题\nA、甲\u3000B:乙\u3000\u3000(C)丙\u3000（Ｄ）丁\n答案：B\n2.题\nＡ．a  B：b  （C） c  D、d\n答案：A\n",
		 {"1: 题|甲|乙|丙|丁|B", "4: 题|a|b|c|d|A"},
		 {}},
		{"a label inside an option's text",
		 "1.下列哪种是平衡树\nA．B树  B．红黑树\nC．AVL树  D．B+树\n答案：B\n",
		 {"1: 下列哪种是平衡树|B树|红黑树|AVL树|B+树|B"},
		 {}},
		{"each option's text as typed, and continued on the next line",
		 "1.题\nA.a  b    B.c d\nC.(C)  D.D. 末\n尾\n答案：D\n",
		 {"1: 题|a" + NBSP + NBSP + "b|c" + NBSP + "d|(C)|D." + NBSP + "末" + NBSP + "尾|D"},
		 {}},
		{"five on a line are five", "1.题\nA.a  B.b  C.c  D.d  E.e\n答案：A\n", {},
		 {"1: 警告"}, "5个选项"},
		{"either label may be the option's",
		 "1.题\nA.参见  B.项  B.乙  C.丙  D.丁\n答案：A\n", {}, {"2: 错误"},
		 "这一行的选项B可以两样读:选项A为“参见”、选项B为“项  B.乙”,或选项A为“参见  B.项”、选项B为“乙”"},
		{"a label out of order", "1.题\nA.a  C.c  B.b  D.d\n答案：A\n", {}, {"2: 错误"},
		 "选项C写在了选项B之前"},
	};
	for (const Given &c : cases)
		expectgives(readtext, c);
}

// Options that stand side by side without a tab or wide blanks between are an error that says
// so, not a question with fewer options.
TEST(ReadText, TellsOfOptionsOnOneLine)
{
	const Given cases[] = {
		{"after one blank", "1.题\nA.树 B.图\nC.栈 D.集合\n答案：C\n", {}, {"3: 错误"},
		 "同一行"},
		{"all on one line", "1.题\nA.树、B.图、C.栈、D.集合\n答案：C\n", {}, {"2: 错误"}, "同一行"},
		// A two-option question whose text holds no further label is ours to skip.
		{"a text that only mentions a letter", "1.题\nA.选 B 的人\nB.b\n答案：A\n", {},
		 {"1: 警告"}},
	};
	for (const Given &c : cases)
		expectgives(readtext, c);
}

// The answer in the stem's brackets, where a question has no answer line; the bracket stays,
// emptied, as the teacher prints it for the students.
TEST(ReadText, TakesTheAnswerInTheStemsBrackets)
{
	const Given cases[] = {
		{"full-width brackets with blanks, half-width, a full-width letter",
		 "1．栈的特点是（ B ）。\n" + OPTIONS + "2.(A)是线性结构\n" + OPTIONS +
			 "3.队列（\u3000Ｃ\u3000）\n" + OPTIONS,
		 {"1: 栈的特点是（\u3000\u3000）。|树|图|栈|集合|B",
		  "6: （\u3000\u3000）是线性结构|树|图|栈|集合|A",
		  "11: 队列（\u3000\u3000）|树|图|栈|集合|C"},
		 {}},
		{"with an answer line the brackets are the stem's own",
		 "1.括号(A)里的字\n" + OPTIONS + "答案：B\n",
		 {"1: 括号(A)里的字|树|图|栈|集合|B"},
		 {}},
		{"no letter of an answer in them",
		 "1.（2023年）(b)和(E)\n" + OPTIONS, {}, {"1: 错误"}, "没有答案行"},
		{"two of them", "1.(A)还是(B)\n" + OPTIONS, {}, {"1: 错误"}, "不止一处括号"},
	};
	for (const Given &c : cases)
		expectgives(readtext, c);
}

// Questions numbered 1 to n without answer lines, each with the options OPTIONS.
std::string unanswered(int n)
{
	std::string paper;
	for (int i = 1; i <= n; i++)
		paper += std::to_string(i) + ".第" + std::to_string(i) + "题\n" + OPTIONS;
	return paper;
}

// The answer key at the end of a paper gives the questions their answers by their numbers.
TEST(ReadText, TakesTheAnswerKeyAtTheEnd)
{
	const std::vector<std::string> five = {
		"1: 第1题|树|图|栈|集合|B", "6: 第2题|树|图|栈|集合|A", "11: 第3题|树|图|栈|集合|D",
		"16: 第4题|树|图|栈|集合|C", "21: 第5题|树|图|栈|集合|C"};
	const Given cases[] = {
		{"ranges", unanswered(5) + "\n参考答案\n1-3 BAD 4-5 CC\n", five, {}},
		{"a range and a colon", unanswered(5) + "答案\n1～5：BADCC\n", five, {}},
		{"numbers and answers", unanswered(5) + "三、参考答案\n1.B 2、A (3)D\n4．C\u30005:C\n",
		 five, {}},
		{"letters in order from 1", unanswered(5) + "【参考答案】\nBAD CC\n", five, {}},
		{"on the heading's line", unanswered(5) + "参考答案：1-5 BADCC\n", five, {}},
		{"after an empty answer line", unanswered(5) + "答案：\n1-5 BADCC\n", five, {}},
		{"with explanations", unanswered(5) + "答案与解析\n1．B　栈是后进先出\n"
						      "2-4 ADC\n解析：第3题……\n5.C【解析】队列\n",
		 five, {"27: 注意", "29: 注意", "30: 注意"}},
		{"questions with answers and brackets among them",
		 "1.题（ B ）\n" + OPTIONS + "2.题\n" + OPTIONS + "答案：C\n3.题\n" + OPTIONS +
			 "参考答案\n1.B 2.C 3.A\n",
		 {"1: 题（\u3000\u3000）|树|图|栈|集合|B", "6: 题|树|图|栈|集合|C",
		  "12: 题|树|图|栈|集合|A"},
		 {}},
		{"a question without its answer", unanswered(3) + "参考答案\n1-2 BA\n",
		 {"1: 第1题|树|图|栈|集合|B", "6: 第2题|树|图|栈|集合|A"}, {"11: 错误"},
		 "卷末答案(第16行起)里也没有第3题"},
		{"an answer without its question", unanswered(2) + "参考答案\n1.B 2.A 3.C\n",
		 {"1: 第1题|树|图|栈|集合|B", "6: 第2题|树|图|栈|集合|A"}, {"12: 错误"},
		 "卷末答案给了第3题的答案,卷中却没有第3题(答案从第11行起)"},
		{"two answers for a question", unanswered(2) + "参考答案\n1.B 2.A\n2.C\n",
		 {"1: 第1题|树|图|栈|集合|B", "6: 第2题|树|图|栈|集合|A"}, {"13: 错误"},
		 "第2题在卷末答案里有两个答案,另一个在第12行"},
		{"an answer line and the key disagree",
		 "1.题\n" + OPTIONS + "答案：A\n2.题（C）\n" + OPTIONS + "参考答案\nBD\n",
		 {"1: 题|树|图|栈|集合|A", "7: 题（\u3000\u3000）|树|图|栈|集合|C"},
		 {"13: 错误", "13: 错误"}, "第1题在第6行的答案是A,卷末答案却是B"},
		{"a range and its letters disagree", unanswered(5) + "参考答案\n1-5 BADC\n", {},
		 {"27: 错误", "1: 错误", "6: 错误", "11: 错误", "16: 错误", "21: 错误"}, "第1至5题给了4个答案"},
		{"two questions of one number", unanswered(1) + unanswered(1) + "参考答案\n1.B\n", {},
		 {"1: 错误", "6: 错误"}, "卷中又有两道第1题(第1行和第6行)"},
		{"a letter that is no option, several letters", unanswered(2) + "参考答案\n1.E 2.AC\n",
		 {}, {"12: 错误", "6: 警告"}, "多选题"},
		{"more answers than any paper has", unanswered(1) + "参考答案\n" + std::string(10001, 'B'),
		 {}, {"7: 错误", "1: 错误"}, "卷末答案多于10000个"},
		{"without a key, no answer line is an error", unanswered(2),
		 {}, {"1: 错误", "6: 错误"}, "题目没有答案行"},
		{"an empty answer line in a question in error",
		 "1.题\nA.a\nC.c\n答案：\n2.题\n" + OPTIONS + "答案：A\n", {"5: 题|树|图|栈|集合|A"},
		 {"3: 错误"}},
		{"an answer line of a number is no key", "1.题\n" + OPTIONS + "答案：1\n", {},
		 {"6: 错误"}, "这里是“1”"},
		{"an empty answer line, then a question", "1.题\n" + OPTIONS + "答案：\n2.题\n" + OPTIONS + "答案：A\n",
		 {"7: 题|树|图|栈|集合|A"}, {"6: 错误"}, "答案行没有写答案"},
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
		{record("题", "甲\u3000B.乙", "b", "c", "d", 'A'), "全角空格后的“B”"},
		{record("题", "a", "\xe9\xa2", "c", "d", 'A'), "UTF-8"},
	});
}

} // namespace

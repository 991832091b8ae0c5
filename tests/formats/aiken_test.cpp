// The Aiken reader and writer: the questions an input gives, with the lines they start on; the
// errors, warnings and their lines for inputs Moodle refuses or that are not ours; and records
// written as Aiken read back as they were. The fixtures are our own, shaped after Moodle's
// documentation of the Aiken format.
#include "fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ReadAiken, TakesWhatMoodleTakes)
{
	const Given cases[] = {
		{"the labels Moodle knows, blank lines optional, CR LF",
		 "What is 2+2?\r\nA. 3\r\nB) 4\r\nC)5\r\nD.\t6\r\nANSWER: B\r\n"
		 "下列哪个是线性结构？\r\nA. 树\r\nB. 图\r\nC. 栈\r\nD. 集合\r\nANSWER:C\r\n",
		 {"1: What\u00a0is\u00a02+2?|3|4|5|6|B", "7: 下列哪个是线性结构？|树|图|栈|集合|C"},
		 {}},
		{"blanks at the ends of a line go, blanks inside stay one for one",
		 "  \tQ  two\tblanks ?  \n   A.  a b  \nB. b\n\tC. c\nD. d\n  ANSWER:   D \t\n\n\n",
		 {"1: Q\u00a0\u00a0two\u00a0blanks\u00a0?|a\u00a0b|b|c|d|D"},
		 {}},
		{"lines shorter than two bytes are skipped, lone CR ends lines",
		 "x\rQ?\r \rA. a\rB\rB. b\rC. c\rD. d\r?\rANSWER: A\r",
		 {"2: Q?|a|b|c|d|A"},
		 {}},
		{"a question of one byte is skipped, so its options have none",
		 "Q\nA. a\nB. b\nC. c\nD. d\nANSWER: A\n",
		 {},
		 {"2: 错误"},
		 "选项之前没有题目"},
		{"U+3000 and U+00A0 at a text's ends dropped, as no field keeps them",
		 "\u3000题目\u3000\nA. \u00a0a\nB. b\nC. c\nD. d\nANSWER: A\n",
		 {"1: 题目|a|b|c|d|A"},
		 {}},
		{"a question equal to text that looks like a label further in stays whole",
		 "Is A. or ANSWER: B right?\nA. ANSWER: C\nB. B. b\nC. c)\nD. Answer\nANSWER: D\n",
		 {"1: Is\u00a0A.\u00a0or\u00a0ANSWER:\u00a0B\u00a0right?|ANSWER:\u00a0C|B.\u00a0b|c)|Answer|D"},
		 {}},
	};
	for (const Given &c : cases)
		expectgives(readaiken, c);
}

TEST(ReadAiken, ReportsMoodlesErrorsWithTheirLines)
{
	const Given cases[] = {
		{"an option before any question",
		 "A. a\nB. b\nANSWER: A\nQ?\nA. a\nB. b\nC. c\nD. d\nANSWER: A\n",
		 {"4: Q?|a|b|c|d|A"},
		 {"1: 错误"},
		 "选项之前没有题目"},
		{"ANSWER before any question", "ANSWER: A\n", {}, {"1: 错误"}, "ANSWER行之前没有题目"},
		{"ANSWER after the last question's ANSWER",
		 "Q?\nA. a\nB. b\nC. c\nD. d\nANSWER: A\nANSWER: B\n",
		 {"1: Q?|a|b|c|d|A"},
		 {"7: 错误"}},
		{"fewer than two options", "Q?\nA. a\nANSWER: A\n\nQ2\nANSWER: A\n", {},
		 {"1: 错误", "5: 错误"}, "至少要有两个"},
		{"a new question before the ANSWER line, then the next is read on its own",
		 "Q1?\nA. a\nB. b\nQ2?\nA. a\nB. b\nC. c\nD. d\nANSWER: E\n",
		 {},
		 {"4: 错误", "9: 错误"},
		 "第1行的题目还没有ANSWER行"},
		{"a question that two lines hold", "What is\nthe answer?\nA. a\nB. b\nC. c\nD. d\n"
						   "ANSWER: A\n",
		 {"2: the\u00a0answer?|a|b|c|d|A"}, {"2: 错误"}},
		{"no ANSWER line at the end", "Q1?\nA. a\nB. b\nC. c\nD. d\n", {}, {"1: 错误"},
		 "没有ANSWER行"},
	};
	for (const Given &c : cases)
		expectgives(readaiken, c);
}

// Where Moodle would give a question with no right answer, or silently move the answer.
TEST(ReadAiken, RefusesAnswersMoodleWouldGetWrong)
{
	const std::string options = "Q?\nA. a\nB. b\nC. c\nD. d\n";
	const Given cases[] = {
		{"a letter with no option", options + "ANSWER: E\n", {}, {"6: 错误"}, "“E”"},
		{"lowercase", options + "ANSWER: b\n", {}, {"6: 错误"}, "“b”"},
		{"no letter", options + "ANSWER:\n", {}, {"6: 错误"}},
		{"two letters", options + "ANSWER: AB\n", {}, {"6: 错误"}},
		{"a full-width letter", options + "ANSWER: Ｂ\n", {}, {"6: 错误"}},
		{"options out of order", "Q?\nA. a\nB. b\nD. d\nC. c\nANSWER: C\n", {},
		 {"4: 错误"}, "应是选项C,却是选项D"},
		{"an option missing", "Q?\nA. a\nC. c\nD. d\nANSWER: C\n", {}, {"3: 错误"}},
	};
	for (const Given &c : cases)
		expectgives(readaiken, c);
}

// A full-width or otherwise mistyped label is one error; the rest of that question adds none
// and the next question is read as usual.
TEST(ReadAiken, MistypedLabelsAreOneErrorEach)
{
	const std::string next = "\nQ2?\nA. a\nB. b\nC. c\nD. d\nANSWER: B\n";
	const Given cases[] = {
		{"full-width letters", "Q?\nＡ．a\nＢ．b\nＣ．c\nＤ．d\nANSWER: A\n" + next,
		 {"8: Q2?|a|b|c|d|B"}, {"2: 错误"}, "ANSWER: X"},
		{"Chinese punctuation", "Q?\nA、a\nB、b\nC、c\nD、d\nANSWER: A\n" + next,
		 {"8: Q2?|a|b|c|d|B"}, {"2: 错误"}},
		{"lowercase labels", "Q?\na) a\nb) b\nc) c\nd) d\nANSWER: A\n" + next,
		 {"8: Q2?|a|b|c|d|B"}, {"2: 错误"}},
		{"a full-width colon after ANSWER", "Q?\nA. a\nB. b\nC. c\nD. d\nANSWER：A\n" + next,
		 {"8: Q2?|a|b|c|d|B"}, {"6: 错误"}},
		{"a lowercase answer line", "Q?\nA. a\nB. b\nC. c\nD. d\nAnswer: A\n" + next,
		 {"8: Q2?|a|b|c|d|B"}, {"6: 错误"}},
		{"the text format's answer line", "Q?\nA. a\nB. b\nC. c\nD. d\n答案：A\n" + next,
		 {"8: Q2?|a|b|c|d|B"}, {"6: 错误"}},
		// Between questions such a line is a question to Moodle, and so it is here.
		{"between questions", "Ａ．x\nA. a\nB. b\nC. c\nD. d\nANSWER: A\n",
		 {"1: Ａ．x|a|b|c|d|A"}, {}},
	};
	for (const Given &c : cases)
		expectgives(readaiken, c);
}

TEST(ReadAiken, SkipsQuestionsNotOfFourOptionsUnchecked)
{
	const Given cases[] = {
		{"two options, with an answer that would be an error",
		 "True?\nA. yes\nB. no\nANSWER: Z\n", {}, {"1: 警告"}, "2个选项"},
		{"three options", "Q?\nA. a\nB. b\nC. c\nANSWER: A\n", {}, {"1: 警告"}},
		{"five options, one too long to store",
		 "Q?\nA. a\nB. " + std::string(200, 'b') + "\nC. c\nD. d\nE. e\nANSWER: E\n", {},
		 {"1: 警告"}, "5个选项"},
	};
	for (const Given &c : cases)
		expectgives(readaiken, c);
}

TEST(ReadAiken, FieldsTooLongOrEmptyAreErrorsAtTheirLines)
{
	const Given cases[] = {
		{"the question and an option too long, both reported",
		 std::string(200, 'q') + "\nA. a\nB. " + std::string(100, 'b') + "\nC. c\nD. d\n"
									   "ANSWER: A\n",
		 {}, {"1: 错误", "3: 错误"}, "199"},
		{"as long as is kept",
		 std::string(199, 'q') + "\nA. " + std::string(99, 'a') + "\nB. b\nC. c\nD. d\n"
									   "ANSWER: A\n",
		 {"1: " + std::string(199, 'q') + "|" + std::string(99, 'a') + "|b|c|d|A"}, {}},
		{"an option of no text", "Q?\nA. a\nB.\nC. c\nD. d\nANSWER: A\n", {}, {"3: 错误"},
		 "选项B为空"},
		{"a control character", "Q\x01?\nA. a\nB. b\nC. c\nD. d\nANSWER: A\n", {},
		 {"1: 错误"}, "控制字符"},
	};
	for (const Given &c : cases)
		expectgives(readaiken, c);
}

// Every problem of an input is listed, and the good questions around them are still taken.
TEST(ReadAiken, GoesOnAfterErrors)
{
	Read r = readbytes(readaiken,
			   "A. stray\n\nQ1?\nA. a\nB. b\nC. c\nD. d\nANSWER: Q\n\n"
			   "Q2?\nA. a\nB. b\nC. c\nD. d\nANSWER: C\n\n"
			   "Q3?\nA. a\nB. b\nANSWER: A\n\nQ4?\nA. a\n");
	EXPECT_EQ(std::vector<std::string>{"10: Q2?|a|b|c|d|C"}, numbered(r.questions));
	EXPECT_EQ((std::vector<std::string>{"1: 错误", "8: 错误", "17: 警告", "22: 错误"}),
		  kinds(r.said))
		<< joined(r.said);
}

TEST(WriteAiken, WritesMoodlesLayout)
{
	Record records[] = {
		record("What\u00a0is\u00a0a\u00a0stack?", "LIFO", "FIFO", "a\u00a0\u00a0tree", "a\u00a0set",
		       'A'),
		record("下列哪个是线性结构？", "树", "图", "栈", "集合", 'C'),
	};
	std::string out;
	Diagnostics d("bank");
	ASSERT_TRUE(writeaiken(records, 2, "数据结构", out, d));
	EXPECT_EQ("What is a stack?\nA. LIFO\nB. FIFO\nC. a  tree\nD. a set\nANSWER: A\n\n"
		  "下列哪个是线性结构？\nA. 树\nB. 图\nC. 栈\nD. 集合\nANSWER: C\n",
		  out);
}

// Texts that look like Aiken's labels or like other formats' markup, wherever a field may hold
// them, come back as they were.
TEST(WriteAiken, ReadsBackAsItWasWritten)
{
	std::vector<Record> records = {
		record("Is\u00a0A.\u00a0an\u00a0option?", "A.", "B)", "ANSWER:\u00a0C", "A)b", 'D'),
		record("a)\u00a0lowercase\u00a0label", "Ａ．全角", "答案：B", "1.\u00a0x", "(A)", 'B'),
		record("Answer:\u00a0this", "ANSWER:", "ANSWER:A", "E.", "Z)\u00a0z", 'A'),
		record("答案是什么？", "全角\u3000空格", "a\u00a0\u00a0\u00a0b", "{=~#}", "<b>&amp;</b>",
		       'C'),
		record("ab", "x", "y", "z", "//", 'B'),
		record("ＡＮＳＷＥＲ：Ａ", "a\u3000b", "\xEF\xBB\xBF" "bom", "\\n", "%50%", 'D'),
	};
	expectreadback(writeaiken, readaiken, records);
}

// A record that would not read back as it is makes the writer fail, naming the record; every
// such record is named.
TEST(WriteAiken, RefusesWhatWouldReadBackOtherwise)
{
	expectrefused(writeaiken, record("Fine?", "a", "b", "c", "d", 'A'), {
		{record("A.\u00a0Lincoln\u00a0was?", "a", "b", "c", "d", 'A'), "选项行"},
		{record("B)x", "a", "b", "c", "d", 'A'), "选项行"},
		{record("ANSWER:\u00a0B", "a", "b", "c", "d", 'A'), "ANSWER行"},
		{record("?", "a", "b", "c", "d", 'A'), "不到两个字节"},
		{record("Qs", "a", "b", "c", "d", 'E'), "答案"},
		{record("Qs", "a", "b", "c", "d", 'b'), "答案"},
		{record("Qs", "a", "b", "c\x1b", "d", 'A'), "控制字符"},
		{record("Qs", "a", "b", "c", "\xff", 'A'), "UTF-8"},
	});
}

// The mark that Input drops at the start of a file may not start the first question; further
// on it is text.
TEST(WriteAiken, RefusesAByteOrderMarkStartingTheFile)
{
	const Record bom = record("\xEF\xBB\xBFQ?", "a", "b", "c", "d", 'A');
	whyrefused(writeaiken, {bom});

	Record later[] = {record("Q1?", "a", "b", "c", "d", 'A'), bom};
	std::string written;
	Diagnostics d("bank");
	EXPECT_TRUE(writeaiken(later, 2, "数据结构", written, d));
}

} // namespace

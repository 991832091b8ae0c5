// The GIFT reader and writer: small inputs and what each gives, the layout of an export, and a
// round trip of records holding every character that GIFT gives a meaning to. The inputs are
// our own, written after the GIFT format as Moodle documents it.
#include "fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#define NB "\u00a0"

namespace {

// Diagnostics as printed ("in:3: 警告: ...") as their lines and kinds ("3:警告").
std::string linesandkinds(const std::string &printed)
{
	std::string said;
	for (size_t at = 0; at < printed.size();) {
		size_t end = printed.find('\n', at);
		std::string line = printed.substr(at, end - at);
		at = end + 1;
		size_t number = line.find(':') + 1, kind = line.find(": ", number) + 2;
		if (!said.empty())
			said += ' ';
		said += line.substr(number, line.find(':', number) - number) + ":" +
			line.substr(kind, line.find(':', kind) - kind);
	}
	return said;
}

// A record's fields joined by "|", each U+00A0 shown as a blank.
std::string shown(const Record &t)
{
	return plaintext(t.question) + "|" + plaintext(t.optiona) + "|" + plaintext(t.optionb) +
	       "|" + plaintext(t.optionc) + "|" + plaintext(t.optiond) + "|" + t.answer;
}

// The loader splits a bank at ASCII whitespace, so no stored field may hold any.
bool nowhitespace(const Record &t)
{
	for (const char *field : {t.question, t.optiona, t.optionb, t.optionc, t.optiond})
		for (const char *p = field; *p; p++)
			if (*p == ' ' || (*p >= '\t' && *p <= '\r'))
				return false;
	return true;
}

struct Case {
	const char *name;
	std::string input;
	std::vector<std::string> records; // as shown() gives them
	std::string said;                 // as linesandkinds() gives them
};

void PrintTo(const Case &c, std::ostream *os)
{
	*os << c.name;
}

class Reading : public testing::TestWithParam<Case> {};

TEST_P(Reading, GivesItsRecordsAndDiagnostics)
{
	const Case &c = GetParam();
	Read r = readbytes(readgift, c.input);
	std::vector<std::string> got;
	for (const Question &q : r.questions) {
		got.push_back(shown(q.record));
		EXPECT_TRUE(nowhitespace(q.record)) << got.back();
	}
	EXPECT_EQ(got, c.records);
	EXPECT_EQ(linesandkinds(r.printed), c.said) << r.printed;
}

std::string name(const testing::TestParamInfo<Case> &info)
{
	return info.param.name;
}

const Case imported[] = {
	// Laid out as Moodle's own export writes a question.
	{"AsMoodleExportsIt",
	 "// question: 12  name: Q1\n::Q1::[html]<p>2 + 2 \\= ?</p>{\n\t=<p>4</p>#<p>yes</p>\n\t~3\n"
	 "\t~5\n\t~22\n}\n",
	 {"2 + 2 = ?|4|3|5|22|A"}, "3:注意"},
	{"RightAnswerTakesItsLetter", "::T1::Which is a stack? {~queue ~heap =LIFO list ~tree}\n",
	 {"Which is a stack?|queue|heap|LIFO list|tree|C"}, ""},
	{"LinesAndCommentsInAQuestion",
	 "Pick one\nof these {\n\t=a\n\t// not an answer\n\t~b\n\t~c\n\t~d\n}\n",
	 {"Pick one of these|a|b|c|d|A"}, ""},
	{"BlanksInsideKeptOneForOne", "two  blanks\tand a tab {=x  y ~b ~c ~d}\n",
	 {"two  blanks and a tab|x  y|b|c|d|A"}, ""},
	{"Escapes",
	 "Escaped \\~ \\= \\# \\{ \\} \\: \\\\ and \\n here {=\\=1 ~\\~2 ~a\\#b ~c\\\\}\n",
	 {"Escaped ~ = # { } : \\ and   here|=1|~2|a#b|c\\|A"}, ""},
	{"OtherBackslashesStay", "Path C:\\temp\\x {=a\\b ~b ~c ~d}\n",
	 {"Path C:\\temp\\x|a\\b|b|c|d|A"}, ""},
	{"EscapedBackslashBeforeSpecial", "x \\\\{=a ~b ~c ~d}\n", {"x \\|a|b|c|d|A"}, ""},
	{"UnescapedColonAndEqualsInQuestionText", "a = b: true? {=yes ~no ~maybe ~never}\n",
	 {"a = b: true?|yes|no|maybe|never|A"}, ""},
	{"SlashesInsideALineAreText", "a // b {=c ~d ~e ~f}\n", {"a // b|c|d|e|f|A"}, ""},
	{"MissingWord", "The {=stack ~queue ~heap ~tree} pops the last item pushed.\n",
	 {"The _____ pops the last item pushed.|stack|queue|heap|tree|A"}, ""},
	{"HtmlTextAndAnswers",
	 "[html]<p>a &lt; b</p> {=<b>yes</b> ~no ~[plain]<i>x</i> ~&\\#8220;q&\\#8221;}\n",
	 {"a < b|yes|no|<i>x</i>|\u201cq\u201d|A"}, ""},
	{"OtherFormatTagsRemoved", "[markdown]**bold** {=[moodle]a ~b ~[plain]c ~d}\n",
	 {"**bold**|a|b|c|d|A"}, ""},
	{"UnknownOrUppercaseTagIsText", "[HTML]x [b] {=[x]a ~b ~c ~d}\n",
	 {"[HTML]x [b]|[x]a|b|c|d|A"}, ""},
	{"PlainTextMayShowAnImageTag", "[plain]<img src=\"x.png\"> tag {=a ~b ~c ~d}\n",
	 {"<img src=\"x.png\"> tag|a|b|c|d|A"}, ""},
	{"TextBeforeTheFirstMarkerIsAWrongAnswer", "Q {x =a ~b ~c}\n", {"Q|x|a|b|c|B"}, ""},
	{"EmptyAnswersLeftOut", "Q {=a ~ ~b ~c ~d ~}\n", {"Q|a|b|c|d|A"}, "1:警告"},
	{"PartialCreditDropped", "Q {\n=a\n~c\n~%50%b\n~%-25%d\n}\n", {"Q|a|c|b|d|A"}, "4:警告"},
	// Moodle's pattern takes one or two digits before a point: this is text.
	{"NotAWeightToMoodle", "Q {=a ~%123.5%b ~c ~d}\n", {"Q|a|%123.5%b|c|d|A"}, ""},
	{"ZeroWeightIsNoCredit", "Q {=a ~%0%b ~c ~d}\n", {"Q|a|b|c|d|A"}, ""},
	{"FeedbackDropped", "Q {\n=a#right\n~b#no\n~c\n~d\n####see the chapter\n}\n",
	 {"Q|a|b|c|d|A"}, "2:注意 6:注意"},
	{"OnlyLinesBlankInAsciiSeparate",
	 "Q1 {=a ~b ~c ~d}\n \t\nQ2 {=e ~f ~g ~h}\r\n\r\nQ3\r{=i ~j ~k ~l}",
	 {"Q1|a|b|c|d|A", "Q2|e|f|g|h|A", "Q3|i|j|k|l|A"}, ""},
	{"LongestTextsKept", std::string(199, 'q') + " {=" + std::string(99, 'a') + " ~b ~c ~d}",
	 {std::string(199, 'q') + "|" + std::string(99, 'a') + "|b|c|d|A"}, ""},
};
INSTANTIATE_TEST_SUITE_P(Imported, Reading, testing::ValuesIn(imported), name);

const Case skipped[] = {
	{"Description", "Just some words.\n", {}, "1:警告"},
	{"Essay", "Q {}\n", {}, "1:警告"},
	{"EssayWithGeneralFeedbackOnly", "Q {####see the book}\n", {}, "1:警告"},
	{"TrueFalse", "Q {T}\n\nQ {FALSE#no}\n\nQ {TRUE}\n", {}, "1:警告 3:警告 5:警告"},
	{"Numerical", "Q {#3.14:0.01}\n", {}, "1:警告"},
	{"Matching", "Q {\n=a -> 1\n=b -> 2\n=c -> 3\n}\n", {}, "1:警告"},
	{"ShortAnswer", "Q {=stack =Stack}\n", {}, "1:警告"},
	{"TwoOptions", "Q {=a ~b}\n", {}, "1:警告"},
	{"FiveOptions", "Q {=a ~b ~c ~d ~e}\n", {}, "1:警告"},
	{"MultipleAnswer", "Q {~%50%a ~%50%b ~%-50%c ~%-50%d}\n", {}, "1:警告"},
	{"MultipleAnswerOneFull", "Q {~%100%a ~b ~c ~d}\n", {}, "1:警告"},
	{"TwoRightAnswers", "Q {=a =b ~c ~d}\n\nQ {=a ~%100%b ~c ~d}\n", {}, "1:警告 3:警告"},
	{"ImageInMoodleFormat", "<img src=\"q.png\"> Q {=a ~b ~c ~d}\n", {}, "1:警告"},
	{"ImageInAnHtmlAnswer", "[html]Q {=<img src\\=\"a.png\"> ~b ~c ~d}\n", {}, "1:警告"},
	{"VideoInAMoodleFormatAnswer", "Q {=a ~<video src\\=\"v.mp4\"></video> ~c ~d}\n", {},
	 "1:警告"},
	{"PluginFileInPlainText", "[plain]see @@PLUGINFILE@@/a.png {=a ~b ~c ~d}\n", {},
	 "1:警告"},
	{"MarkdownImage", "[markdown]![graph](g.png) {=a ~b ~c ~d}\n", {}, "1:警告"},
	// Not checked further: its text is longer than a question keeps, and no answer is right.
	{"SkippedIsNotChecked", std::string(300, 'q') + " {~a ~b}\n", {}, "1:警告"},
};
INSTANTIATE_TEST_SUITE_P(Skipped, Reading, testing::ValuesIn(skipped), name);

const Case errors[] = {
	{"UnclosedBrace", "Q\n{\n=a\n~b\n", {}, "2:错误"},
	{"CloseWithoutOpen", "Q =a ~b}\n", {}, "1:错误"},
	{"CloseBeforeOpen", "Q } {=a ~b ~c ~d}\n", {}, "1:错误"},
	{"BraceInsideAnswers", "Q {=a {b ~c ~d ~e}\n", {}, "1:错误"},
	{"QuestionsNotSeparated", "Q {=a ~b ~c ~d}\nR {=e ~f ~g ~h}\n", {}, "2:错误"},
	// U+3000 is not blank to Moodle: the two questions are one.
	{"IdeographicSpaceDoesNotSeparate", "Q {=a ~b ~c ~d}\n\u3000\nR {=e ~f ~g ~h}\n", {},
	 "3:错误"},
	{"NoRightAnswer", "Q {~a ~b ~c ~d}\n", {}, "1:错误"},
	{"OneAnswer", "Q {~a}\n", {}, "1:错误"},
	{"EmptyQuestion", "::T:: {=a ~b ~c ~d}\n", {}, "1:错误"},
	{"QuestionTooLong", std::string(200, 'q') + " {=a ~b ~c ~d}\n", {}, "1:错误"},
	{"OptionTooLongAtItsLine", "Q {\n=a\n~" + std::string(100, 'b') + "\n~c\n~d\n}\n", {},
	 "3:错误"},
	{"HtmlOptionEmpty", "[html]Q {=a ~<p></p> ~c ~d}\n", {}, "1:错误"},
	{"ControlCharacter", "Q\x01 {=a ~b ~c ~d}\n", {}, "1:错误"},
	{"EveryProblemReported", "Q1 {~a ~b ~c ~d}\n\nQ2 {=a ~b ~c ~d}\n\nQ3 {=a ~b\n",
	 {"Q2|a|b|c|d|A"}, "1:错误 5:错误"},
};
INSTANTIATE_TEST_SUITE_P(Errors, Reading, testing::ValuesIn(errors), name);

TEST(GiftRead, CategoriesTitlesAndLines)
{
	Read r = readbytes(readgift,
			   "// exported from a course\n"
			   "$CATEGORY: $course$/top/c//c++\n"
			   "\n"
			   "::Q\\:1::First {=a ~b ~c ~d}\n"
			   "\n"
			   "$CATEGORY: 数据结构\n"
			   "// a question right after its category\n"
			   "Second\n"
			   "{=a ~b ~c ~d}\n"
			   "\n"
			   "::never closed Third {=a ~b ~c ~d}\n");
	ASSERT_EQ(r.questions.size(), 3u) << r.printed;
	EXPECT_EQ(r.questions[0].category, "top/c/c++");
	EXPECT_EQ(r.questions[0].name, "Q:1");
	EXPECT_EQ(r.questions[0].line, 4);
	EXPECT_STREQ(r.questions[0].record.question, "First");
	EXPECT_EQ(r.questions[1].category, "数据结构");
	EXPECT_EQ(r.questions[1].name, "");
	EXPECT_EQ(r.questions[1].line, 8);
	EXPECT_EQ(r.questions[2].category, "数据结构");
	EXPECT_STREQ(r.questions[2].record.question, "never" NB "closed" NB "Third");
	EXPECT_EQ(r.printed, "");
}

TEST(GiftRead, DiagnosticsSayWhy)
{
	Read r = readbytes(readgift, "Q {T}\n\nQ {=a ~b ~c ~%50%d}\n\nQ {=a\n");
	EXPECT_NE(r.printed.find("in:1: 警告: 是判断题"), std::string::npos) << r.printed;
	EXPECT_NE(r.printed.find("in:3: 警告: 错误答案的部分得分"), std::string::npos) << r.printed;
	EXPECT_NE(r.printed.find("in:5: 错误: “{”没有对应的“}”"), std::string::npos) << r.printed;
}

// The reader keeps the first answers only, but counts them all.
TEST(GiftRead, CountsEveryAnswer)
{
	std::string many = "Q {=a";
	for (int i = 0; i < 11; i++)
		many += " ~x";
	Read r = readbytes(readgift, many + "}\n");
	EXPECT_TRUE(r.questions.empty());
	EXPECT_NE(r.printed.find("in:1: 警告: 有12个选项"), std::string::npos) << r.printed;
}

// A question longer than the reader keeps is an error, and what follows is read.
TEST(GiftRead, OverlongQuestionThenTheNext)
{
	std::string half(Input::LONGESTLINE * 2 / 3, 'x');
	Read r = readbytes(readgift,
			   "Q " + half + "\n" + half + " {=a ~b ~c ~d}\n\nR {=a ~b ~c ~d}\n");
	ASSERT_EQ(r.questions.size(), 1u);
	EXPECT_STREQ(r.questions[0].record.question, "R");
	EXPECT_EQ(linesandkinds(r.printed), "1:错误");
	// Said of the question as a whole, which was not kept, rather than of a text too long.
	EXPECT_NE(r.printed.find("没有读"), std::string::npos) << r.printed;
}

// Moodle's own export lays a question out this way: the title and text, then each answer on a
// line of its own after a tab.
TEST(GiftWrite, Layout)
{
	Record records[] = {
		record("栈的特点是" NB "?", "先进先出", "后进先出", "随机存取", "按值存取", 'B'),
		record("a<b" NB "时" NB "x=1:", "{1}", "~", "#", "\\", 'D'),
	};
	std::string out;
	Diagnostics d("bank");
	ASSERT_TRUE(writegift(records, 2, "c/c++", out, d));
	EXPECT_EQ(out, "$CATEGORY: c//c++\n"
		       "\n"
		       "::Q1::栈的特点是 ?{\n"
		       "\t~先进先出\n"
		       "\t=后进先出\n"
		       "\t~随机存取\n"
		       "\t~按值存取\n"
		       "}\n"
		       "\n"
		       "::Q2::[plain]a<b 时 x\\=1\\:{\n"
		       "\t~\\{1\\}\n"
		       "\t~\\~\n"
		       "\t~\\#\n"
		       "\t=\\\\\n"
		       "}\n");
}

struct Refused {
	const char *name;
	Record record;
};

void PrintTo(const Refused &r, std::ostream *os)
{
	*os << r.name;
}

class Refusing : public testing::TestWithParam<Refused> {};

// A record that GIFT cannot hold as it is: the writer names it and fails.
TEST_P(Refusing, NamesTheRecord)
{
	whyrefused(writegift, {record("q", "a", "b", "c", "d", 'A'), GetParam().record});
}

const Refused refused[] = {
	{"AnswerNotALetter", record("q", "a", "b", "c", "d", 'E')},
	{"LowercaseAnswer", record("q", "a", "b", "c", "d", 'b')},
	{"MoodlePlaceholder", record("q&&058;", "a", "b", "c", "d", 'A')},
	{"PlaceholderInAnOption", record("q", "a", "b", "&&123;x", "d", 'A')},
	{"PluginFile", record("q", "a", "@@PLUGINFILE@@/x.png", "c", "d", 'A')},
	{"NotUtf8", record("q\xff", "a", "b", "c", "d", 'A')},
};
INSTANTIATE_TEST_SUITE_P(GiftWrite, Refusing, testing::ValuesIn(refused),
			 [](const testing::TestParamInfo<Refused> &info) {
				 return info.param.name;
			 });

TEST(GiftWrite, CategoryOnOneLineOnly)
{
	Record records[] = {record("q", "a", "b", "c", "d", 'A')};
	std::string out;
	Captured c("bank");
	EXPECT_FALSE(writegift(records, 1, "a\nb", out, c.d));
	EXPECT_EQ(c.d.errors(), 1);
}

// Texts that would read as something else in GIFT unless written with care: every special
// character, what starts a comment, a category, a title, a format tag, a weight, feedback, a
// matching pair, markup and media that plain text only shows.
const char *const tricky[] = {
	"~", "=", "#", "{", "}", ":", "\\", "\\n", "\\\\", "::", "//", "####", "->",
	"%50%", "%-33.3%", "%100%", "%%", "[html]", "[plain]", "[HTML]", "[x]", "$CATEGORY:",
	"<b>", "&amp;", "&&0;", "<img" NB "src=\"x.png\">", "![a](b.png)", "T", "FALSE", "_____",
	"a\u3000b", "题", "\\~", "~=", "}{", "{=a" NB "~b}",
};

TEST(GiftRoundTrip, TrickyRecordsComeBackAsTheyWere)
{
	std::vector<Record> records;
	int n = 0;
	for (const char *p : tricky) {
		std::string s = p;
		for (char answer = 'A'; answer <= 'D'; answer++, n++) {
			std::string tail = std::to_string(n);
			records.push_back(record(s + "q" NB + s + NB + tail + s, s, s + "a",
						 "b" NB + s + NB "b", s + s + tail, answer));
		}
	}
	// Fields packed to their widths, and the same text in every place.
	records.push_back(record(std::string(198, '{') + "}", std::string(99, ':'),
				 std::string(99, '~'), std::string(99, '\\'), std::string(99, '#'),
				 'C'));
	records.push_back(record("same", "same", "same", "same", "same", 'D'));

	for (const Record &t : records)
		ASSERT_TRUE(nowhitespace(t)) << shown(t); // as a bank holds it

	for (size_t from = 0; from < records.size(); from += BANKSIZE) {
		int count = (int)std::min(records.size() - from, (size_t)BANKSIZE);
		std::string out;
		Diagnostics d("bank");
		ASSERT_TRUE(writegift(&records[from], count, "c/c++", out, d));
		Read r = readbytes(readgift, out);
		EXPECT_EQ(r.printed, "") << out;
		ASSERT_EQ(r.questions.size(), (size_t)count) << out;
		for (int i = 0; i < count; i++) {
			const Record &want = records[from + i], &got = r.questions[i].record;
			EXPECT_EQ(shown(got), shown(want)) << out;
			expectsame(want, got);
			EXPECT_EQ(r.questions[i].category, "c/c++");
			EXPECT_EQ(r.questions[i].name, "Q" + std::to_string(i + 1));
		}
	}
}

} // namespace

// The Moodle XML reader and writer, and HTML as text: questions with the lines they start on,
// what each kind of question that is not ours gives, the errors with their lines, and a bank
// written as Moodle XML read back as it was. The fixtures are our own, shaped like the
// multichoice and category questions of the "Moodle XML format" page of Moodle's documentation
// and like what Moodle's export writes (CDATA around HTML, feedback elements, a <file> beside
// a text that holds an image).
#include "fixture.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Kept apart from the ASCII blank and from NBSP because it is not treated as either: the cases
// below expect it to survive even at the start and end of a paragraph, where ASCII blanks are cut
// off.
const std::string IDEOSPACE = "\xE3\x80\x80"; // U+3000

// ---- HTML as text

struct HtmlCase {
	// Names the case in a failure through SCOPED_TRACE, since all cases run in one loop.
	const char *what;
	std::string html;
	std::string text;
	// The flag expected after the call when it was false before it. It is checked apart from the
	// text, because media may leave no text at all, as with a lone video.
	bool media;
};

TEST(HtmlToText, TagsEntitiesBreaksAndMedia)
{
	// The expected text follows from what counts as a break. Blocks, list items, table cells and
	// br each give one blank, which swallows the ASCII blanks around it, so "<p>a </p>\n  <p>\n
	// b</p>" gives "a b". A U+00A0 is text and not a blank: in
	// "<p>a</p><p></p><p>&nbsp;</p><p>b</p>" it stands between two breaks, giving "a", blank,
	// U+00A0, blank, "b". An image is no break, so the blanks on both sides of it stay and make
	// two.
	const HtmlCase cases[] = {
		{"tags dropped", "<p>栈是<b>后进先出</b>的</p>", "栈是后进先出的", false},
		{"entities decoded", "a &lt; b &amp;&amp; c &gt; d &quot;e&quot; &#20013;",
		 "a < b && c > d \"e\" 中", false},
		{"no-break space entity kept", "x&nbsp;&nbsp;y", "x" + NBSP + NBSP + "y", false},
		{"two blanks stay two", "<p>int  a;</p>", "int  a;", false},
		{"U+3000 kept", "<p>" + IDEOSPACE + "甲" + IDEOSPACE + "</p>",
		 IDEOSPACE + "甲" + IDEOSPACE, false},
		{"line break inside text kept", "<p>one\ntwo</p>", "one\ntwo", false},
		{"br is one blank", "a<br>b<br/>c", "a b c", false},
		{"paragraphs one blank apart", "<p>a</p><p>b</p>", "a b", false},
		{"a break eats the blanks and line ends around it", "<p>a </p>\n  <p>\n b</p>",
		 "a b", false},
		{"empty paragraphs make one break", "<p>a</p><p></p><p>&nbsp;</p><p>b</p>",
		 "a " + NBSP + " b", false},
		{"no blank at either end", "<div><p>x</p></div>", "x", false},
		{"list items", "<ul><li>1</li><li>2</li></ul>", "1 2", false},
		{"table cells", "<table><tr><td>a</td><td>b</td></tr></table>", "a b", false},
		{"inline elements keep the blank between them", "<b>x</b> <i>y</i>", "x y", false},
		{"script and style not shown", "<style>p{}</style>t<script>alert(1)</script>", "t",
		 false},
		{"a stray < is text", "1 < 2", "1 < 2", false},
		{"a link is text", "<a href=\"http://example.com/a.png\">图</a>", "图", false},
		{"comment dropped", "a<!-- b -->c", "ac", false},
		{"a declared charset does not change the decoding",
		 "<meta charset=\"gbk\"><p>中文</p>", "中文", false},
		{"empty", "", "", false},
		{"text without markup as it is, but its ends", " \n 纯文本  two\tblanks \n",
		 "纯文本  two\tblanks", false},
		{"img", "<p>看图 <img src=\"a.png\"> 回答</p>", "看图  回答", true},
		{"audio", "<audio src=\"a.mp3\"></audio>听", "听", true},
		{"video", "<video><source src=\"a.mp4\"></video>", "", true},
		{"object", "<object data=\"a.swf\"></object>", "", true},
		{"embed", "<embed src=\"a.swf\">", "", true},
		{"plugin file reference", "<a href=\"@@PLUGINFILE@@/a.pdf\">讲义</a>", "讲义",
		 true},
	};
	for (const HtmlCase &c : cases) {
		SCOPED_TRACE(c.what);
		// Fresh for each case: htmltotext can turn the flag on but leaves an earlier true alone,
		// so a shared flag would carry the media of one case into the next.
		bool media = false;
		EXPECT_EQ(c.text, htmltotext(c.html, &media));
		EXPECT_EQ(c.media, media);
	}
}

// A text that is one paragraph of plain text is read without the parser: it must come out as
// the parser gives it, which a comment after it makes read it.
TEST(HtmlToText, OneParagraphOfTextAsTheParserReadsIt)
{
	// Texts whose ends are delicate: nothing at all, ASCII blanks, tabs, CR, LF and form feed,
	// which a parser may trim or fold, and U+00A0 and U+3000, which must not be trimmed as if they
	// were ASCII blanks.
	for (std::string text : std::vector<std::string>{"", "x", "  栈是 后进先出\t的 ", "\n一\n二\n", "\r\n甲\r", "\f乙\f",
				 NBSP + "丙" + NBSP, IDEOSPACE + "丁"}) {
		// The second form puts white space outside the paragraph, which must neither show in the
		// text nor make the two ways of reading differ.
		for (std::string html : {"<p>" + text + "</p>", " \n<p>" + text + "</p>\n "}) {
			SCOPED_TRACE(html);
			bool media = false, parsedmedia = false;
			// Compares the two ways with each other and not with a fixed text. The empty comment
			// adds nothing to what is shown, but the input is then no longer a single paragraph
			// and so goes through the parser. A change to either way that the other does not
			// follow fails here.
			EXPECT_EQ(htmltotext(html, &media), htmltotext(html + "<!---->", &parsedmedia));
			EXPECT_FALSE(media);
		}
	}
}

// A "<" starts a tag only before a letter, "/", "!" or "?", as a browser reads it; any other is
// text. Entities are decoded as a browser decodes them, and one it does not know stays text.
TEST(HtmlToText, EscapedAndUnescapedMarkupAsABrowserShowsIt)
{
	// Decoding happens exactly once: "&amp;lt;" gives "&lt;" and not "<". The character after "<"
	// decides whether it is markup, so "x<=y" and "<（甲）" are whole texts, while "a<b" starts a tag
	// that never ends and leaves only "a". A ">" inside a quoted attribute value does not end the
	// tag, as the span with the title "a>b" checks.
	const std::pair<std::string, std::string> cases[] = {
		{"<无法判断>", "<无法判断>"},
		{"&lt;无法判断&gt;", "<无法判断>"},
		{"<p><无法判断></p>", "<无法判断>"},
		{"a <b>粗</b> c", "a 粗 c"},
		{"a<b", "a"},
		{"1 <2 and 3< 4", "1 <2 and 3< 4"},
		{"x<=y, x>=y, x<>y", "x<=y, x>=y, x<>y"},
		{"<（甲）", "<（甲）"},
		{"a <", "a <"},
		{"a > b", "a > b"},
		{"</>", ""},
		{"a & b", "a & b"},
		{"&amp;lt;", "&lt;"},
		{"&unknown; &", "&unknown; &"},
		{"&#60;&#x3C;&#62;&#38;", "<<>&"},
		{"&#x4E2D;&#20013;", "中中"},
		{"&lt&gt", "<>"},
		{"&copy; &nbsp;x", "\u00A9 " + NBSP + "x"},
		{"<p>&lt;b&gt;不是标记&lt;/b&gt;</p>", "<b>不是标记</b>"},
		{"<!-- 注释 -->文字", "文字"},
		{"p-&gt;next", "p->next"},
		{"<span title=\"a>b\">字</span>", "字"},
	};
	for (const auto &[html, shown] : cases) {
		SCOPED_TRACE(html);
		bool media = false;
		EXPECT_EQ(shown, htmltotext(html, &media));
		// Text that merely looks like a tag must not count as media, or a question holding it
		// would be skipped.
		EXPECT_FALSE(media);
	}
}

TEST(HtmlToText, LeavesMediaSetByAnEarlierText)
{
	// The flag is deliberately not reset between the two calls. A caller can pass one flag through
	// several texts and learn whether any of them held media, which works only if a later text
	// without media leaves it true.
	bool media = false;
	htmltotext("<img src=\"a.png\">", &media);
	htmltotext("<p>text</p>", &media);
	EXPECT_TRUE(media);
}

TEST(HtmlToText, SurvivesDeepNesting)
{
	bool media = false;
	// A walk that calls itself for each level would run out of stack at 100000 levels. The first
	// text closes its elements and the second leaves them all open, so both the nesting and the
	// closing at the end of input are tried.
	EXPECT_EQ("x", htmltotext(repeat("<div>", 100000) + "x" + repeat("</div>", 100000), &media));
	EXPECT_EQ("深", htmltotext(repeat("<span>", 100000) + "深", &media));
}

// The parser is kept from one text to the next and replaced once it has seen many names.
TEST(HtmlToText, SameTextsBeforeAndAfterManyNames)
{
	// Each pass brings an element name and an attribute name not seen before, 6000 in all, so the
	// parser has to be replaced somewhere along the way. The result must not depend on when: pass
	// 7 reads "<x7 y7=1>a7</x7><p>b</p>" and must give "a7 b", the blank coming from the
	// paragraph.
	for (int i = 0; i < 3000; i++) {
		std::string n = std::to_string(i);
		bool media = false;
		// ASSERT stops at the first wrong pass; with EXPECT one fault could print thousands of
		// failures.
		ASSERT_EQ("a" + n + " b", htmltotext("<x" + n + " y" + n + "=1>a" + n +
						       "</x" + n + "><p>b</p>",
						     &media));
		ASSERT_FALSE(media);
	}
}

// ---- Reading

struct Want {
	long line;
	// The category is the one set by the nearest category question before this one, and is empty
	// when there was none.
	std::string name, category;
	std::string question, a, b, c, d;
	char answer;
};

// A diagnostic wanted: its line and kind, and pieces of its text, each piece ending at a | or
// at the end.
struct Said {
	// The line may be the question's own or that of an element inside it, such as an answer,
	// depending on the diagnostic.
	long line;
	std::string kind, text;
};

// Both lists are compared in order and in full: a question or a diagnostic too many fails the case
// just as a missing one does.
struct ReadCase {
	const char *what;
	std::string xml;
	std::vector<Want> questions;
	std::vector<Said> said;
};

// The ASSERTs in here leave only this function, so after a failed case the loop in the calling
// test still goes on to the next one.
void expectread(const ReadCase &c)
{
	SCOPED_TRACE(c.what);
	Read r = readbytes(readmoodlexml, c.xml);
	// Must hold before the loop, which indexes r.questions by the wanted count. The diagnostics
	// are printed because they usually tell why a question is missing.
	ASSERT_EQ(c.questions.size(), r.questions.size()) << ::testing::PrintToString(r.said);
	for (size_t i = 0; i < c.questions.size(); i++) {
		const Want &w = c.questions[i];
		const Question &q = r.questions[i];
		SCOPED_TRACE("question " + std::to_string(i + 1));
		EXPECT_EQ(w.line, q.line);
		EXPECT_EQ(w.name, q.name);
		EXPECT_EQ(w.category, q.category);
		// The wanted side is a std::string, so the record's field is compared by its characters
		// and not by its address. The same goes for the options.
		EXPECT_EQ(w.question, q.record.question);
		EXPECT_EQ(w.a, q.record.optiona);
		EXPECT_EQ(w.b, q.record.optionb);
		EXPECT_EQ(w.c, q.record.optionc);
		EXPECT_EQ(w.d, q.record.optiond);
		EXPECT_EQ(w.answer, q.record.answer);
	}
	ASSERT_EQ(c.said.size(), r.said.size()) << ::testing::PrintToString(r.said);
	for (size_t i = 0; i < c.said.size(); i++) {
		std::string start = std::to_string(c.said[i].line) + ": " + c.said[i].kind + ": ";
		EXPECT_TRUE(r.said[i].starts_with(start)) << r.said[i];
		const std::string &text = c.said[i].text;
		// Cuts the text at each "|" and looks for every piece anywhere in the diagnostic, in no
		// set order. For "题目|201|199", 14 bytes, the pieces start at 0, 7 and 11; the last has no
		// bar after it, so bar becomes 14, and at then becomes 15 and ends the loop. An empty text
		// gives one empty piece, which is always found.
		for (size_t at = 0, bar; at <= text.size(); at = bar + 1) {
			bar = std::min(text.find('|', at), text.size());
			EXPECT_NE(r.said[i].find(text.substr(at, bar - at)), std::string::npos)
				<< r.said[i];
		}
	}
}

const std::string HEAD = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>\n";
const std::string TAIL = "</quiz>\n";

// The four answers of a question, each on a line of its own.
std::string answers(const char *fa, const char *fb, const char *fc, const char *fd)
{
	// Writes no format on the answers, so how they are read is left to the format of the
	// question's text. The arguments go out in order, so the position of "100" among them is the
	// letter of the right answer.
	return std::string("<answer fraction=\"") + fa + "\"><text>甲</text></answer>\n" +
	       "<answer fraction=\"" + fb + "\"><text>乙</text></answer>\n" + "<answer fraction=\"" +
	       fc + "\"><text>丙</text></answer>\n" + "<answer fraction=\"" + fd +
	       "\"><text>丁</text></answer>\n";
}

// A question of three lines before its answers: the start tag, its name, its text.
std::string question(const char *type, const char *name, const std::string &body)
{
	return std::string("<question type=\"") + type + "\">\n<name><text>" + name +
	       "</text></name>\n<questiontext format=\"html\"><text>哪个？</text></questiontext>\n" +
	       body + "</question>\n";
}

std::string mc(const char *name, const std::string &body)
{
	return question("multichoice", name, body);
}

// The second answer is the right one, so questions built with it are wanted with 'B'.
const std::string ANSWERS = answers("0", "100", "0", "0");

// count attributes named name1, name2... with the value that follows each
std::string attributes(int count, const char *name, const char *value)
{
	// The name must bring its own leading blank, and the value its "=" and quotes: attributes(2, "
	// a", "='>'") gives " a1='>' a2='>'". The numbers keep the names distinct, as XML allows no
	// attribute twice in one element.
	std::string s;
	for (int i = 1; i <= count; i++)
		s += name + std::to_string(i) + value;
	return s;
}
// Three wrong answers, for a question whose first answer is its right one.
const std::string WRONGS = "<answer fraction=\"0\"><text>乙</text></answer>\n"
			   "<answer fraction=\"0\"><text>丙</text></answer>\n"
			   "<answer fraction=\"0\"><text>丁</text></answer>\n";

// An HTML answer whose "<" and ">" are escaped once for XML, or held by CDATA, or escaped
// for HTML inside CDATA, or both: each is text, as a browser shows it in Moodle.
TEST(ReadMoodleXml, EscapedAnglesInAnAnswerAreText)
{
	// Two layers are undone in turn, XML first and then HTML. "&amp;lt;" leaves XML as "&lt;" and
	// HTML as "<", while "&lt;" is already "<" when HTML sees it, and stays text there because no
	// letter follows it. All five spellings must end as the same stored option.
	for (const char *text : {"&lt;无法判断&gt;", "<![CDATA[<无法判断>]]>",
				 "<![CDATA[&lt;无法判断&gt;]]>", "&amp;lt;无法判断&amp;gt;",
				 "<![CDATA[<p><无法判断></p>]]>"}) {
		SCOPED_TRACE(text);
		// The answer states format="html" itself, so it is read as HTML whatever the question's
		// text says. WRONGS brings the count to the four answers that a question must have.
		Read r = readbytes(readmoodlexml,
				   HEAD + mc("q", std::string("<answer fraction=\"100\" format=\"html\">"
							      "<text>") + text + "</text></answer>\n" +
							  WRONGS) +
					   TAIL);
		ASSERT_EQ(r.questions.size(), 1u) << ::testing::PrintToString(r.said);
		EXPECT_EQ(std::string(r.questions[0].record.optiona), "<无法判断>");
	}
}

TEST(ReadMoodleXml, Questions)
{
	const ReadCase cases[] = {
		{"as Moodle exports a multichoice question",
		 HEAD + "  <question type=\"multichoice\">\n"
			"    <name>\n      <text>栈</text>\n    </name>\n"
			"    <questiontext format=\"html\">\n"
			"      <text><![CDATA[<p>栈的特点是 <b>什么</b>？</p>]]></text>\n"
			"    </questiontext>\n"
			"    <generalfeedback format=\"html\"><text></text></generalfeedback>\n"
			"    <defaultgrade>1.0000000</defaultgrade>\n"
			"    <penalty>0.3333333</penalty>\n"
			"    <hidden>0</hidden>\n"
			"    <single>true</single>\n"
			"    <shuffleanswers>true</shuffleanswers>\n"
			"    <answernumbering>abc</answernumbering>\n"
			"    <answer fraction=\"0\" format=\"html\"><text><![CDATA[<p>先进先出</p>]]>"
			"</text><feedback format=\"html\"><text></text></feedback></answer>\n"
			"    <answer fraction=\"100.0000000\" format=\"html\">"
			"<text>后进先出</text></answer>\n"
			"    <answer fraction=\"0\" format=\"html\"><text>随机</text></answer>\n"
			"    <answer fraction=\"0\" format=\"html\"><text>&amp;lt;无&amp;gt;</text></answer>\n"
			"  </question>\n" +
			 TAIL,
		 {{3, "栈", "", "栈的特点是" + NBSP + "什么？", "先进先出", "后进先出", "随机",
		   "<无>", 'B'}},
		 {}},
		{"text outside HTML as it is, single true by default, answers in the text's format",
		 HEAD + "<question type=\"multichoice\"><name><text>q</text></name>\n"
			"<questiontext format=\"plain_text\"><text>&lt;b&gt;  x\ny</text></questiontext>\n" +
			 answers("100", "0", "0", "0") + "</question>\n" + TAIL,
		 {{3, "q", "", "<b>" + NBSP + NBSP + "x" + NBSP + "y", "甲", "乙", "丙", "丁", 'A'}},
		 {}},
		{"without a format Moodle takes the text as is",
		 HEAD + "<question type=\"multichoice\"><name><text>q</text></name>\n"
			"<questiontext><text>&lt;p&gt;</text></questiontext>\n" +
			 answers("0", "0", "0", "100") + "</question>\n" + TAIL,
		 {{3, "q", "", "<p>", "甲", "乙", "丙", "丁", 'D'}},
		 {}},
		{"categories for the questions after them",
		 HEAD + "<question type=\"category\"><category><text>$course$/数据结构</text>"
			"</category></question>\n" +
			 mc("a", ANSWERS) +
			 "<question type=\"category\"><category><text>$course$/c//c++</text>"
			 "</category></question>\n" +
			 mc("b", ANSWERS) +
			 "<question type=\"category\"><category><text> $system$/top/默认 </text>"
			 "</category></question>\n" +
			 mc("c", ANSWERS) +
			 "<question type=\"category\"><category><text>章节一</text>"
			 "</category></question>\n" +
			 mc("d", ANSWERS) + TAIL,
		 {{4, "a", "数据结构", "哪个？", "甲", "乙", "丙", "丁", 'B'},
		  {13, "b", "c/c++", "哪个？", "甲", "乙", "丙", "丁", 'B'},
		  {22, "c", "top/默认", "哪个？", "甲", "乙", "丙", "丁", 'B'},
		  {31, "d", "章节一", "哪个？", "甲", "乙", "丙", "丁", 'B'}},
		 {}},
		{"the encoding declared is not the one the input was decoded from",
		 "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<quiz>\n" + mc("中", ANSWERS) + TAIL,
		 {{3, "中", "", "哪个？", "甲", "乙", "丙", "丁", 'B'}},
		 {}},
		{"CR LF line ends counted once",
		 "<?xml version=\"1.0\"?>\r\n<quiz>\r\n\r\n<question type=\"multichoice\">\r\n"
		 "<name><text>q</text></name><questiontext format=\"html\"><text>a\r\nb</text>"
		 "</questiontext>" +
			 ANSWERS + "</question></quiz>",
		 {{4, "q", "", "a" + NBSP + "b", "甲", "乙", "丙", "丁", 'B'}},
		 {}},
		{"GB18030 decoded before parsing, whatever the declaration",
		 "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<quiz>\n"
		 "<question type=\"multichoice\"><name><text>\xD6\xD0</text></name>\n"
		 "<questiontext><text>\xCE\xC4</text></questiontext>\n"
		 "<answer fraction=\"100\"><text>a</text></answer><answer fraction=\"0\"><text>b"
		 "</text></answer><answer fraction=\"0\"><text>c</text></answer><answer fraction="
		 "\"0\"><text>d</text></answer></question></quiz>",
		 {{3, "中", "", "文", "a", "b", "c", "d", 'A'}},
		 {}},
		{"an element given twice counts once, the first, as Moodle takes it",
		 HEAD + "<question type=\"multichoice\"><name><text>一</text></name>"
			"<name><text>二</text></name>\n"
			"<questiontext format=\"html\"><text>甲</text><text>乙</text></questiontext>\n"
			"<questiontext format=\"html\"><text>丙</text></questiontext>\n"
			"<single>true</single><single>false</single>\n" +
			 ANSWERS + "</question>\n" + TAIL,
		 {{3, "一", "", "甲", "甲", "乙", "丙", "丁", 'B'}},
		 {}},
		{"an empty quiz", HEAD + TAIL, {}, {}},
	};
	for (const ReadCase &c : cases)
		expectread(c);
}

TEST(ReadMoodleXml, QuestionsNotOurs)
{
	const ReadCase cases[] = {
		{"other types skipped, each with its name",
		 HEAD + question("truefalse", "真假",
				 "<answer fraction=\"100\"><text>true</text></answer>\n") +
			 question("description", "说明", "") +
			 question("shortanswer", "简答", "") + question("matching", "配对", "") +
			 question("essay", "论述", "") + question("numerical", "数值", "") +
			 question("multianswer", "完形", "") + TAIL,
		 {},
		 {{3, "警告", "跳过“真假”:是判断题"},
		  {8, "警告", "跳过“说明”:是说明"},
		  {12, "警告", "“简答”:是填空题"},
		  {16, "警告", "“配对”:是匹配题"},
		  {20, "警告", "“论述”:是简答题"},
		  {24, "警告", "“数值”:是数值题"},
		  {28, "警告", "“完形”:是完形填空题"}}},
		{"a question without a type, one with an empty name",
		 HEAD + "<question><name><text>无</text></name></question>\n" +
			 "<question type=\"essay\"><name><text> </text></name></question>\n" + TAIL,
		 {},
		 {{3, "警告", "跳过“无”:没有题型"}, {4, "警告", "跳过:是简答题"}}},
		{"multiple answers, as Moodle reads single",
		 HEAD + mc("多", "<single>false</single>\n" + ANSWERS) +
			 mc("空", "<single></single>\n" + ANSWERS) +
			 mc("零", "<single>0</single>\n" + ANSWERS) +
			 mc("一", "<single>1</single>\n" + ANSWERS) + TAIL,
		 {{30, "一", "", "哪个？", "甲", "乙", "丙", "丁", 'B'}},
		 {{3, "警告", "“多”:是多选题"},
		  {12, "警告", "“空”:是多选题"},
		  {21, "警告", "“零”:是多选题"}}},
		{"other than four answers",
		 HEAD + mc("三", "<answer fraction=\"100\"><text>a</text></answer>\n"
				 "<answer fraction=\"0\"><text>b</text></answer>\n"
				 "<answer fraction=\"0\"><text>c</text></answer>\n") +
			 mc("五", ANSWERS + "<answer fraction=\"0\"><text>e</text></answer>\n") +
			 TAIL,
		 {},
		 {{3, "警告", "“三”:有3个答案,不是四个"},
		  {10, "警告", "“五”:有5个答案,不是四个"}}},
		{"two right answers", HEAD + mc("双", answers("100", "100", "0", "0")) + TAIL,
		 {},
		 {{3, "警告", "“双”:有2个满分答案"}}},
		{"media in the text, an answer, or beside it, each skipped unchecked",
		 HEAD + "<question type=\"multichoice\"><name><text>图</text></name>\n"
			"<questiontext format=\"html\"><text><![CDATA[<p><img src=\"@@PLUGINFILE@@/a.png\">"
			"</p>]]></text>\n"
			"<file name=\"a.png\" path=\"/\" encoding=\"base64\">iVBORw0KGgo=</file>\n"
			"</questiontext>\n" +
			 answers("0", "0", "0", "0") + "</question>\n" +
			 "<question type=\"multichoice\"><name><text>文件</text></name>\n"
			 "<questiontext format=\"html\"><text>看附件</text>\n"
			 "<file name=\"a.pdf\" path=\"/\" encoding=\"base64\">JVBERi0=</file>\n"
			 "</questiontext>\n" +
			 ANSWERS + "</question>\n" +
			 mc("声音", "<answer fraction=\"100\" format=\"html\"><text>"
				    "&lt;audio src=\"a.mp3\"&gt;&lt;/audio&gt;</text></answer>\n" +
					WRONGS) +
			 mc("纯文本", "<answer fraction=\"100\" format=\"plain_text\">"
				      "<text>@@PLUGINFILE@@/x.png</text></answer>\n" +
					  WRONGS) +
			 mc("链接", "<answer fraction=\"100\" format=\"html\"><text>"
				    "&lt;a href=\"http://example.com/\"&gt;网站&lt;/a&gt;</text></answer>\n" +
					WRONGS) +
			 TAIL,
		 {{37, "链接", "", "哪个？", "网站", "乙", "丙", "丁", 'A'}},
		 {{3, "警告", "跳过“图”:含有图片或媒体"},
		  {12, "警告", "跳过“文件”:含有图片或媒体"},
		  {21, "警告", "跳过“声音”:含有图片或媒体"},
		  {29, "警告", "跳过“纯文本”:含有图片或媒体"}}},
	};
	for (const ReadCase &c : cases)
		expectread(c);
}

TEST(ReadMoodleXml, PartialCreditAndFeedbackDropped)
{
	// Unlike the questions that are skipped, these are all read, and the diagnostic only tells
	// what was left out. Fractions of 50 and -33.33333 beside a single 100 give one warning for
	// the question, not one for each answer. Feedback gives a single note at the question's line,
	// and feedback that is empty or only white space gives none, as "空白" checks.
	const ReadCase cases[] = {
		{"partial credit on wrong answers",
		 HEAD + mc("部分", answers("50", "100", "-33.33333", "0")) + TAIL,
		 {{3, "部分", "", "哪个？", "甲", "乙", "丙", "丁", 'B'}},
		 {{3, "警告", "部分得分不导入"}}},
		{"feedback of the question and of an answer, and hints",
		 HEAD + mc("总", "<generalfeedback><text>解释</text></generalfeedback>\n" +
				       ANSWERS) +
			 mc("答", "<answer fraction=\"100\"><text>a</text>"
				 "<feedback><text>对</text></feedback></answer>\n" +
				       WRONGS) +
			 mc("正确", "<correctfeedback><text>你答对了。</text></correctfeedback>\n"
				    "<incorrectfeedback><text></text></incorrectfeedback>\n" +
					ANSWERS) +
			 mc("提示", ANSWERS + "<hint format=\"html\"><text>想想栈</text></hint>\n") +
			 mc("空白", "<generalfeedback><text>  \n </text></generalfeedback>\n" +
					ANSWERS) +
			 TAIL,
		 {{3, "总", "", "哪个？", "甲", "乙", "丙", "丁", 'B'},
		  {12, "答", "", "哪个？", "a", "乙", "丙", "丁", 'A'},
		  {20, "正确", "", "哪个？", "甲", "乙", "丙", "丁", 'B'},
		  {30, "提示", "", "哪个？", "甲", "乙", "丙", "丁", 'B'},
		  {39, "空白", "", "哪个？", "甲", "乙", "丙", "丁", 'B'}},
		 {{3, "注意", "反馈"}, {12, "注意", "反馈"}, {20, "注意", "反馈"}, {30, "注意", "反馈"}}},
	};
	for (const ReadCase &c : cases)
		expectread(c);
}

TEST(ReadMoodleXml, Errors)
{
	const ReadCase cases[] = {
		{"no answer of fraction 100, then no name: each reported, the reading goes on",
		 HEAD + mc("无", answers("0", "0", "50", "0")) +
			 "<question type=\"multichoice\">\n"
			 "<questiontext format=\"html\"><text>哪个？</text></questiontext>\n" +
			 ANSWERS + "</question>\n" + mc("好", ANSWERS) + TAIL,
		 {{18, "好", "", "哪个？", "甲", "乙", "丙", "丁", 'B'}},
		 {{3, "错误", "没有fraction为100的答案"}, {11, "错误", "没有<name>"}}},
		{"a fraction that is not a number",
		 HEAD + mc("数", answers("abc", "100", "", "0")) + TAIL,
		 {},
		 {{6, "错误", "fraction“abc”不是数"}, {8, "错误", "fraction“”不是数"}}},
		{"texts too long or empty, each at its own line",
		 HEAD + "<question type=\"multichoice\"><name><text>长</text></name>\n"
			"<questiontext format=\"html\"><text>" +
			 repeat("字", 67) + "</text></questiontext>\n" +
			 "<answer fraction=\"100\"><text>" + repeat("a", 100) + "</text></answer>\n" +
			 "<answer fraction=\"0\"><text><![CDATA[<p> </p>]]></text></answer>\n" +
			 "<answer fraction=\"0\"><text>" + repeat("a", 99) + "</text></answer>\n" +
			 "<answer fraction=\"0\"><text>" + repeat("字", 33) + "</text></answer>\n" +
			 "</question>\n" + TAIL,
		 {},
		 {{4, "错误", "题目|201|199"}, {5, "错误", "选项A|100|99"}, {6, "错误", "选项B|空"}}},
		{"a text longer than the reader keeps",
		 HEAD + mc("大", "<answer fraction=\"100\" format=\"html\"><text><![CDATA[" +
				       repeat("<b></b>", 200000) + "x]]></text></answer>\n" + WRONGS) +
			 TAIL,
		 {},
		 {{6, "错误", "选项A|262144|99"}}},
		{"the root is not <quiz>", HEAD.substr(0, HEAD.find('\n') + 1) + "<questions>\n" +
						   mc("a", ANSWERS) + "</questions>\n",
		 {},
		 {{2, "错误", "根元素是<questions>,不是<quiz>"}}},
		{"malformed XML stops the reading at libxml2's error",
		 HEAD + mc("前", ANSWERS) + "<question type=\"multichoice\">\n<name><text>坏</name>\n" +
			 mc("后", ANSWERS) + TAIL,
		 {{3, "前", "", "哪个？", "甲", "乙", "丙", "丁", 'B'}},
		 {{12, "错误", "XML格式错误:结束标签与开始标签不配对(Opening and ending tag mismatch: text"}}},
		{"an unknown entity is an error", HEAD + mc("&nbsp;", ANSWERS) + TAIL,
		 {},
		 {{4, "错误", "XML格式错误:用了没有定义的实体(Entity 'nbsp' not defined)"}}},
		{"empty input", "", {}, {{1, "错误", "没有<quiz>"}}},
		// libxml2 takes a time that grows with the square of the attributes of an element
		{"an element of too many attributes is refused before libxml2 parses it",
		 HEAD + mc("前", ANSWERS) + "<!-- a=1 -->\n<![CDATA[ x=1 ]]]>\n<?pi a=1 b=2 ?>\n" +
			 "<question type=\"multichoice\"\n" + attributes(101, " a", "=\"=\"") +
			 ">\n</question>\n" + TAIL,
		 {{3, "前", "", "哪个？", "甲", "乙", "丙", "丁", 'B'}},
		 {{14, "错误", "一个元素有多于100个属性"}}},
		{"an element of a hundred attributes is read",
		 HEAD + "<question type=\"multichoice\"" + attributes(99, " a", "='>'") +
			 "><name><text>百</text></name>\n" +
			 "<questiontext><text>哪个？</text></questiontext>\n" + ANSWERS + "</question>\n" + TAIL,
		 {{3, "百", "", "哪个？", "甲", "乙", "丙", "丁", 'B'}},
		 {}},
		{"not closed", HEAD + mc("a", ANSWERS),
		 {{3, "a", "", "哪个？", "甲", "乙", "丙", "丁", 'B'}},
		 {{10, "错误", "文件在</quiz>之前就结束了"}}},
	};
	for (const ReadCase &c : cases)
		expectread(c);
}

} // namespace

// ---- Writing

// A text as a bank stores it: each blank a U+00A0.
std::string stored(const std::string &text)
{
	// Going byte by byte is sound in UTF-8, since a byte equal to the ASCII blank is never part of
	// a longer character. Only that blank is replaced; tabs, control characters and broken bytes
	// pass through, which the cases of refused records need.
	std::string s;
	for (char c : text)
		s += c == ' ' ? NBSP : std::string(1, c);
	return s;
}

// A record as a bank holds one of these texts.
::Test stored(const std::string &question, const std::string &a, const std::string &b,
	      const std::string &c, const std::string &d, char answer)
{
	// Each of the five texts is converted, so the cases can be written with ordinary blanks. The
	// answer goes through unchecked, which lets a case pass 'E'.
	return record(stored(question), stored(a), stored(b), stored(c), stored(d), answer);
}

// What the XPath expression gives on the document, as a string.
std::string xpath(xmlDocPtr doc, const char *expr)
{
	// A count comes back as its decimal digits, such as "3", and a set of nodes as the text of its
	// first node. A path that matches nothing gives an empty string, so a missing element shows as
	// a plain mismatch in the caller.
	xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
	xmlXPathObjectPtr obj = xmlXPathEvalExpression(BAD_CAST expr, ctx);
	xmlChar *s = xmlXPathCastToString(obj);
	// Copied before xmlFree, as the string belongs to libxml2 and is gone after it. The object and
	// the context are separate allocations and each needs its own free.
	std::string r = (const char *)s;
	xmlFree(s);
	xmlXPathFreeObject(obj);
	xmlXPathFreeContext(ctx);
	return r;
}

TEST(WriteMoodleXml, WhatMoodlesImporterTakes)
{
	// Two different right answers, 'C' and 'A', so that a writer giving every question the same
	// one would be caught.
	const ::Test records[] = {
		stored("栈？", "a", "b", "c", "d", 'C'),
		stored("队列？", "a", "b", "c", "d", 'A'),
	};
	std::string out;
	Diagnostics d("out.xml");
	ASSERT_TRUE(writemoodlexml(records, 2, "数据结构", out, d));
	EXPECT_TRUE(out.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>"));
	// Parsed with libxml2 directly and not with readmoodlexml, so that a mistake shared by the
	// writer and the reader cannot hide. No encoding is passed, so the one declared in the output
	// has to be true.
	xmlDocPtr doc = xmlReadMemory(out.data(), (int)out.size(), nullptr, nullptr, XML_PARSE_NONET);
	ASSERT_NE(nullptr, doc);
	// XPath counts from 1 and the category is itself a question, so record n is question[n + 1]:
	// the first record, with answer 'C', must have its 100 on question[2]/answer[3]. The counts
	// over all questions, such as 8 answers for 2 records, also show that the category question
	// carries none of these elements.
	const char *expect[][2] = {
		{"count(/quiz/question)", "3"},
		{"/quiz/question[1]/@type", "category"},
		{"/quiz/question[1]/category/text", "$course$/数据结构"},
		{"count(/quiz/question[@type='multichoice'])", "2"},
		{"/quiz/question[2]/name/text", "Q1"},
		{"/quiz/question[3]/name/text", "Q2"},
		{"/quiz/question[2]/questiontext/@format", "html"},
		{"/quiz/question[2]/questiontext/text", "<p>栈？</p>"},
		{"count(/quiz/question/single[. = 'true'])", "2"},
		{"count(/quiz/question/shuffleanswers[. = '0'])", "2"},
		{"count(/quiz/question/answernumbering[. = 'ABCD'])", "2"},
		{"count(/quiz/question[2]/answer)", "4"},
		{"count(/quiz/question/answer[@format = 'html'])", "8"},
		{"/quiz/question[2]/answer[3]/@fraction", "100"},
		{"count(/quiz/question[2]/answer[@fraction = '0'])", "3"},
		{"/quiz/question[3]/answer[1]/@fraction", "100"},
		{"count(/quiz/question[3]/answer[@fraction = '0'])", "3"},
		{"/quiz/question[3]/answer[2]/text", "<p>b</p>"},
	};
	// EXPECT and not ASSERT, so that every expression is tried and the document is still freed
	// below.
	for (const auto &e : expect)
		EXPECT_EQ(e[1], xpath(doc, e[0])) << e[0];
	xmlFreeDoc(doc);
	EXPECT_EQ(0, d.errors());
}

// Writes records and reads them back; the reading must say nothing.
std::vector<Question> roundtrip(const std::vector<::Test> &records, const std::string &category)
{
	// Hands the questions back, where expectreadback compares only the records, so that the caller
	// can check the category and the names as well. That the writer took the records is already
	// expected in readback.
	Read r = readback(writemoodlexml, readmoodlexml, records, category);
	EXPECT_EQ(std::vector<std::string>(), r.said);
	return r.questions;
}

TEST(WriteMoodleXml, ReadBackAsItWas)
{
	const std::string two = "a" + NBSP + NBSP + "b";
	// Texts that would be lost or changed if a layer of escaping were left out: "]]>" would end a
	// CDATA section, "&amp;" must not become "&", "<p>" must not vanish as a tag, and blanks in a
	// row must keep their number. Marks of other formats, such as "[html]", must mean nothing
	// here. The last record fills fields to their limits, 199 bytes or 99, with characters whose
	// escaped form is much longer than the field.
	const std::vector<::Test> records = {
		stored("1 < 2 && 3 > 2", "&amp;", "&nbsp;", "&#20013;", "&", 'A'),
		stored("x]]>y", "]]>", "<![CDATA[", "]]", "]]]]>>", 'B'),
		stored("\"引号\" 'single' “弯引号”", "\"", "'", "`", "\\", 'C'),
		stored(two, "a" + NBSP + NBSP + NBSP + "b", "前" + NBSP + NBSP + NBSP + "后",
		       "<p>" + NBSP + "</p>", "a" + NBSP + IDEOSPACE + "b", 'D'),
		stored("全角" + IDEOSPACE + "空格", "Ａ．", "a　b", "，", "、", 'A'),
		stored("<img src=\"a.png\">", "<p>", "<br>", "<!-- c -->", "<script>x</script>",
		       'B'),
		stored("~=#{}:" + NBSP + "//" + NBSP + "$CATEGORY:", "[html]", "%50%x", "\\n",
		       "ANSWER:" + NBSP + "A", 'C'),
		stored("a,b" + NBSP + "\"\"", "A." + NBSP + "x", "1.", "答案：B", "http://a/b?c=d&e",
		       'D'),
		stored(repeat("<", 199), repeat("&", 99), repeat("中", 33), repeat("\"", 99),
		       "x" + repeat(NBSP, 48) + "y", 'A'),
	};
	// The reader turns "//" into "/" and drops a leading "$course$/", so these come back only if
	// the writer makes up for both: "a//b" must not shrink to "a/b", and "$x$" must not be taken
	// for such a prefix.
	for (const char *category : {"数据结构", "c/c++", "a//b", "$x$"}) {
		SCOPED_TRACE(category);
		std::vector<Question> got = roundtrip(records, category);
		// Must hold before the loop, which indexes got by the records' count.
		ASSERT_EQ(records.size(), got.size());
		for (size_t i = 0; i < records.size(); i++) {
			SCOPED_TRACE("record " + std::to_string(i + 1));
			expectsame(records[i], got[i].record);
			EXPECT_EQ(std::string(category), got[i].category);
			// Names come from the position in the bank, counted from 1, not from the text of the
			// question.
			EXPECT_EQ(std::string("Q").append(std::to_string(i + 1)), got[i].name);
		}
	}
}

TEST(WriteMoodleXml, RecordsItCannotHold)
{
	struct Case {
		const char *what;
		std::vector<::Test> records;
		// Beginnings or parts of the lines that must be printed, one for each error. The number
		// after the file name is the record's position, counted from 1.
		std::vector<std::string> said;
	};
	const ::Test good = stored("q", "a", "b", "c", "d", 'A');
	// The writer does not stop at the first fault: in the first case records 2 and 3 are both
	// named, the third once for each bad field, so three errors come from two records. The bytes
	// C2 85 are valid UTF-8 for U+0085, a control character, and EF BF BE for U+FFFE, which XML
	// excludes, whereas D6 D0 is not UTF-8 at all. Good records stand before the bad one to show
	// that the number follows the position.
	const Case cases[] = {
		{"a control character",
		 {good, stored("q", "a\x01", "b", "c", "d", 'A'),
		  stored("q\x7F", "a", "b", "c", "d\xC2\x85", 'A')},
		 {"out.xml:2: 错误: 选项A中有控制字符", "out.xml:3: 错误: 题目中有控制字符",
		  "out.xml:3: 错误: 选项D中有控制字符"}},
		{"a character XML cannot hold", {stored("q\xEF\xBF\xBE", "a", "b", "c", "d", 'B')},
		 {"out.xml:1: 错误: 题目含有XML不能表示的字符"}},
		{"not UTF-8", {good, good, stored("q", "a", "\xD6\xD0", "c", "d", 'B')},
		 {"out.xml:3: 错误: 选项B不是UTF-8文本"}},
		{"a reference that the import takes for media",
		 {stored("q", "a", "b", "@@PLUGINFILE@@/x.png", "d", 'A')},
		 {"out.xml:1: 错误: 选项C含有@@PLUGINFILE@@"}},
		{"no answer", {good, stored("q", "a", "b", "c", "d", 'E')},
		 {"out.xml:2: 错误: 答案不是A到D之一"}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		std::string out;
		Captured captured("out.xml");
		EXPECT_FALSE(writemoodlexml(c.records.data(), (int)c.records.size(), "数据结构", out,
					    captured.d));
		std::string said = captured.printed();
		// The exact count, together with the search below, rules out further errors, such as one
		// for the good records. The order of the lines is not checked.
		EXPECT_EQ((int)c.said.size(), captured.d.errors());
		for (const std::string &s : c.said)
			EXPECT_NE(std::string::npos, said.find(s)) << said;
	}
}

TEST(WriteMoodleXml, NoRecords)
{
	// With no records the output must still be a complete quiz: an empty output would make the
	// reader report that <quiz> is missing, and roundtrip expects it to say nothing.
	EXPECT_TRUE(roundtrip({}, "数据结构").empty());
}

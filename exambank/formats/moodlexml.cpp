// Moodle XML: the <quiz> files that Moodle's question bank imports and exports. Reading goes
// through libxml2's SAX parser fed a piece at a time, so that memory holds one question whatever
// the size of the file, and every element carries the exact line it starts on. Writing goes
// through libxml2's text writer.
#include "formats.h"
#include "xmlerror.h"

#include <libxml/chvalid.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlwriter.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum {
	CHUNK = 64 * 1024,
	// Bytes of a text kept at most: far more than the HTML of any text that fits a field, so
	// that only a text too long anyway reaches it and memory stays bounded.
	TEXTMAX = 256 * 1024,
};

namespace {

const char NBSP[] = "\xC2\xA0";
const char *const optionnames[4] = {"选项A", "选项B", "选项C", "选项D"};
// The children of <question>, and of <answer>, whose texts are feedback or hints.
const char *const feedbacks[] = {"generalfeedback", "correctfeedback",
					"partiallycorrectfeedback", "incorrectfeedback", "hint",
					"feedback"};

std::string_view str(const xmlChar *s)
{
	return std::string_view((const char *)s);
}

std::string_view trim(std::string_view s)
{
	const char *blanks = " \t\r\n";
	size_t start = s.find_first_not_of(blanks);
	if (start == std::string_view::npos)
		return std::string_view();
	return s.substr(start, s.find_last_not_of(blanks) - start + 1);
}

bool isfeedback(std::string_view name)
{
	for (const char *f : feedbacks)
		if (name == f)
			return true;
	return false;
}

struct Answer {
	long line = 0;
	std::string fraction = "0"; // as Moodle takes one that is absent
	std::optional<std::string> format;
	std::optional<std::string> text;
};

// The question being read: what the checks at its end need, and nothing more.
struct Pending {
	long line = 0;
	std::string type;
	std::optional<std::string> name;
	long textline = 0;
	std::string textformat = "moodle_auto_format"; // Moodle's default
	std::optional<std::string> text;
	std::optional<std::string> single;
	std::optional<std::string> category;
	std::vector<Answer> answers; // the first four
	size_t answercount = 0;
	bool file = false;     // an XML <file> beside a text: an image or other media
	bool feedback = false; // some feedback or hint that is not blank
};

// Counts the attributes of each start tag in the XML before libxml2 parses it: its check for
// an attribute given twice takes time that grows with the square of their number, so that
// one element of 100,000 attributes would take seconds. Comments, CDATA sections, processing
// instructions and declarations are skipped to their ends.
class AttributeCount {
public:
	// Far more than any element of a quiz has.
	static constexpr int MAXATTRIBUTES = 100;
	// Reads n more bytes. Returns how many of them may go to libxml2: all of them, or those
	// before the attribute past MAXATTRIBUTES of a start tag. libxml2 parses a start tag
	// only once it has its end, so it never parses that one.
	size_t feed(const char *bytes, size_t n);

private:
	bool ends(const char *bytes, size_t gt) const;
	enum State { TEXT, OPEN, BANG, TAG, QUOTED, SKIP } state = TEXT;
	char quote = 0;
	const char *end = nullptr; // what ends the part skipped: "?>", ">", "-->" or "]]>"
	int attributes = 0;
	char before[2] = {};       // the last two bytes of the bytes fed before
};

// Whether the > at bytes[gt] ends the part skipped: the rest of end comes right before it.
bool AttributeCount::ends(const char *bytes, size_t gt) const
{
	size_t need = strlen(end) - 1;
	for (size_t k = 1; k <= need; k++) {
		char c = gt >= k ? bytes[gt - k] : before[2 - (k - gt)];
		if (c != end[need - k])
			return false;
	}
	return true;
}

// The bytes that a start tag's count looks at: what starts a value, ends the tag or follows the
// name of an attribute.
bool intag(char c)
{
	return c == '"' || c == '\'' || c == '>' || c == '=';
}

size_t AttributeCount::feed(const char *bytes, size_t n)
{
	for (size_t i = 0; i < n; i++) {
		char c = bytes[i];
		switch (state) {
		case TEXT:
			if (const char *lt = (const char *)memchr(bytes + i, '<', n - i)) {
				i = lt - bytes;
				state = OPEN;
			} else {
				i = n - 1;
			}
			break;
		case OPEN:
			state = c == '!' ? BANG : c == '?' || c == '/' ? SKIP : TAG;
			end = c == '?' ? "?>" : ">";
			attributes = 0;
			break;
		case BANG:
			state = SKIP;
			end = c == '-' ? "-->" : c == '[' ? "]]>" : ">";
			break;
		case TAG:
			while (i + 1 < n && !intag(c)) // the bytes of a name or a blank
				c = bytes[++i];
			if (c == '"' || c == '\'') {
				state = QUOTED;
				quote = c;
			} else if (c == '>') {
				state = TEXT;
			} else if (c == '=' && ++attributes > MAXATTRIBUTES) {
				return i;
			}
			break;
		case QUOTED:
			if (const char *q = (const char *)memchr(bytes + i, quote, n - i)) {
				i = q - bytes;
				state = TAG;
			} else {
				i = n - 1;
			}
			break;
		case SKIP:
			if (const char *gt = (const char *)memchr(bytes + i, '>', n - i)) {
				i = gt - bytes;
				if (ends(bytes, i))
					state = TEXT;
			} else {
				i = n - 1;
			}
			break;
		}
	}
	if (n >= 2) {
		before[0] = bytes[n - 2];
		before[1] = bytes[n - 1];
	} else if (n == 1) {
		before[0] = before[1];
		before[1] = bytes[0];
	}
	return n;
}

struct Reader {
	Reader(Diagnostics &d, const Take &take) : d(d), take(take) {}
	Diagnostics &d;
	const Take &take;
	xmlParserCtxtPtr ctxt = nullptr;
	bool fatal = false;
	int depth = 0;         // of the element being read, the root at 1
	bool rooted = false;   // the root element has started
	bool quiz = false;     // the root is <quiz>
	std::string category;  // of the questions that follow
	bool inquestion = false;
	Pending q;
	std::string_view part; // the child of <question> being read
	std::string_view sub;  // the child of that child
	std::string *sink = nullptr; // where the characters of the element at sinkdepth go
	bool infeedback = false;     // or whether they are feedback
	int sinkdepth = 0;
};

// The value of the attribute name among a SAX2 start tag's, or nothing.
std::optional<std::string> attribute(const xmlChar **attrs, int count, const char *name)
{
	for (int i = 0; i < count; i++, attrs += 5)
		if (str(attrs[0]) == name)
			return std::string((const char *)attrs[3], attrs[4] - attrs[3]);
	return std::nullopt;
}

long line(const Reader &r)
{
	return r.ctxt->input ? r.ctxt->input->line : 0;
}

// A text of the question as plain text: HTML turned into text, other formats as they are.
// Sets *media when it holds media.
std::string plain(const std::string &text, std::string_view format, bool *media)
{
	if (text.find("@@PLUGINFILE@@") != std::string::npos)
		*media = true;
	if (format != "html" || text.size() >= TEXTMAX)
		return text;
	return htmltotext(text, media);
}

// Stores a text as a field; one that was cut short at TEXTMAX is too long whatever it holds.
bool store(const Reader &r, const std::string &text, char *field, int size,
	   const char *what, long line)
{
	if (text.size() < TEXTMAX)
		return storetext(text, field, size, what, line, r.d);
	r.d.error(line, std::string(what) + "长于" + std::to_string(TEXTMAX) + "字节:考试只保留" +
				std::to_string(size - 1) + "字节");
	return false;
}

void skip(const Reader &r, std::string_view why)
{
	std::string text = "跳过";
	if (std::string name(trim(r.q.name.value_or(""))); !name.empty())
		text += "“" + name + "”";
	r.d.warning(r.q.line, text + ":" + std::string(why));
}

// The fraction of an answer in percent, or nothing when it is not a number.
std::optional<double> fraction(std::string_view s)
{
	s = trim(s);
	double f;
	auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), f);
	if (s.empty() || ec != std::errc() || end != s.data() + s.size())
		return std::nullopt;
	return f;
}

// Checks the multichoice question just read and hands it over when it is one the exam can ask.
void multichoice(Reader &r)
{
	const Pending &q = r.q;
	bool media = q.file;
	std::string text = plain(q.text.value_or(""), q.textformat, &media);
	std::vector<std::string> options;
	for (const Answer &a : q.answers)
		options.push_back(plain(a.text.value_or(""), a.format.value_or(q.textformat), &media));
	if (media)
		return skip(r, "含有图片或媒体");
	std::string single(trim(q.single.value_or("true")));
	if (single == "false" || single == "0" || single.empty())
		return skip(r, "是多选题(single为" + single + "),不是单选题");
	if (q.answercount != 4)
		return skip(r, "有" + std::to_string(q.answercount) + "个答案,不是四个");

	int errors = r.d.errors();
	int right = 0, answer = 0;
	bool partial = false;
	for (int i = 0; i < 4; i++) {
		std::optional<double> f = fraction(q.answers[i].fraction);
		if (!f) {
			r.d.error(q.answers[i].line,
				  "答案的fraction“" + q.answers[i].fraction + "”不是数");
		} else if (std::fabs(*f - 100) < 1e-5) {
			right++;
			answer = i;
		} else if (*f != 0) {
			partial = true;
		}
	}
	if (right > 1)
		return skip(r, "有" + std::to_string(right) + "个满分答案,不是一个");
	if (right == 0)
		r.d.error(q.line, "没有fraction为100的答案");
	if (!q.name)
		r.d.error(q.line, "没有<name>");

	Question out{};
	out.line = q.line;
	out.name = q.name ? trim(*q.name) : std::string_view();
	out.category = r.category;
	Test &t = out.record;
	store(r, text, t.question, QUESTIONSIZE, "题目", q.textline ? q.textline : q.line);
	char *fields[4] = {t.optiona, t.optionb, t.optionc, t.optiond};
	for (int i = 0; i < 4; i++)
		store(r, options[i], fields[i], OPTIONSIZE, optionnames[i], q.answers[i].line);
	if (partial && right == 1)
		r.d.warning(q.line, "错误答案的部分得分不导入,只保留满分答案");
	if (q.feedback)
		r.d.note(q.line, "反馈和提示不导入");
	if (r.d.errors() > errors)
		return;
	t.answer = (char)('A' + answer);
	r.take(out);
}

// A question type of Moodle's by the name that Chinese teachers give it, or nullptr.
const char *chinesetype(std::string_view type)
{
	static const std::pair<std::string_view, const char *> names[] = {
		{"truefalse", "判断题"},	{"shortanswer", "填空题"},  {"matching", "匹配题"},
		{"essay", "简答题"},		{"numerical", "数值题"},    {"description", "说明"},
		{"multianswer", "完形填空题"}, {"calculated", "计算题"},  {"calculatedsimple", "计算题"},
		{"calculatedmulti", "计算选择题"}, {"randomsamatch", "随机匹配题"},
		{"ddwtos", "拖放填空题"},	{"gapselect", "选词填空题"}, {"ordering", "排序题"},
	};
	for (const auto &[name, chinese] : names)
		if (type == name)
			return chinese;
	return nullptr;
}

void finish(Reader &r)
{
	if (r.q.type == "category")
		r.category = categoryname(trim(r.q.category.value_or("")));
	else if (r.q.type == "multichoice")
		multichoice(r);
	else if (r.q.type.empty())
		skip(r, "没有题型(type)");
	else
		skip(r, chinesetype(r.q.type) ? std::string("是") + chinesetype(r.q.type) + ",不是单选题"
					    : "是" + r.q.type + "类型的题,不是单选题");
}

// Sends the characters of the element being read to target, unless an element before it gave
// target already: Moodle takes the first.
void collect(Reader &r, std::optional<std::string> &target)
{
	if (target)
		return;
	r.sink = &target.emplace();
	r.infeedback = false;
	r.sinkdepth = r.depth;
}

void feedback(Reader &r)
{
	r.sink = nullptr;
	r.infeedback = true;
	r.sinkdepth = r.depth;
}

// An element inside a <question>, at depth 3 and below.
void questionpart(Reader &r, std::string_view name, const xmlChar **attrs, int count)
{
	Pending &q = r.q;
	if (r.depth == 3) {
		r.part = name;
		if (name == "answer" && ++q.answercount <= 4) {
			Answer a;
			a.line = line(r);
			if (auto f = attribute(attrs, count, "fraction"))
				a.fraction = *f;
			a.format = attribute(attrs, count, "format");
			q.answers.push_back(std::move(a));
		} else if (name == "questiontext") {
			q.textline = line(r);
			if (auto f = attribute(attrs, count, "format"))
				q.textformat = trim(*f);
		} else if (name == "single") {
			collect(r, q.single);
		}
		return;
	}
	if (r.depth == 4)
		r.sub = name;
	if (name == "file" && r.depth == 4 && (r.part == "questiontext" || r.part == "answer"))
		q.file = true;
	if (name != "text")
		return;
	if (r.depth == 4) {
		if (r.part == "name")
			collect(r, q.name);
		else if (r.part == "questiontext")
			collect(r, q.text);
		else if (r.part == "answer" && q.answercount <= 4)
			collect(r, q.answers.back().text);
		else if (r.part == "category")
			collect(r, q.category);
		else if (isfeedback(r.part))
			feedback(r);
	} else if (r.depth == 5 && r.part == "answer" && isfeedback(r.sub)) {
		feedback(r);
	}
}

void startelement(void *ctx, const xmlChar *localname, const xmlChar *, const xmlChar *,
		  int, const xmlChar **, int count, int, const xmlChar **attrs)
{
	Reader &r = *(Reader *)ctx;
	std::string_view name = str(localname);
	r.depth++;
	if (r.depth == 1) {
		r.rooted = true;
		r.quiz = name == "quiz";
		if (!r.quiz)
			r.d.error(line(r), "根元素是<" + std::string(name) + ">,不是<quiz>");
	} else if (r.depth == 2 && r.quiz && name == "question") {
		r.inquestion = true;
		r.q = Pending();
		r.q.line = line(r);
		r.q.type = trim(attribute(attrs, count, "type").value_or(""));
	} else if (r.inquestion) {
		questionpart(r, name, attrs, count);
	}
}

void endelement(void *ctx, const xmlChar *, const xmlChar *, const xmlChar *)
{
	Reader &r = *(Reader *)ctx;
	if (r.depth == r.sinkdepth) {
		r.sink = nullptr;
		r.infeedback = false;
		r.sinkdepth = 0;
	}
	if (r.depth == 2 && r.inquestion) {
		finish(r);
		r.inquestion = false;
	}
	r.depth--;
}

void characters(void *ctx, const xmlChar *ch, int len)
{
	Reader &r = *(Reader *)ctx;
	if (r.depth != r.sinkdepth)
		return;
	std::string_view s((const char *)ch, len);
	if (r.infeedback) {
		if (!trim(s).empty())
			r.q.feedback = true;
	} else if (r.sink) {
		r.sink->append(s.substr(0, TEXTMAX - std::min<size_t>(TEXTMAX, r.sink->size())));
	}
}

// libxml2's own errors and warnings, with the line they are on. After a fatal one the parser
// stops, and so does the reading.
void xmlerror(void *ctx, xmlErrorPtr e)
{
	Reader &r = *(Reader *)ctx;
	std::string text = "XML格式错误:" + xmlerrortext(e);
	if (e->level == XML_ERR_WARNING) {
		r.d.warning(e->line, text);
	} else if (!r.fatal) {
		r.d.error(e->line, text);
		r.fatal = e->level == XML_ERR_FATAL;
	}
}

// Ends the parse at the end of the input. Of an input cut short libxml2 says only that there is
// content after its end, so that is told here.
void endinput(Reader &r)
{
	if (!r.rooted) {
		r.d.error(line(r), "没有<quiz>:文件中没有XML元素");
	} else if (r.depth > 0) {
		std::string open = r.ctxt->name ? std::string(str(r.ctxt->name)) : "quiz";
		r.d.error(line(r), "文件在</" + open + ">之前就结束了");
	} else {
		xmlParseChunk(r.ctxt, nullptr, 0, 1);
	}
}

} // namespace

void readmoodlexml(Input &in, Diagnostics &d, const Take &take)
{
	Reader r(d, take);
	xmlSAXHandler sax{};
	sax.initialized = XML_SAX2_MAGIC;
	sax.startElementNs = startelement;
	sax.endElementNs = endelement;
	sax.characters = characters;
	sax.cdataBlock = characters;
	sax.serror = xmlerror;
	r.ctxt = xmlCreatePushParserCtxt(&sax, &r, nullptr, 0, d.file().c_str());
	if (!r.ctxt) {
		d.error(0, "内存不足,无法读取XML");
		return;
	}
	// The input is UTF-8 already, whatever its declaration says.
	xmlCtxtUseOptions(r.ctxt, XML_PARSE_NONET | XML_PARSE_IGNORE_ENC);
	xmlSwitchEncoding(r.ctxt, XML_CHAR_ENCODING_UTF8);
	char buf[CHUNK];
	size_t n;
	AttributeCount count;
	while (!r.fatal && (n = in.read(buf, sizeof buf)) > 0) {
		size_t taken = count.feed(buf, n);
		xmlParseChunk(r.ctxt, buf, (int)taken, 0);
		if (taken < n && !r.fatal) {
			// the parser stopped at the start of that tag
			d.error(line(r), "一个元素有多于" +
						      std::to_string(AttributeCount::MAXATTRIBUTES) +
						      "个属性: 不是题目文件, 没有再读下去");
			r.fatal = true;
		}
	}
	if (!r.fatal)
		endinput(r);
	// A DTD makes the parser start a document to hold it, which the context does not free.
	xmlFreeDoc(r.ctxt->myDoc);
	xmlFreeParserCtxt(r.ctxt);
}

namespace {

// Why a field cannot be written so that Moodle and the reader above give it back as it is, or
// nullptr when it can.
const char *unfaithful(const char *field)
{
	if (strstr(field, "@@PLUGINFILE@@"))
		return "含有@@PLUGINFILE@@,导入时会当作媒体文件";
	const xmlChar *p = (const xmlChar *)field;
	while (*p) {
		int len = 4;
		int c = xmlGetUTF8Char(p, &len);
		if (c < 0)
			return "不是UTF-8文本";
		if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
			return "中有控制字符";
		if (!xmlIsCharQ(c))
			return "含有XML不能表示的字符";
		p += len;
	}
	return nullptr;
}

// A field as HTML that a browser and the HTML parser on import both read as it is: special
// characters escaped, and a blank that starts or ends the text or follows another blank a
// no-break space, which neither collapses nor trims.
std::string fieldhtml(const char *field)
{
	std::string text = plaintext(field), kept;
	for (size_t i = 0; i < text.size(); i++) {
		if (text[i] == ' ' && (i == 0 || i + 1 == text.size() || text[i - 1] == ' '))
			kept += NBSP;
		else
			kept += text[i];
	}
	xmlChar *escaped = xmlEncodeSpecialChars(nullptr, (const xmlChar *)kept.c_str());
	if (!escaped)
		return std::string();
	std::string html = "<p>" + std::string((const char *)escaped) + "</p>";
	xmlFree(escaped);
	return html;
}

bool element(xmlTextWriterPtr w, const char *name, const std::string &content)
{
	return xmlTextWriterWriteElement(w, BAD_CAST name, BAD_CAST content.c_str()) >= 0;
}

// <name><text>text</text></name>
bool textelement(xmlTextWriterPtr w, const char *name, const std::string &text)
{
	return xmlTextWriterStartElement(w, BAD_CAST name) >= 0 && element(w, "text", text) &&
	       xmlTextWriterEndElement(w) >= 0;
}

// <name [fraction="fraction"] format="html"><text><![CDATA[html]]></text></name>. The HTML
// has its > escaped, so it never holds the ]]> that would end the CDATA section.
bool htmlelement(xmlTextWriterPtr w, const char *name, const char *fraction,
		 const char *field)
{
	std::string html = fieldhtml(field);
	return !html.empty() && xmlTextWriterStartElement(w, BAD_CAST name) >= 0 &&
	       (!fraction || xmlTextWriterWriteAttribute(w, BAD_CAST "fraction",
							  BAD_CAST fraction) >= 0) &&
	       xmlTextWriterWriteAttribute(w, BAD_CAST "format", BAD_CAST "html") >= 0 &&
	       xmlTextWriterStartElement(w, BAD_CAST "text") >= 0 &&
	       xmlTextWriterWriteCDATA(w, BAD_CAST html.c_str()) >= 0 &&
	       xmlTextWriterEndElement(w) >= 0 && xmlTextWriterEndElement(w) >= 0;
}

bool writequestion(xmlTextWriterPtr w, const Test &t, int number)
{
	const char *options[4] = {t.optiona, t.optionb, t.optionc, t.optiond};
	char name[16];
	snprintf(name, sizeof name, "Q%d", number);
	bool ok = xmlTextWriterStartElement(w, BAD_CAST "question") >= 0 &&
		  xmlTextWriterWriteAttribute(w, BAD_CAST "type", BAD_CAST "multichoice") >= 0 &&
		  textelement(w, "name", name) &&
		  htmlelement(w, "questiontext", nullptr, t.question) &&
		  element(w, "single", "true") && element(w, "shuffleanswers", "0") &&
		  element(w, "answernumbering", "ABCD");
	for (int i = 0; i < 4 && ok; i++)
		ok = htmlelement(w, "answer", t.answer == 'A' + i ? "100" : "0", options[i]);
	return ok && xmlTextWriterEndElement(w) >= 0;
}

// The category question that puts the questions after it in the course's category: a slash
// inside the name doubled, as Moodle reads a path.
bool writecategory(xmlTextWriterPtr w, const std::string &category)
{
	std::string path = "$course$/" + categorypath(category);
	return xmlTextWriterStartElement(w, BAD_CAST "question") >= 0 &&
	       xmlTextWriterWriteAttribute(w, BAD_CAST "type", BAD_CAST "category") >= 0 &&
	       textelement(w, "category", path) && xmlTextWriterEndElement(w) >= 0;
}

bool writequiz(xmlTextWriterPtr w, const Test records[], int count,
	       const std::string &category)
{
	bool ok = xmlTextWriterSetIndent(w, 1) >= 0 &&
		  xmlTextWriterSetIndentString(w, BAD_CAST "  ") >= 0 &&
		  xmlTextWriterStartDocument(w, nullptr, "UTF-8", nullptr) >= 0 &&
		  xmlTextWriterStartElement(w, BAD_CAST "quiz") >= 0 && writecategory(w, category);
	for (int i = 0; i < count && ok; i++)
		ok = writequestion(w, records[i], i + 1);
	return ok && xmlTextWriterEndDocument(w) >= 0;
}

} // namespace

bool writemoodlexml(const Test records[], int count, const std::string &category,
		    std::string &out, Diagnostics &d)
{
	int errors = d.errors();
	if (const char *why = unfaithful(category.c_str()))
		d.error(0, "题库类别" + std::string(why));
	for (int i = 0; i < count; i++) {
		const Test &t = records[i];
		const char *fields[5] = {t.question, t.optiona, t.optionb, t.optionc, t.optiond};
		const char *names[5] = {"题目", optionnames[0], optionnames[1], optionnames[2],
					optionnames[3]};
		for (int f = 0; f < 5; f++)
			if (const char *why = unfaithful(fields[f]))
				d.error(i + 1, names[f] + std::string(why));
			else
				warnblankends(fields[f], names[f], i + 1, d);
		if (t.answer < 'A' || t.answer > 'D')
			d.error(i + 1, "答案不是A到D之一");
	}
	if (d.errors() > errors)
		return false;

	xmlBufferPtr buf = xmlBufferCreate();
	xmlTextWriterPtr w = buf ? xmlNewTextWriterMemory(buf, 0) : nullptr;
	bool ok = w && writequiz(w, records, count, category);
	xmlFreeTextWriter(w);
	if (ok)
		out.assign((const char *)xmlBufferContent(buf), xmlBufferLength(buf));
	xmlBufferFree(buf);
	if (!ok)
		d.error(0, "内存不足,无法写出XML");
	return ok;
}

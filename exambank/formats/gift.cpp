// GIFT as Moodle reads it: questions separated by blank lines, "//" comment lines, "$CATEGORY:"
// lines, an optional "::title::" and format tag, and the answers between "{" and "}". Only a
// single-choice question of four options goes into a bank; every other kind is skipped with a
// warning, as is a question that holds media.
#include "formats.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

static constexpr size_t NPOS = std::string_view::npos;

// The characters that mean something in GIFT unless a backslash escapes them.
static constexpr std::string_view SPECIALS = "~=#{}:";

// What a text is written in, as its format tag says. Without a tag a question is in Moodle's
// own format, and an answer in the format of its question.
enum Format { MOODLE, HTML, PLAIN, MARKDOWN };


// The blanks that Moodle trims from each line and each text; '\n' joins the lines.
static bool blank(char c)
{
	return c == ' ' || c == '\t' || c == '\n';
}

static std::string_view trim(std::string_view s)
{
	while (!s.empty() && blank(s.front()))
		s.remove_prefix(1);
	while (!s.empty() && blank(s.back()))
		s.remove_suffix(1);
	return s;
}

static bool letter(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The length of a leading "[word]" of ASCII letters; 0 when text starts with none.
static size_t tag(std::string_view text)
{
	if (!text.starts_with('['))
		return 0;
	size_t i = 1;
	while (i < text.size() && letter(text[i]))
		i++;
	return i > 1 && i < text.size() && text[i] == ']' ? i + 1 : 0;
}

// The length of a leading weight as Moodle matches it, /^%-*[0-9]{1,2}\.?[0-9]*%/ ("%50%",
// "%-33.333%", "%100%"); 0 when text starts with none.
static size_t weight(std::string_view text)
{
	auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
	if (!text.starts_with('%'))
		return 0;
	size_t i = 1;
	while (i < text.size() && text[i] == '-')
		i++;
	size_t first = i;
	while (i < first + 2 && digit(i))
		i++;
	if (i == first)
		return 0;
	if (i < text.size() && text[i] == '.')
		i++;
	while (digit(i))
		i++;
	return i < text.size() && text[i] == '%' ? i + 1 : 0;
}

// Removes a leading tag that names one of Moodle's formats and gives that format; otherwise
// leaves text as it is and gives fallback. Moodle knows the names in lowercase only.
static Format format(std::string_view &text, Format fallback)
{
	static const std::pair<std::string_view, Format> names[] = {
		{"[moodle]", MOODLE},
		{"[html]", HTML},
		{"[plain]", PLAIN},
		{"[markdown]", MARKDOWN},
	};
	size_t n = tag(text);
	for (const auto &[name, f] : names)
		if (n > 0 && text.substr(0, n) == name) {
			text = trim(text.substr(n));
			return f;
		}
	return fallback;
}

// One question as read from the input: its lines, trimmed and joined by '\n', with every
// escape resolved, and what tells a special character from an escaped one and the line of
// any byte.
struct Block {
	std::string text;
	std::vector<size_t> escaped;                // offsets of the special characters escaped
	std::vector<std::pair<size_t, long>> lines; // the offset where each line starts, its number
	bool toolong = false;

	void clear()
	{
		text.clear();
		escaped.clear();
		lines.clear();
		toolong = false;
	}
	bool special(size_t at) const
	{
		return at < text.size() && SPECIALS.find(text[at]) != NPOS &&
		       !std::binary_search(escaped.begin(), escaped.end(), at);
	}
	// The first unescaped c in [from, to), or NPOS.
	size_t find(char c, size_t from, size_t to) const
	{
		std::string_view range = std::string_view(text).substr(0, to);
		for (size_t at = range.find(c, from); at != NPOS; at = range.find(c, at + 1))
			if (special(at))
				return at;
		return NPOS;
	}
	long lineof(size_t at) const
	{
		auto after = std::upper_bound(lines.begin(), lines.end(),
					      std::make_pair(at, LONG_MAX));
		return std::prev(after)->second;
	}
	std::string_view view(size_t from, size_t to) const
	{
		return std::string_view(text).substr(from, to - from);
	}
};

// Appends a line, resolving \~ \= \# \{ \} \: \\ and \n. A backslash before anything else is
// only a backslash, as in Moodle.
static void addline(Block &b, std::string_view line, long number, Diagnostics &d)
{
	if (b.toolong)
		return;
	if (b.text.size() + line.size() >= Input::LONGESTLINE) {
		b.toolong = true;
		d.error(b.lines.empty() ? number : b.lines.front().second,
			"这道题长于" + std::to_string(Input::LONGESTLINE) + "字节,没有读");
		return;
	}
	if (!b.lines.empty())
		b.text += '\n';
	b.lines.emplace_back(b.text.size(), number);
	for (size_t k; (k = line.find('\\')) != NPOS && k + 1 < line.size();) {
		b.text.append(line.substr(0, k));
		char c = line[k + 1];
		if (c == 'n') {
			b.text += '\n';
		} else if (c == '\\') {
			b.text += '\\';
		} else if (SPECIALS.find(c) != NPOS) {
			b.escaped.push_back(b.text.size());
			b.text += c;
		} else {
			b.text += '\\';
			line.remove_prefix(k + 1);
			continue;
		}
		line.remove_prefix(k + 2);
	}
	b.text.append(line);
}

// Reads a leading "::title::" into name; gives the offset where the question text starts.
static size_t title(const Block &b, std::string &name)
{
	if (!b.special(0) || !b.special(1) || !b.text.starts_with("::"))
		return 0;
	for (size_t at = b.find(':', 2, NPOS); at != NPOS; at = b.find(':', at + 1, NPOS))
		if (b.text[at + 1] == ':' && b.special(at + 1)) {
			name = trim(b.view(2, at));
			return at + 2;
		}
	return 2; // never closed: Moodle drops the "::" and reads on as text
}

// Whether a question has one answer part: a "{", a "}" after it and no other brace. Reports
// the brace out of place otherwise.
static bool braces(const Block &b, size_t open, size_t close, Diagnostics &d)
{
	if (open == NPOS || close < open) {
		d.error(b.lineof(close), "“}”前面没有“{”(文字里的“}”要写成“\\}”)");
		return false;
	}
	if (close == NPOS) {
		d.error(b.lineof(open), "“{”没有对应的“}”");
		return false;
	}
	size_t stray = std::min(b.find('{', open + 1, NPOS), b.find('}', close + 1, NPOS));
	if (stray != NPOS) {
		d.error(b.lineof(stray),
			std::string("多余的“") + b.text[stray] +
				"”:一道题只有一个答案部分,文字里的花括号要写成“\\{”“\\}”");
		return false;
	}
	return true;
}

// The offset of the general feedback ("####") in the answers [from, to): the last one, as in
// Moodle; NPOS when there is none.
static size_t generalfeedback(const Block &b, size_t from, size_t to)
{
	std::string_view s = b.view(from, to);
	if (s.find("####") == NPOS)
		return NPOS; // the common case, told by a search forward, which is far quicker
	for (size_t at = s.rfind("####"); at != NPOS; at = at == 0 ? NPOS : s.rfind("####", at - 1))
		if (b.special(from + at) && b.special(from + at + 1) && b.special(from + at + 2) &&
		    b.special(from + at + 3))
			return from + at;
	return NPOS;
}

// What the answers [from, to) make when they are not multiple choice, told apart as Moodle
// does; nullptr for multiple choice.
static const char *othertype(const Block &b, size_t from, size_t to)
{
	if (from == to)
		return "答案部分为空,是简答题";
	if (b.text[from] == '#' && b.special(from))
		return "是数值题";
	if (b.find('~', from, to) != NPOS)
		return nullptr;
	if (b.find('=', from, to) != NPOS && b.view(from, to).find("->") != NPOS)
		return "是匹配题";
	size_t hash = b.find('#', from, to);
	std::string_view truth = trim(b.view(from, hash == NPOS ? to : hash));
	if (truth == "T" || truth == "TRUE" || truth == "F" || truth == "FALSE")
		return "是判断题";
	return "是填空题(没有“~”开头的错误答案)";
}

// One answer of a multiple-choice question.
struct Answer {
	bool right = false; // marked "="
	double credit = 0;  // the weight of a wrong answer, in percent, as "~%50%" gives it
	bool weighted = false;
	bool feedback = false;
	long line = 0;
	std::string_view text; // without its weight, feedback and format tag
	Format format = MOODLE;
};

// The answers of a question as far as the reader keeps them: the first few, and how many
// there are; an answer without text is left out, as Moodle does (as after a "~" at the end).
struct Answers {
	static constexpr size_t KEPT = 5; // enough to tell that there are more than four
	std::vector<Answer> list;
	size_t count = 0;
	long empty = 0; // the line of the first answer without text, 0 when none

	void clear()
	{
		list.clear();
		count = 0;
		empty = 0;
	}
	void add(const Answer &a)
	{
		if (a.text.empty()) {
			empty = empty == 0 ? a.line : empty;
			return;
		}
		if (count++ < KEPT)
			list.push_back(a);
	}
};

// Reads the answer in [from, to) of b, marked right or not, whose marker is on line, in the
// format of its question unless it has a tag of its own.
static Answer answer(const Block &b, size_t from, size_t to, bool right, long line, Format f)
{
	Answer a;
	a.right = right;
	a.line = line;
	while (from < to && blank(b.text[from]))
		from++;
	size_t n = right ? 0 : weight(b.view(from, to));
	if (n > 0) {
		std::string_view w = b.view(from + 1, from + n - 1);
		size_t digits = w.find_first_not_of('-');
		std::from_chars(w.data() + digits, w.data() + w.size(), a.credit);
		if (digits > 0)
			a.credit = -a.credit;
		a.weighted = true;
		from += n;
	}
	size_t hash = b.find('#', from, to);
	a.feedback = hash != NPOS;
	a.text = trim(b.view(from, a.feedback ? hash : to));
	a.format = format(a.text, f);
	return a;
}

// The answers in [from, to): each "=" or "~" starts one; text before the first is a wrong
// answer too, as in Moodle.
static void answers(const Block &b, size_t from, size_t to, Format f, Answers &all)
{
	// The next of each marker, each found once however many answers there are.
	size_t tilde = b.find('~', from, to), equals = b.find('=', from, to);
	size_t at = std::min(tilde, equals);
	if (!trim(b.view(from, std::min(at, to))).empty())
		all.add(answer(b, from, std::min(at, to), false, b.lineof(from), f));
	while (at != NPOS) {
		if (at == tilde)
			tilde = b.find('~', at + 1, to);
		else
			equals = b.find('=', at + 1, to);
		size_t next = std::min(tilde, equals);
		all.add(answer(b, at + 1, std::min(next, to), b.text[at] == '=', b.lineof(at), f));
		at = next;
	}
}

// A text as the exam shows it. Sets *media when Moodle would show an image or other media in
// it: Moodle's own format and Markdown let HTML through, so only plain text is safe from it.
static std::string shown(std::string_view text, Format f, bool *media)
{
	// HTML without a tag or an entity reads as it is written: no need of the parser.
	if (f == HTML && (text.find('<') != NPOS || text.find('&') != NPOS))
		return htmltotext(text, media);
	if (text.find("@@PLUGINFILE@@") != NPOS)
		*media = true;
	if (f != PLAIN && text.find('<') != NPOS)
		htmltotext(text, media);
	size_t image = text.find("![");
	if (f == MARKDOWN && image != NPOS && text.find("](", image) != NPOS)
		*media = true;
	return std::string(text);
}

// The question text: what stands before the answers, and, when text follows them, a blank
// where they stood and that text, as Moodle shows a missing-word question.
static std::string questiontext(const Block &b, size_t start, size_t open, size_t close)
{
	std::string text(b.view(start, open));
	std::string_view after = b.view(close + 1, b.text.size());
	if (!trim(after).empty()) {
		text += "_____";
		text += after;
	}
	return text;
}

// The one right answer among four, or -1 when there is not one: reported, as a question of
// several right answers that is skipped or as a question of none, which is an error.
static int rightanswer(const std::vector<Answer> &list, long line, Diagnostics &d)
{
	int right = -1, rights = 0;
	bool single = false, credit = false;
	for (int i = 0; i < (int)list.size(); i++) {
		single |= list[i].right;
		if (list[i].right || list[i].credit >= 100) {
			rights++;
			if (right < 0 && list[i].right)
				right = i;
		} else if (list[i].credit > 0) {
			credit = true;
		}
	}
	if (!single && (rights > 0 || credit)) {
		d.warning(line, "是多选题(答案按权重计分,没有“=”开头的答案),已跳过");
		return -1;
	}
	if (rights == 0) {
		d.error(line, "没有正确答案(以“=”开头的答案)");
		return -1;
	}
	if (rights > 1) {
		d.warning(line, "有" + std::to_string(rights) +
					"个得满分的答案,考试只收一个正确答案的题,已跳过");
		return -1;
	}
	return right;
}

// Reports what of the question is left out of the bank: partial credit and feedback.
static void dropped(const std::vector<Answer> &list, size_t general, const Block &b, Diagnostics &d)
{
	for (const Answer &a : list)
		if (!a.right && a.weighted && a.credit != 0) {
			d.warning(a.line,
				  "错误答案的部分得分(%…%)没有导入,只留下唯一的正确答案");
			break;
		}
	for (const Answer &a : list)
		if (a.feedback) {
			d.note(a.line, "答案的反馈(#…)没有导入");
			break;
		}
	if (general != NPOS)
		d.note(b.lineof(general), "总体反馈(####…)没有导入");
}

// What the reader keeps from one question to the next: the question being read, the category
// it is in, and the room for its answers, reused.
struct Reader {
	Diagnostics &d;
	const Take &take;
	Block b;
	std::string category;
	Answers answers;
};

// Reads the question in r.b and hands it to take when it can go into a bank.
static void question(Reader &r)
{
	const Block &b = r.b;
	Diagnostics &d = r.d;
	Question q{};
	q.line = b.lines.front().second;
	q.category = r.category;
	size_t start = title(b, q.name);
	size_t open = b.find('{', start, NPOS), close = b.find('}', start, NPOS);
	if (open == NPOS && close == NPOS) {
		d.warning(q.line, "没有答案部分({…}),是说明,已跳过");
		return;
	}
	if (!braces(b, open, close, d))
		return;
	size_t general = generalfeedback(b, open + 1, close);
	size_t from = open + 1, to = general == NPOS ? close : general;
	while (from < to && blank(b.text[from]))
		from++;
	while (to > from && blank(b.text[to - 1]))
		to--;
	if (const char *kind = othertype(b, from, to)) {
		d.warning(q.line, std::string(kind) + ",已跳过");
		return;
	}

	std::string text = questiontext(b, start, open, close);
	std::string_view body = trim(text);
	Format f = format(body, MOODLE);
	Answers &all = r.answers;
	all.clear();
	answers(b, from, to, f, all);
	if (all.empty > 0)
		d.warning(all.empty, "空的答案没有算作选项");
	if (all.count < 2) {
		d.error(b.lineof(open), "选择题至少要有两个答案");
		return;
	}
	if (all.count != 4) {
		d.warning(q.line, "有" + std::to_string(all.count) +
					  "个选项,考试只收四个选项的单选题,已跳过");
		return;
	}
	const std::vector<Answer> &list = all.list;
	bool media = false;
	std::string shownquestion = shown(body, f, &media);
	std::string options[4];
	for (int i = 0; i < 4; i++)
		options[i] = shown(list[i].text, list[i].format, &media);
	if (media) {
		d.warning(q.line, "含有图片或其他媒体,考试显示不了,已跳过");
		return;
	}
	int right = rightanswer(list, b.lineof(open), d);
	if (right < 0)
		return;
	dropped(list, general, b, d);

	q.record.answer = (char)('A' + right);
	const long lines[4] = {list[0].line, list[1].line, list[2].line, list[3].line};
	storequestion(q, shownquestion, options, lines, OPTIONNAMES, d, r.take);
}

// Hands the question read, if any, to be read, and starts the next.
static void finish(Reader &r)
{
	if (!r.b.lines.empty() && !r.b.toolong)
		question(r);
	r.b.clear();
}

} // namespace

void readgift(Input &in, Diagnostics &d, const Take &take)
{
	Reader r{d, take, {}, {}, {}};
	std::string line;
	while (in.getline(line)) {
		std::string_view s = trim(line);
		if (s.empty())
			finish(r);
		else if (s.starts_with("//"))
			continue;
		else if (r.b.lines.empty() && s.starts_with("$CATEGORY:"))
			r.category = categoryname(trim(s.substr(10)));
		else
			addline(r.b, s, in.line(), d);
	}
	finish(r);
}

namespace {

// Appends text with every special character and backslash escaped.
void escape(std::string &out, std::string_view text)
{
	for (char c : text) {
		if (c == '\\' || SPECIALS.find(c) != NPOS)
			out += '\\';
		out += c;
	}
}

// Whether Moodle would read text in its own format as HTML, so that it is to be marked plain.
bool markup(std::string_view text)
{
	return text.find_first_of("<>&") != NPOS;
}

// A run such as "&&058;" in text: "&&" and three digits. Moodle's reader stands such runs for
// escaped characters while it reads, and turns every one it finds back into its character, so
// no escape keeps one as it is. Gives its offset, or NPOS.
size_t placeholder(std::string_view text)
{
	auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
	for (size_t at = text.find("&&"); at != NPOS; at = text.find("&&", at + 1))
		if (digit(at + 2) && digit(at + 3) && digit(at + 4))
			return at;
	return NPOS;
}

// Whether GIFT holds the record whose fields are texts as they are; reports why not.
bool holds(const Test &t, const std::string (&texts)[5], int number, Diagnostics &d)
{
	if (t.answer < 'A' || t.answer > 'D') {
		d.error(number, "答案不是A、B、C、D之一");
		return false;
	}
	if (!keepsfields(t, OPTIONNAMES, number, d))
		return false;
	for (const std::string &s : texts) {
		if (size_t at = placeholder(s); at != NPOS) {
			d.error(number, "含有“" + s.substr(at, 5) +
						"”:Moodle读GIFT时会把这样的文字换成别的"
						"字符,GIFT写不下");
			return false;
		}
		// Moodle turns it into the address of a file of the question's own.
		if (s.find("@@PLUGINFILE@@") != NPOS) {
			d.error(number,
				"含有“@@PLUGINFILE@@”:Moodle会把它当作文件的地址,GIFT写不下");
			return false;
		}
	}
	return true;
}

// Writes one record as question number n. A text that starts as a format tag or a weight
// would, or that Moodle would take for HTML, gets a [plain] tag before it, which Moodle
// removes. Each answer stands on a line of its own after a tab, so no text starts a line and
// none can read as a comment or a category.
void putrecord(std::string &out, const std::string (&texts)[5], char answer, int n)
{
	out += "::Q" + std::to_string(n) + "::";
	if (tag(texts[0]) > 0 || std::any_of(texts, texts + 5, markup))
		out += "[plain]";
	escape(out, texts[0]);
	out += "{\n";
	for (int i = 0; i < 4; i++) {
		out += answer == 'A' + i ? "\t=" : "\t~";
		if (tag(texts[i + 1]) > 0 || weight(texts[i + 1]) > 0)
			out += "[plain]";
		escape(out, texts[i + 1]);
		out += '\n';
	}
	out += "}\n";
}

} // namespace

bool writegift(const Test records[], int count, const std::string &category, std::string &out,
	       Diagnostics &d)
{
	const char *between = "";
	if (!category.empty()) {
		if (std::any_of(category.begin(), category.end(),
				[](char c) { return (unsigned char)c < 0x20; })) {
			d.error(0, "分类名含有换行或其他控制字符,GIFT的“$CATEGORY:”行写不下");
			return false;
		}
		out += "$CATEGORY: " + categorypath(category) + '\n';
		between = "\n";
	}
	bool ok = true;
	for (int i = 0; i < count; i++) {
		const Test &t = records[i];
		std::string texts[5] = {plaintext(t.question), plaintext(t.optiona),
					plaintext(t.optionb), plaintext(t.optionc),
					plaintext(t.optiond)};
		if (!holds(t, texts, i + 1, d)) {
			ok = false;
			continue;
		}
		out += between;
		putrecord(out, texts, t.answer, i + 1);
		between = "\n";
	}
	return ok;
}

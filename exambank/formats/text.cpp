// The numbered text that Chinese teaching platforms import, as teachers write it in Word:
//
//	1.【单选题】题干
//	A.选项
//	B.选项
//	C.选项
//	D.选项
//	答案：B
//	解析：……
//
// with half- or full-width digits, letters and punctuation. A line of plain text continues the
// question or option before it. It is read a line at a time and only the question being read
// is kept.
#include "formats.h"
#include "lineformat.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace {


// The question types that a label after the number may name, and whether they are ours.
struct Type {
	std::string_view name;
	bool single;
};
const Type TYPES[] = {
	{"单选题", true}, {"单选", true}, {"单项选择题", true}, {"单项选择", true},
	{"选择题", true}, {"多选题", false}, {"多选", false}, {"多项选择题", false},
	{"多项选择", false}, {"不定项选择题", false}, {"判断题", false}, {"判断", false},
	{"填空题", false}, {"填空", false}, {"简答题", false}, {"问答题", false},
	{"论述题", false}, {"计算题", false},
};

// Consumes prefix from s when s starts with it.
bool eat(std::string_view &s, std::string_view prefix)
{
	if (!s.starts_with(prefix))
		return false;
	s.remove_prefix(prefix.size());
	return true;
}

bool eatany(std::string_view &s, std::initializer_list<std::string_view> prefixes)
{
	for (std::string_view p : prefixes)
		if (eat(s, p))
			return true;
	return false;
}

void skipblanks(std::string_view &s)
{
	while (eatany(s, {" ", "\t"}))
		;
}

// The line without the indentation that starts it (blanks, tabs, and the U+3000 that Word
// indents with) and the blanks and tabs that end it.
std::string_view strip(std::string_view line)
{
	while (eatany(line, {" ", "\t", "\u3000"}))
		;
	while (line.ends_with(' ') || line.ends_with('\t'))
		line.remove_suffix(1);
	return line;
}

// Consumes a letter, half- or full-width, uppercase or, when lower, lowercase too; returns it
// as 'A' to 'Z', or 0 when s starts with none.
char letter(std::string_view &s, bool lower)
{
	if (s.empty())
		return 0;
	unsigned char c = s[0];
	if ((c >= 'A' && c <= 'Z') || (lower && c >= 'a' && c <= 'z')) {
		s.remove_prefix(1);
		return (char)(c & ~0x20);
	}
	// Ａ to Ｚ are EF BC A1 to EF BC BA; ａ to ｚ are EF BD 81 to EF BD 9A.
	if (s.size() < 3 || c != 0xEF)
		return 0;
	unsigned char c1 = s[1], c2 = s[2];
	char found = 0;
	if (c1 == 0xBC && c2 >= 0xA1 && c2 <= 0xBA)
		found = (char)('A' + c2 - 0xA1);
	else if (lower && c1 == 0xBD && c2 >= 0x81 && c2 <= 0x9A)
		found = (char)('A' + c2 - 0x81);
	if (found)
		s.remove_prefix(3);
	return found;
}

// Consumes the half- or full-width digits (０ to ９ are EF BC 90 to EF BC 99) that start s.
bool digits(std::string_view &s)
{
	size_t start = s.size();
	for (;;) {
		if (!s.empty() && s[0] >= '0' && s[0] <= '9')
			s.remove_prefix(1);
		else if (s.size() >= 3 && s.starts_with("\xEF\xBC") &&
			 (unsigned char)s[2] >= 0x90 && (unsigned char)s[2] <= 0x99)
			s.remove_prefix(3);
		else
			return s.size() < start;
	}
}

// Consumes the number that starts a question: "1." "1、" "1．" "(1)" "（1）".
bool numberlabel(std::string_view &s)
{
	std::string_view t = s;
	if (!(eatany(t, {"(", "（"}) && digits(t) && eatany(t, {")", "）"}))) {
		t = s;
		if (!(digits(t) && eatany(t, {".", "、", "．"})))
			return false;
	}
	s = t;
	return true;
}

// Consumes the label that starts an option, "A." "A、" "A．" "A:" "A：" "(A)" "（A）" with a
// half- or full-width letter, and the blanks after it; returns its letter, or 0.
char optionlabel(std::string_view &s)
{
	std::string_view t = s;
	char c = 0;
	if (eatany(t, {"(", "（"})) {
		if (!((c = letter(t, false)) && eatany(t, {")", "）"})))
			return 0;
	} else if (!((c = letter(t, false)) && eatany(t, {".", "、", "．", ":", "："}))) {
		return 0;
	}
	skipblanks(t);
	s = t;
	return c;
}

// Consumes a label that names one of words: "【word】", "word:" or "word：", and the blanks
// after it.
bool label(std::string_view &s, std::initializer_list<std::string_view> words)
{
	for (std::string_view word : words) {
		std::string_view t = s;
		bool bracketed = eat(t, "【");
		if (eat(t, word) && (bracketed ? eat(t, "】") : eatany(t, {":", "："}))) {
			skipblanks(t);
			s = t;
			return true;
		}
	}
	return false;
}

bool answerlabel(std::string_view &s)
{
	return label(s, {"答案", "正确答案", "参考答案", "标准答案"});
}

bool explanationlabel(std::string_view &s)
{
	return label(s, {"解析", "答案解析"});
}

// The question type that a label at the start of s names ("【单选题】", "(多选)", "[判断]"),
// consumed with the blanks after it; nullptr when s starts with no label of a known type.
const Type *typelabel(std::string_view &s)
{
	std::string_view t = s;
	if (!eatany(t, {"【", "[", "(", "（"}))
		return nullptr;
	for (const Type &type : TYPES) {
		std::string_view u = t;
		if (eat(u, type.name) && eatany(u, {"】", "]", ")", "）"})) {
			skipblanks(u);
			s = u;
			return &type;
		}
	}
	return nullptr;
}

// The letters of an answer ("B", "ｂ", "A、C", "ABD"); empty when it holds anything else.
std::string letters(std::string_view s)
{
	std::string found;
	while (!s.empty()) {
		if (char c = letter(s, true))
			found += c;
		else if (!eatany(s, {" ", "\t", "\u3000", ",", "，", "、"}))
			return "";
	}
	return found;
}

// Whether an option's text seems to hold the option with letter next as well, as a line
// "A.栈  B.队列" does: its label after a blank or a comma.
bool holds(std::string_view text, char next)
{
	for (std::string_view mark : {" ", "\t", "\u3000", "、", "，", ",", "；", ";"}) {
		for (size_t at = text.find(mark); at != std::string_view::npos;
		     at = text.find(mark, at + 1)) {
			std::string_view rest = text.substr(at + mark.size());
			if (optionlabel(rest) == next)
				return true;
		}
	}
	return false;
}

// Adds a line to a text that continues over lines, as a line break. A text already longer
// than size bytes is too long for its field whatever follows (every line added has no blank
// at its ends, so it is stored at least as long), and stays as it is, so that memory is bounded.
void append(std::string &text, std::string_view line, int size)
{
	if (text.size() > (size_t)size)
		return;
	if (!text.empty())
		text += '\n';
	text += line;
}

// The question being read and what is known of it.
struct Reader {
	Reader(Diagnostics &d, const Take &take) : d(d), take(take) {}
	Diagnostics &d;
	const Take &take;
	// NONE between questions; OPEN from a number line to its answer line; SKIP in a
	// question of another type, which is not read; BROKEN after an error in a question was
	// reported, so that the rest of it, up to the next number line, adds none.
	enum { NONE, OPEN, SKIP, BROKEN } state = NONE;
	// What a line of plain text continues.
	enum { NOTHING, STEM, OPTION, EXPLANATION } more = NOTHING;
	long start = 0; // the line of the question's number
	std::string question;
	std::string options[4];
	long lines[4] = {}; // where each option starts
	int count = 0; // options so far; only the first four are kept

	void line(std::string_view text, long number);
	void begin(std::string_view text, long number);
	void option(char c, std::string_view text, long number);
	void finish(std::string_view answer, long number);
	void extend(std::string_view text, long number);
	bool packed() const;
};

std::string sameline(char letter)
{
	return std::string("选项") + letter + "似乎与上一个选项写在了同一行,每个选项须单独一行";
}

// Whether the last option read seems to hold the next one as well.
bool Reader::packed() const
{
	return count > 0 && count <= 4 && holds(options[count - 1], (char)('A' + count));
}

void Reader::line(std::string_view text, long number)
{
	std::string_view t = strip(text);
	if (t.empty()) {
		if (more == EXPLANATION)
			more = NOTHING;
		return;
	}
	std::string_view rest = t;
	if (numberlabel(rest)) {
		if (state == OPEN)
			d.error(start, "题目没有答案行");
		begin(rest, number);
		return;
	}
	if (state == SKIP || state == BROKEN)
		return;
	if (char c = optionlabel(rest)) {
		option(c, rest, number);
	} else if (answerlabel(rest)) {
		if (state == OPEN) {
			finish(rest, number);
			state = NONE;
		} else {
			d.error(number, "答案行不属于任何题目:前面没有题号行,或那道题已有答案行");
			state = BROKEN;
		}
		more = NOTHING;
	} else if (explanationlabel(rest)) {
		d.note(number, "解析不导入,已去掉");
		more = EXPLANATION;
	} else {
		extend(t, number);
	}
}

void Reader::begin(std::string_view text, long number)
{
	state = OPEN;
	more = STEM;
	start = number;
	count = 0;
	skipblanks(text);
	if (const Type *type = typelabel(text); type != nullptr && !type->single) {
		d.warning(number, "这是" + std::string(type->name) + ",只导入单选题,跳过");
		state = SKIP;
		more = NOTHING;
		return;
	}
	question.assign(text);
}

// Options must come in the order of their letters: a letter out of that order means a missing
// or misplaced option, which would move the answer onto another.
void Reader::option(char c, std::string_view text, long number)
{
	if (state != OPEN) {
		d.error(number, "选项行不属于任何题目:前面没有题号行,或已过了那道题的答案行");
		state = BROKEN;
		return;
	}
	char expected = (char)('A' + count);
	if (c != expected) {
		std::string message = std::string("这里应是选项") + expected + ",却是选项" + c;
		if (packed())
			message += "；" + sameline(expected);
		d.error(number, message);
		state = BROKEN;
		return;
	}
	if (count < 4) {
		options[count].assign(text);
		lines[count] = number;
	}
	count++;
	more = OPTION;
}

void Reader::extend(std::string_view text, long number)
{
	switch (more) {
	case STEM:
		append(question, text, QUESTIONSIZE);
		break;
	case OPTION:
		if (count <= 4)
			append(options[count - 1], text, OPTIONSIZE);
		break;
	case EXPLANATION:
		break;
	case NOTHING:
		d.warning(number, "这一行不属于任何题目,没有导入");
		break;
	}
}

void Reader::finish(std::string_view answer, long number)
{
	std::string found = letters(answer);
	if (answer.empty()) {
		d.error(number, "答案行没有写答案");
		return;
	}
	if (count == 0) {
		if (!found.empty())
			d.error(number, "答案" + found +
						"没有对应的选项(选项写作“A.选项”,各占一行)");
		else
			d.warning(start, "题目没有选项,不是选择题,跳过");
		return;
	}
	if (count < 4 && packed()) {
		d.error(lines[count - 1], sameline((char)('A' + count)));
		return;
	}
	if (!fouroptions(count, start, d))
		return;
	if (found.size() > 1) {
		d.warning(start, "答案" + found + "有多个字母,是多选题,只导入单选题,跳过");
		return;
	}
	if (found.empty() || found[0] > 'D') {
		d.error(number, "答案应是A、B、C、D中的一个字母,这里是“" +
					std::string(answer) + "”");
		return;
	}
	takeanswered(start, found[0], question, options, lines, d, take);
}

// Whether record r, the number-th, reads back from this format as it is; reports why not.
// Each field follows its own label on a line, so only a question that starts with what reads
// as a type label would change.
bool exportable(const Test &r, long number, Diagnostics &d)
{
	if (!exportablefields(r, number, d))
		return false;
	std::string question = plaintext(r.question);
	std::string_view rest = question;
	if (const Type *type = typelabel(rest)) {
		std::string label = question.substr(0, question.size() - rest.size());
		d.error(number, "题目以题型标记“" + label + "”开头,导入时会被当作题型(" +
					std::string(type->name) + ")去掉");
		return false;
	}
	return true;
}

} // namespace

bool textanswerline(std::string_view line)
{
	std::string_view rest = strip(line);
	return answerlabel(rest);
}

void readtextlines(const NextLine &next, Diagnostics &d, const Take &take)
{
	Reader r(d, take);
	std::string line;
	long number;
	while (next(line, number))
		r.line(line, number);
	if (r.state == Reader::OPEN)
		d.error(r.start, "题目没有答案行");
}

void readtext(Input &in, Diagnostics &d, const Take &take)
{
	readtextlines(
		[&](std::string &line, long &number) {
			bool more = in.getline(line);
			number = in.line();
			return more;
		},
		d, take);
}

bool writetext(const Test records[], int count, const std::string &, std::string &out,
	       Diagnostics &d)
{
	bool ok = true;
	for (int i = 0; i < count; i++) {
		const Test &r = records[i];
		if (!exportable(r, i + 1, d)) {
			ok = false;
			continue;
		}
		if (i > 0)
			out += '\n';
		out += std::to_string(i + 1);
		out += '.';
		out += plaintext(r.question);
		out += '\n';
		const char *options[] = {r.optiona, r.optionb, r.optionc, r.optiond};
		for (int j = 0; j < 4; j++) {
			out += (char)('A' + j);
			out += '.';
			out += plaintext(options[j]);
			out += '\n';
		}
		out += "答案：";
		out += r.answer;
		out += '\n';
	}
	return ok;
}

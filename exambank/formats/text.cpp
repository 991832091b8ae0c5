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
// question or option before it. Options may stand two or four to a line, as papers lay them
// out; a question without an answer line has its answer in its stem's brackets ("（ B ）") or
// in the answer key at the end of the paper ("参考答案" and lines such as "1-5 BADCC"). It is
// read a line at a time; only the question being read is kept, and from the first question
// that waits for the key, the questions after it (up to WAITING), so that they go in order.
#include "formats.h"
#include "lineformat.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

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

// Consumes the half- or full-width digits (０ to ９ are EF BC 90 to EF BC 99) that start s;
// sets *value to their number, when asked, up to a bound far past any paper's.
bool digits(std::string_view &s, long *value = nullptr)
{
	size_t start = s.size();
	long n = 0;
	for (;;) {
		int digit;
		if (!s.empty() && s[0] >= '0' && s[0] <= '9') {
			digit = s[0] - '0';
			s.remove_prefix(1);
		} else if (s.size() >= 3 && s.starts_with("\xEF\xBC") &&
			   (unsigned char)s[2] >= 0x90 && (unsigned char)s[2] <= 0x99) {
			digit = (unsigned char)s[2] - 0x90;
			s.remove_prefix(3);
		} else {
			break;
		}
		n = std::min(n * 10 + digit, 1000000000L);
	}
	if (value != nullptr)
		*value = n;
	return s.size() < start;
}

// Consumes the number that starts a question: "1." "1、" "1．" "(1)" "（1）"; sets value to it.
bool numberlabel(std::string_view &s, long *value = nullptr)
{
	std::string_view t = s;
	if (!(eatany(t, {"(", "（"}) && digits(t, value) && eatany(t, {")", "）"}))) {
		t = s;
		if (!(digits(t, value) && eatany(t, {".", "、", "．"})))
			return false;
	}
	s = t;
	return true;
}

// Consumes a number in Chinese, as the parts of a paper are numbered: 一 to 十, 十一, 二十.
bool chinesenumber(std::string_view &s)
{
	size_t start = s.size();
	while (eatany(s, {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十", "零"}))
		;
	return s.size() < start;
}

// Whether a line that belongs to no question is part of the paper around them, which is no
// question at all: the heading of a part ("一、单项选择题", "（二）", "第三部分") or the line
// for the student's 班级, 姓名 and 学号.
bool paperline(std::string_view s)
{
	std::string_view t = s;
	if (chinesenumber(t) && eatany(t, {"、", ".", "．"}))
		return true;
	t = s;
	if (eatany(t, {"(", "（"}) && chinesenumber(t) && eatany(t, {")", "）"}))
		return true;
	t = s;
	if (eat(t, "第") && (chinesenumber(t) || digits(t)) && eatany(t, {"部分", "大题", "卷"}))
		return true;
	for (std::string_view word : {"姓名", "班级", "学号", "得分", "考号"})
		if (s.find(word) != std::string_view::npos)
			return true;
	return false;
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

// Where text holds the label of option letter after what parts options written on one line:
// a tab, two or more blanks, or a full-width blank. Each place is where that part starts
// (which ends the option before) and where the option's text after its label starts.
struct Place {
	size_t end, text;
};

std::vector<Place> labelsat(std::string_view text, char letter)
{
	std::vector<Place> found;
	for (size_t i = 0; i < text.size();) {
		size_t j = i, blanks = 0;
		bool parts = false;
		for (;;) {
			if (j < text.size() && text[j] == '\t') {
				parts = true;
				j++;
			} else if (j < text.size() && text[j] == ' ') {
				blanks++;
				j++;
			} else if (text.substr(j).starts_with("\u3000")) {
				parts = true;
				j += 3;
			} else {
				break;
			}
		}
		if (j == i) {
			i++;
			continue;
		}
		std::string_view rest = text.substr(j);
		if ((parts || blanks >= 2) && optionlabel(rest) == letter)
			found.push_back({i, text.size() - rest.size()});
		i = j;
	}
	return found;
}

// The first words of a text, to quote it in a message so that a search finds it.
std::string firstwords(std::string_view text)
{
	size_t cut = 0;
	for (int shown = 0; cut < text.size() && shown < 10 && text[cut] != '\n'; shown++)
		do
			cut++;
		while (cut < text.size() && ((unsigned char)text[cut] & 0xC0) == 0x80);
	return std::string(text.substr(0, cut)) + (cut < text.size() ? "…" : "");
}

// The answer that a stem gives in its brackets, "（ B ）" or "(B)": a capital letter A to D
// alone between blanks. When one bracket holds it, the bracket is emptied, as a teacher prints
// it for the students, "（　　）"; returns its letter, 0 when none does, '?' when several do.
char bracketed(std::string &stem)
{
	int found = 0;
	char answer = 0;
	size_t from = 0, to = 0;
	for (size_t i = 0; i < stem.size(); i++) {
		std::string_view rest = std::string_view(stem).substr(i);
		if (!eatany(rest, {"(", "（"}))
			continue;
		while (eatany(rest, {" ", "\t", "\u3000"}))
			;
		char c = letter(rest, false);
		while (eatany(rest, {" ", "\t", "\u3000"}))
			;
		if (c == 0 || c > 'D' || !eatany(rest, {")", "）"}))
			continue;
		found++;
		answer = c;
		from = i;
		to = stem.size() - rest.size();
	}
	if (found == 1)
		stem.replace(from, to - from, "（\u3000\u3000）");
	return found > 1 ? '?' : answer;
}

// Whether a line heads the answer key at the end of a paper: "参考答案", "答案与解析",
// "三、参考答案", "【答案】", "答案：". Sets *explained for a key with explanations, and *plain
// for a heading that is no answer line of a question as well (no colon, no brackets). rest is
// what follows the heading on its line.
bool keyheading(std::string_view line, bool *explained, bool *plain, std::string_view *rest)
{
	std::string_view t = line, u = line;
	if (chinesenumber(u) && eatany(u, {"、", ".", "．"}))
		t = u;
	else if (u = line; eatany(u, {"(", "（"}) && chinesenumber(u) && eatany(u, {")", "）"}))
		t = u;
	skipblanks(t);
	bool bracket = eat(t, "【");
	static const std::string_view words[] = {"参考答案与解析", "参考答案及解析", "答案与解析",
						 "答案及解析", "答案和解析", "参考答案", "标准答案",
						 "答案"};
	std::string_view word;
	for (std::string_view w : words)
		if (eat(t, w)) {
			word = w;
			break;
		}
	if (word.empty() || (bracket && !eat(t, "】")))
		return false;
	bool colon = eatany(t, {":", "："});
	skipblanks(t);
	*explained = word.find("解析") != std::string_view::npos;
	*plain = !bracket && !colon;
	*rest = t;
	return true;
}

// A capital letter's run, half- or full-width: the answers of a key.
std::string capitals(std::string_view &s)
{
	std::string found;
	while (char c = letter(s, false))
		found += c;
	return found;
}

// Questions that wait for the answer key, and answers of a key, at most: far more than a paper
// holds.
constexpr size_t WAITING = 10000;

// One answer of a key: the question's number, its letters, the line.
struct Key {
	long number;
	std::string letters;
	long line;
};

void skipkeyblanks(std::string_view &s)
{
	while (eatany(s, {" ", "\t", "\u3000", ",", "，", ";", "；", "、"}))
		;
}

// Reads the answers of a line of the key: "1-5 BADCC" and "1～5：BADCC" (a range and as many
// letters), "1.B", "1、B" and "(1)B" (a number and its answer), "BADCC" (the answers of the
// questions after the last one given, from 1). next is the number after the last one given.
// Returns what is wrong, empty when nothing is; sets *read to the bytes read when it stops.
std::string keyline(std::string_view s, long line, long &next, std::vector<Key> &keys,
		    size_t *read)
{
	const size_t size = s.size();
	for (skipkeyblanks(s); !s.empty(); skipkeyblanks(s)) {
		*read = size - s.size();
		std::string_view t = s;
		long first, last;
		bool numbered = eatany(t, {"(", "（"}) ? digits(t, &first) && eatany(t, {")", "）"})
						      : digits(t, &first);
		const std::string many = "之后的答案没有读:卷末答案多于" + std::to_string(WAITING) + "个";
		if (!numbered) {
			std::string run = capitals(t);
			if (keys.size() + run.size() > WAITING)
				return many;
			if (run.empty())
				return "读不出答案:“" + firstwords(s) + "”";
			for (char c : run)
				keys.push_back({next++, std::string(1, c), line});
			s = t;
			continue;
		}
		std::string_view range = t;
		if (eatany(range, {"-", "～", "~", "—", "–", "－", "至", "到"}) && digits(range, &last)) {
			eatany(range, {":", "：", ".", "．", "、"});
			skipblanks(range);
			std::string run = capitals(range);
			if (keys.size() + run.size() > WAITING)
				return many;
			if (last < first || (size_t)(last - first + 1) != run.size())
				return "第" + std::to_string(first) + "至" + std::to_string(last) + "题给了" +
				       std::to_string(run.size()) + "个答案";
			for (size_t i = 0; i < run.size(); i++)
				keys.push_back({first + (long)i, std::string(1, run[i]), line});
			next = last + 1;
			s = range;
			continue;
		}
		eatany(t, {".", "．", "、", ":", "：", ")", "）"});
		skipblanks(t);
		std::string run = capitals(t);
		if (run.empty())
			return "读不出第" + std::to_string(first) + "题的答案:“" + firstwords(s) + "”";
		if (keys.size() >= WAITING)
			return many;
		keys.push_back({first, run, line});
		next = first + 1;
		s = t;
	}
	*read = size;
	return "";
}

// Whether a line reads whole as a line of the answer key.
bool iskeyline(std::string_view line)
{
	std::vector<Key> found;
	long next = 1;
	size_t read;
	return keyline(line, 0, next, found, &read).empty();
}

// A question read whole, with its answer when it has one (0 while it waits for the key).
struct Read {
	long start = 0, number = 0;
	std::string context; // how messages name it
	std::string question;
	std::string options[4];
	long lines[4] = {};
	char answer = 0;
	long answerline = 0; // where the answer was given
};

// Where a question of a number was: its line, its answer and where that was given, and
// whether another question has the number too.
struct Numbered {
	long start = 0;
	char answer = 0;
	long answerline = 0;
	bool twice = false;
	long otherstart = 0;
};

// The question being read and what is known of it, and of the paper around it.
struct Reader {
	Reader(Diagnostics &d, const Take &take, bool named) : d(d), take(take), named(named) {}
	Diagnostics &d;
	const Take &take;
	bool named; // messages name the question and quote it, as lines of Word are not seen
	// NONE between questions; OPEN from a number line to its answer line; SKIP in a
	// question of another type, which is not read; BROKEN after an error in a question was
	// reported, so that the rest of it, up to the next number line, adds none.
	enum { NONE, OPEN, SKIP, BROKEN } state = NONE;
	// What a line of plain text continues.
	enum { NOTHING, STEM, OPTION, EXPLANATION } more = NOTHING;
	bool begun = false; // a question was read: lines before one are the paper's title
	Read q;             // the question being read
	int count = 0;      // options so far; only the first four are kept
	// The answer key: where it starts, what its heading says, where an "答案：" might start it.
	long keystart = 0;
	bool explained = false;
	long maybekey = 0;
	long nextkey = 1;
	std::vector<Key> keys;
	std::vector<Read> waiting; // questions read since the first that waits for the key
	std::map<long, Numbered> numbers;

	void line(std::string_view text, long number);
	void begin(std::string_view text, long number, long n);
	void numbered(long n);
	void option(char c, std::string_view text, long number);
	void add(std::string_view text, long number);
	void end(std::string_view answer, long answerline);
	void extend(std::string_view text, long number);
	void keytext(std::string_view text, long number);
	void close();
	void finish();
	void resolve(Read &r, const Key &k);
	void taken(const Read &r);
	bool packed() const;
	void name();
};

std::string sameline(char letter)
{
	return std::string("选项") + letter + "似乎与上一个选项写在了同一行,每个选项须单独一行";
}

// Whether the last option read seems to hold the next one as well.
bool Reader::packed() const
{
	return count > 0 && count <= 4 && holds(q.options[count - 1], (char)('A' + count));
}

// Names the question in every message about it, for a Word document: "第9题“下列排序…”:".
void Reader::name()
{
	q.context = "第" + std::to_string(q.number) + "题“" + firstwords(q.question) + "”:";
	if (named)
		d.within(q.context);
}

// The question being read is over: messages are no longer about it.
void Reader::close()
{
	state = NONE;
	d.within("");
}

void Reader::line(std::string_view text, long number)
{
	std::string_view t = strip(text);
	if (t.empty()) {
		if (more == EXPLANATION)
			more = NOTHING;
		return;
	}
	if (keystart > 0) {
		keytext(t, number);
		return;
	}
	bool explains, plain;
	std::string_view after;
	if (keyheading(t, &explains, &plain, &after)) {
		std::string_view probe = after;
		bool keyfollows = digits(probe) && iskeyline(after);
		// "答案：" alone in a question is its answer line, left empty, unless the key
		// follows it.
		if (after.empty() && !plain && state != NONE && maybekey == 0) {
			maybekey = number;
			explained = explains;
			return;
		}
		if (after.empty() || keyfollows) {
			if (state == OPEN)
				end("", 0);
			close();
			keystart = maybekey > 0 ? maybekey : number;
			maybekey = 0;
			explained = explains;
			if (keyfollows)
				keytext(after, number);
			return;
		}
	}
	if (maybekey > 0) {
		bool confirmed = iskeyline(t);
		if (state == OPEN)
			end("", confirmed ? 0 : maybekey);
		close();
		if (confirmed) {
			keystart = maybekey;
			maybekey = 0;
			keytext(t, number);
			return;
		}
		maybekey = 0;
	}
	std::string_view rest = t;
	long n;
	if (numberlabel(rest, &n)) {
		if (state == OPEN)
			end("", 0);
		begin(rest, number, n);
		return;
	}
	if (state == SKIP || state == BROKEN)
		return;
	if (char c = optionlabel(rest)) {
		option(c, rest, number);
	} else if (answerlabel(rest)) {
		if (state == OPEN) {
			end(rest, number);
			close();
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

void Reader::begin(std::string_view text, long number, long n)
{
	close();
	state = OPEN;
	more = STEM;
	begun = true;
	q = Read();
	q.start = number;
	numbered(n);
	count = 0;
	skipblanks(text);
	const Type *type = typelabel(text);
	q.question.assign(text);
	name();
	if (type != nullptr && !type->single) {
		d.warning(number, "这是" + std::string(type->name) + ",只导入单选题,跳过");
		state = SKIP;
		more = NOTHING;
	}
}

// Where the question of a number is, for the answer key; past WAITING numbers, not kept.
void Reader::numbered(long n)
{
	q.number = n;
	auto [at, fresh] = numbers.try_emplace(n);
	if (!fresh && !at->second.twice) {
		at->second.twice = true;
		at->second.otherstart = q.start;
	} else if (fresh && numbers.size() > WAITING) {
		numbers.erase(at);
	} else if (fresh) {
		at->second.start = q.start;
	}
}

// Options must come in the order of their letters: a letter out of that order means a missing
// or misplaced option, which would move the answer onto another. A line may hold the options
// after it too, each after a tab or wide blanks: the line is parted at the label of each next
// letter in turn, which a label inside an option's text ("A．B树") is told from by its place.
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
	for (char next = (char)(c + 1); next <= 'Z'; c = next++) {
		std::vector<Place> at = labelsat(text, next);
		if (at.empty())
			break;
		if (at.size() > 1) {
			// Either label may be the option's, the other a part of a text.
			std::vector<Place> after = labelsat(text, (char)(next + 1));
			size_t stop = after.empty() ? text.size() : after[0].end;
			auto reading = [&](const Place &p) {
				return std::string("选项") + c + "为“" + std::string(text.substr(0, p.end)) +
				       "”、选项" + next + "为“" +
				       std::string(text.substr(p.text, std::max(p.text, stop) - p.text)) + "”";
			};
			d.error(number, std::string("这一行的选项") + next + "可以两样读:" +
						reading(at[0]) + ",或" + reading(at[1]) +
						";请把选项分行写,或只在选项之间空开");
			state = BROKEN;
			return;
		}
		// A label of another letter before it is an option out of order.
		for (char other = 'A'; other <= 'Z'; other++)
			if (other != next && !labelsat(text.substr(0, at[0].end), other).empty()) {
				d.error(number, std::string("这一行里选项") + other + "写在了选项" + next +
							"之前");
				state = BROKEN;
				return;
			}
		add(text.substr(0, at[0].end), number);
		text.remove_prefix(at[0].text);
	}
	add(text, number);
}

void Reader::add(std::string_view text, long number)
{
	if (count < 4) {
		q.options[count].assign(text);
		q.lines[count] = number;
	}
	count++;
	more = OPTION;
}

void Reader::extend(std::string_view text, long number)
{
	switch (more) {
	case STEM:
		append(q.question, text, QUESTIONSIZE);
		if (q.context.ends_with("“”:"))
			name();
		break;
	case OPTION:
		if (count <= 4)
			append(q.options[count - 1], text, OPTIONSIZE);
		break;
	case EXPLANATION:
		break;
	case NOTHING:
		// The paper's title and its parts' headings are no question that was skipped.
		if (!begun || paperline(text))
			d.note(number, "这一行不是题(试卷的标题、说明或大题的标题),没有导入");
		else
			d.warning(number, "这一行不属于任何题目,没有导入");
		break;
	}
}

// The question ends, at its answer line (answerline, which gives answer) or without one. Its
// answer may stand in its stem's brackets or come with the key at the end of the paper.
void Reader::end(std::string_view answer, long answerline)
{
	std::string found = letters(answer);
	if (answerline > 0 && answer.empty()) {
		d.error(answerline, "答案行没有写答案");
		return;
	}
	if (count == 0) {
		if (!found.empty())
			d.error(answerline, "答案" + found +
						    "没有对应的选项(选项写作“A.选项”,各占一行)");
		else
			d.warning(q.start, "题目没有选项,不是选择题,跳过");
		return;
	}
	if (count < 4 && packed()) {
		d.error(q.lines[count - 1], sameline((char)('A' + count)));
		return;
	}
	if (!fouroptions(count, q.start, d))
		return;
	if (found.size() > 1) {
		d.warning(q.start, "答案" + found + "有多个字母,是多选题,只导入单选题,跳过");
		return;
	}
	if (answerline > 0 && (found.empty() || found[0] > 'D')) {
		d.error(answerline, "答案应是A、B、C、D中的一个字母,这里是“" +
					    std::string(answer) + "”");
		return;
	}
	// Without an answer line, the answer may stand in the stem's brackets; with one, the
	// brackets are the stem's own.
	char inbrackets = answerline > 0 ? 0 : bracketed(q.question);
	if (inbrackets == '?') {
		d.error(q.start, "题干里不止一处括号写着字母,看不出哪处是答案");
		return;
	}
	q.answer = answerline > 0 ? found[0] : inbrackets;
	q.answerline = answerline > 0 ? answerline : inbrackets != 0 ? q.start : 0;
	if (auto n = numbers.find(q.number); n != numbers.end() && !n->second.twice) {
		n->second.answer = q.answer;
		n->second.answerline = q.answerline;
	}
	if (q.answer != 0 && waiting.empty()) {
		taken(q);
	} else if (waiting.size() < WAITING) {
		waiting.push_back(std::move(q));
	} else {
		d.error(q.start, "前面已有" + std::to_string(WAITING) +
					 "道题在等卷末的答案,这道题不再等:请给它写答案行");
	}
}

void Reader::taken(const Read &r)
{
	takeanswered(r.start, r.answer, r.question, r.options, r.lines, d, take);
}

// A line of the answer key, which runs to the end of the paper. With explanations, the answer
// that starts a line is read and the rest of it, like a line without one, is dropped.
void Reader::keytext(std::string_view text, long number)
{
	bool explains, plain;
	std::string_view after;
	if (keyheading(text, &explains, &plain, &after) && after.empty())
		return;
	size_t read = 0;
	std::string wrong = keyline(text, number, nextkey, keys, &read);
	std::string_view rest = text.substr(read);
	if (wrong.empty())
		return;
	if (explained || explanationlabel(rest) || rest.starts_with("解析")) {
		d.note(number, "解析不导入,已去掉");
		return;
	}
	d.error(number, "卷末答案的这一行" + wrong);
}

// The paper ends: the questions that waited have their answers from the key, which must give
// each the one answer it lacks and no answer to a question that is not there.
void Reader::finish()
{
	if (maybekey > 0)
		end("", maybekey);
	else if (state == OPEN)
		end("", 0);
	close();
	std::map<long, const Key *> bynumber;
	for (const Key &k : keys) {
		auto [at, fresh] = bynumber.emplace(k.number, &k);
		std::string which = "第" + std::to_string(k.number) + "题";
		if (!fresh) {
			d.error(k.line, which + "在卷末答案里有两个答案,另一个在第" +
						std::to_string(at->second->line) + "行");
			continue;
		}
		auto n = numbers.find(k.number);
		if (n == numbers.end()) {
			d.error(k.line, "卷末答案给了" + which + "的答案,卷中却没有" + which + "(答案从第" +
						std::to_string(keystart) + "行起)");
		} else if (!n->second.twice && n->second.answer != 0 &&
			   k.letters != std::string(1, n->second.answer)) {
			d.error(k.line, which + "在第" + std::to_string(n->second.answerline) +
						"行的答案是" + n->second.answer + ",卷末答案却是" + k.letters);
		}
	}
	for (Read &r : waiting) {
		if (named)
			d.within(r.context);
		if (r.answer != 0) {
			taken(r);
			continue;
		}
		if (keystart == 0) {
			d.error(r.start, "题目没有答案行");
			continue;
		}
		const Numbered &n = numbers[r.number];
		auto k = bynumber.find(r.number);
		if (n.twice)
			d.error(r.start, "这道题没有答案行,卷中又有两道第" + std::to_string(r.number) +
						 "题(第" + std::to_string(n.start) + "行和第" +
						 std::to_string(n.otherstart) + "行),看不出卷末答案是哪一道的");
		else if (k == bynumber.end())
			d.error(r.start, "这道题没有答案:没有答案行,卷末答案(第" +
						 std::to_string(keystart) + "行起)里也没有第" +
						 std::to_string(r.number) + "题");
		else
			resolve(r, *k->second);
	}
	d.within("");
}

// Takes a question that waited with the answer k that the key gives it.
void Reader::resolve(Read &r, const Key &k)
{
	if (k.letters.size() > 1) {
		d.warning(r.start, "卷末答案" + k.letters + "(第" + std::to_string(k.line) +
					   "行)有多个字母,是多选题,只导入单选题,跳过");
		return;
	}
	if (k.letters[0] > 'D') {
		d.error(k.line, "第" + std::to_string(r.number) +
					"题的答案应是A、B、C、D中的一个字母,这里是" + k.letters);
		return;
	}
	r.answer = k.letters[0];
	taken(r);
}

// An option's field as its line writes it: its blanks plain, but for those before what reads as
// the label of a later option, which stay U+00A0 so that the line is not parted there.
std::string optiontext(const char *field, char letter)
{
	std::string text = plaintext(field);
	for (char later = (char)(letter + 1); later <= 'Z'; later++)
		for (const Place &p : labelsat(text, later))
			for (size_t i = p.text; i-- > p.end;)
				if (text[i] == ' ')
					text.replace(i, 1, "\u00A0");
	return text;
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
	const char *options[] = {r.optiona, r.optionb, r.optionc, r.optiond};
	for (int i = 0; i < 4; i++)
		for (char later = (char)('B' + i); later <= 'Z'; later++)
			if (!labelsat(optiontext(options[i], (char)('A' + i)), later).empty()) {
				d.error(number, std::string(OPTIONNAMES[i]) + "里全角空格后的“" + later +
							"”像选项的标号,导入时会从那里分成选项" + later);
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

void readtextlines(const NextLine &next, Diagnostics &d, const Take &take, bool named)
{
	Reader r(d, take, named);
	std::string line;
	long number;
	while (next(line, number))
		r.line(line, number);
	r.finish();
}

void readtext(Input &in, Diagnostics &d, const Take &take)
{
	readtextlines(
		[&](std::string &line, long &number) {
			bool more = in.getline(line);
			number = in.line();
			return more;
		},
		d, take, false);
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
			out += optiontext(options[j], (char)('A' + j));
			out += '\n';
		}
		out += "答案：";
		out += r.answer;
		out += '\n';
	}
	return ok;
}

// Aiken, the plainest of Moodle's question formats: a question on one line, its options on the
// lines after it as "A. text" or "A) text", then "ANSWER: X". It is read a line at a time by
// Moodle's rules, so that a file that Moodle takes gives the same questions here, and only the
// question being read is kept.
#include "formats.h"
#include "lineformat.h"

#include <cstring>
#include <strings.h>
#include <string>
#include <string_view>

namespace {

enum Kind { SHORT, OPTION, ANSWER, QUESTION };


// The line without the blanks at its ends, which Moodle trims away (PHP's trim).
std::string_view trim(std::string_view line)
{
	static constexpr std::string_view blanks(" \t\v\0", 4);
	size_t start = line.find_first_not_of(blanks);
	if (start == std::string_view::npos)
		return {};
	return line.substr(start, line.find_last_not_of(blanks) - start + 1);
}

// What a trimmed line is to Moodle: too short to be anything, an option ("A." or "A)" and the
// text), the answer ("ANSWER:" and the letter), or else the start of a question.
Kind kind(std::string_view line)
{
	if (line.size() < 2)
		return SHORT;
	if (line[0] >= 'A' && line[0] <= 'Z' && (line[1] == '.' || line[1] == ')'))
		return OPTION;
	if (line.starts_with("ANSWER:"))
		return ANSWER;
	return QUESTION;
}

// Whether a line that Moodle takes for a question is more likely an answer line typed in
// another way: "Answer: B", "ANSWER：B", "答案：B".
bool likeanswer(std::string_view line)
{
	return (line.size() >= 6 && strncasecmp(line.data(), "answer", 6) == 0) ||
	       line.starts_with("答案") || textanswerline(line);
}

// Whether such a line is more likely an option with a label that Aiken does not have: a
// lowercase or full-width letter, or other punctuation ("a)", "Ａ．", "A、", "A:").
bool likeoption(std::string_view line)
{
	std::string_view rest = line;
	unsigned char c = rest.empty() ? 0 : rest[0];
	if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
		rest.remove_prefix(1);
	else if (rest.size() >= 3 && rest.starts_with("\xEF\xBC") &&
		 (unsigned char)rest[2] >= 0xA1 && (unsigned char)rest[2] <= 0xBA)
		rest.remove_prefix(3); // Ａ to Ｚ
	else
		return false;
	for (std::string_view mark : {".", ")", ":", "．", "）", "、", "："})
		if (rest.starts_with(mark))
			return true;
	return false;
}

// The question being read and what is known of it.
struct Reader {
	Reader(Diagnostics &d, const Take &take) : d(d), take(take) {}
	Diagnostics &d;
	const Take &take;
	// NONE between questions; OPEN while reading one; BROKEN after an error in it was
	// reported, so that the rest of it, up to its ANSWER line or the next question, adds none.
	enum { NONE, OPEN, BROKEN } state = NONE;
	long start = 0; // the line of the question
	std::string question;
	std::string options[4];
	long lines[4] = {}; // where each option starts
	int count = 0; // options so far; only the first four are kept

	void line(std::string_view text, long number);
	void begin(std::string_view text, long number);
	void option(std::string_view text, long number);
	void finish(std::string_view answer, long number);
};

void Reader::line(std::string_view text, long number)
{
	std::string_view t = trim(text);
	switch (kind(t)) {
	case SHORT:
		return;
	case OPTION:
		if (state == NONE) {
			d.error(number, "选项之前没有题目");
			state = BROKEN;
		} else if (state == OPEN) {
			option(t, number);
		}
		return;
	case ANSWER:
		if (state == NONE)
			d.error(number, "ANSWER行之前没有题目");
		else if (state == OPEN)
			finish(t.substr(strlen("ANSWER:")), number);
		state = NONE;
		return;
	case QUESTION:
		// A mistyped option or answer label inside a question is one error, not a
		// question of its own that would make every line after it another.
		if (state != NONE && (likeanswer(t) || likeoption(t))) {
			if (state == OPEN)
				d.error(number, "这不是Aiken的选项或答案行:选项写作“A. 文字”"
						"或“A) 文字”,答案写作“ANSWER: X”");
			state = likeanswer(t) ? NONE : BROKEN;
			return;
		}
		if (state == OPEN)
			d.error(number, "第" + std::to_string(start) +
						"行的题目还没有ANSWER行,这里又开始了新的题目");
		begin(t, number);
		return;
	}
}

void Reader::begin(std::string_view text, long number)
{
	state = OPEN;
	start = number;
	question.assign(text);
	count = 0;
}

// Moodle takes the options in their order whatever their letters; a letter out of that order
// means a missing or misplaced option, which would move the answer onto another.
void Reader::option(std::string_view text, long number)
{
	if (text[0] != 'A' + count) {
		d.error(number, std::string("这里应是选项") + (char)('A' + count) + ",却是选项" +
					text[0]);
		state = BROKEN;
		return;
	}
	if (count < 4) {
		options[count].assign(text.substr(2));
		lines[count] = number;
	}
	count++;
}

void Reader::finish(std::string_view answer, long number)
{
	answer = trim(answer);
	if (count < 2) {
		d.error(start, "题目只有" + std::to_string(count) + "个选项,至少要有两个");
		return;
	}
	if (!fouroptions(count, start, d))
		return;
	if (answer.size() != 1 || answer[0] < 'A' || answer[0] > 'D') {
		d.error(number, "ANSWER后应是A、B、C、D中的一个大写字母,这里是“" +
					std::string(answer) + "”");
		return;
	}
	takeanswered(start, answer[0], question, options, lines, d, take);
}

// Whether record r, the number-th, reads back from Aiken as it is; reports why not.
bool exportable(const Test &r, long number, Diagnostics &d)
{
	if (!exportablefields(r, number, d))
		return false;
	std::string question = plaintext(r.question);
	switch (kind(trim(question))) {
	case SHORT:
		d.error(number, "题目不到两个字节,Aiken会跳过这一行");
		return false;
	case OPTION:
		d.error(number, "题目会被读成选项行(以“X.”或“X)”开头)");
		return false;
	case ANSWER:
		d.error(number, "题目会被读成ANSWER行");
		return false;
	case QUESTION:
		break;
	}
	// A byte order mark starting the file is dropped when it is read.
	if (number == 1 && question.starts_with("\xEF\xBB\xBF")) {
		d.error(number, "题目以U+FEFF开头,在文件开头会被当作字节顺序标记去掉");
		return false;
	}
	return true;
}

} // namespace

void readaiken(Input &in, Diagnostics &d, const Take &take)
{
	Reader r(d, take);
	std::string line;
	while (in.getline(line))
		r.line(line, in.line());
	if (r.state == Reader::OPEN)
		d.error(r.start, "题目没有ANSWER行");
}

bool writeaiken(const Test records[], int count, const std::string &, std::string &out,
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
		out += plaintext(r.question);
		out += '\n';
		const char *options[] = {r.optiona, r.optionb, r.optionc, r.optiond};
		for (int j = 0; j < 4; j++) {
			out += (char)('A' + j);
			out += ". ";
			out += plaintext(options[j]);
			out += '\n';
		}
		out += "ANSWER: ";
		out += r.answer;
		out += '\n';
	}
	return ok;
}

// Texts as bank fields. The loader splits a bank at ASCII whitespace, so what separates words in
// a text is stored as U+00A0, as the question entry does; the exam shows it as a blank.
#include "question.h"

#include "../../bank/blanks.h"
#include "../../bank/encoding.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char NBSP[] = "\xC2\xA0";

bool isbreak(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether byte c, at s[i], starts a control character: C0 (but the breaks), DEL, or one of
// more bytes (bank/encoding.h). Gives its code point in *code.
bool control(std::string_view s, size_t i, long *code)
{
	unsigned char c = s[i];
	if ((*code = multibytecontrol(s.data(), s.size(), i)) >= 0)
		return true;
	*code = c;
	return (c < 0x20 && !isbreak(c)) || c == 0x7F;
}


// The bytes of the UTF-8 character that starts with byte c.
size_t characterbytes(unsigned char c)
{
	return c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
}

// Why a field as stored is too long, in the characters (字) that a teacher counts: how many it
// has, how many the exam keeps, and the characters at its end that do not fit, which are to go.
std::string toolong(std::string_view what, std::string_view stored, size_t room)
{
	size_t characters = 0, kept = 0, fits = 0;
	for (size_t i = 0; i < stored.size(); i += characterbytes(stored[i])) {
		characters++;
		if (i + characterbytes(stored[i]) <= room) {
			kept++;
			fits = i + characterbytes(stored[i]);
		}
	}
	// The start of what does not fit, quoted as the teacher typed it.
	std::string cut;
	size_t shown = 0, i = fits;
	for (; i < stored.size() && shown < 12; i += characterbytes(stored[i]), shown++)
		cut += stored.substr(i, characterbytes(stored[i])) == NBSP
			       ? std::string(" ")
			       : std::string(stored.substr(i, characterbytes(stored[i])));
	if (i < stored.size())
		cut += "…";
	return std::string(what) + "有" + std::to_string(characters) + "字(" +
	       std::to_string(stored.size()) + "字节),考试只保留" + std::to_string(room) + "字节(" +
	       std::to_string(room / 3) + "个汉字,或" + std::to_string(room) + "个字母、数字):末尾的" +
	       std::to_string(characters - kept) + "字“" + cut + "”放不下,须删减";
}

} // namespace

std::string_view trimmed(std::string_view text)
{
	return trimblanks(text);
}

// Every text of every input passes here, so bytes go straight into the field; past its room
// they are kept aside, for the message. A text refused leaves the field empty.
bool storetext(std::string_view text, char *field, int size, std::string_view what, long line,
	       Diagnostics &d)
{
	text = trimmed(text);
	size_t room = size - 1, length = 0;
	std::string past; // what does not fit, from the first byte that does not
	auto put = [&](const char *bytes, size_t n) {
		if (past.empty() && length + n <= room)
			memcpy(field + length, bytes, n);
		else
			past.append(bytes, n);
		length += n;
	};
	field[0] = '\0';
	for (size_t i = 0; i < text.size(); i++) {
		unsigned char c = text[i];
		if (c > ' ' && c != 0x7F && !multibytecontrollead(c)) {
			put(text.data() + i, 1);
			continue;
		}
		long code;
		if (control(text, i, &code)) {
			char name[16];
			snprintf(name, sizeof name, "U+%04lX", code);
			d.error(line, std::string(what) + "中有控制字符" + name);
			field[0] = '\0';
			return false;
		}
		if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
			continue; // its LF stands for the pair
		if (isbreak(c))
			put(NBSP, 2);
		else
			put(text.data() + i, 1);
	}
	if (showsnothing(text)) {
		d.error(line, std::string(what) + "为空");
		return false;
	}
	if (length > room) {
		d.error(line, toolong(what, std::string(field, length - past.size()) + past, room));
		field[0] = '\0';
		return false;
	}
	field[length] = '\0';
	return true;
}

std::string plaintext(const char *field)
{
	std::string text;
	for (const char *p = field; *p != '\0'; p++) {
		if (strncmp(p, NBSP, 2) == 0) {
			text += ' ';
			p++;
		} else {
			text += *p;
		}
	}
	return text;
}

bool keeps(const char *field, int size, std::string_view what, long number, Diagnostics &d)
{
	if (!isutf8(field, strlen(field))) {
		d.error(number, std::string(what) + "不是UTF-8文本");
		return false;
	}
	char back[QUESTIONSIZE];
	if (!storetext(plaintext(field), back, size, what, number, d))
		return false;
	// A field comes back without the blanks at its ends, as exambank fix makes it; nothing
	// else of it may change.
	if (trimblanks(field) != back) {
		d.error(number, std::string(what) + "导入时会变成“" + back + "”");
		return false;
	}
	warnblankends(field, what, number, d);
	return true;
}

long notxml(std::string_view text)
{
	// U+FFFE and U+FFFF are EF BF BE and EF BF BF in UTF-8.
	for (size_t at = text.find("\xEF\xBF"); at != std::string_view::npos;
	     at = text.find("\xEF\xBF", at + 1))
		if (at + 2 < text.size() && (unsigned char)text[at + 2] >= 0xBE)
			return (unsigned char)text[at + 2] == 0xBE ? 0xFFFE : 0xFFFF;
	return -1;
}

void warnblankends(const char *field, std::string_view what, long number, Diagnostics &d)
{
	if (trimblanks(field).size() != strlen(field))
		d.warning(number, std::string(what) + "首尾有空白:导入时会去掉");
}

const char *const OPTIONNAMES[4] = {"选项A", "选项B", "选项C", "选项D"};

bool keepsfields(const Test &r, const char *const names[4], long number, Diagnostics &d)
{
	const char *options[] = {r.optiona, r.optionb, r.optionc, r.optiond};
	bool ok = keeps(r.question, QUESTIONSIZE, "题目", number, d);
	for (int i = 0; i < 4; i++)
		ok = keeps(options[i], OPTIONSIZE, names[i], number, d) && ok;
	return ok;
}

void storequestion(Question &q, std::string_view question, const std::string (&options)[4],
		   const long (&lines)[4], const char *const (&names)[4], Diagnostics &d,
		   const Take &take)
{
	bool ok = storetext(question, q.record.question, QUESTIONSIZE, "题目", q.line, d);
	char *fields[] = {q.record.optiona, q.record.optionb, q.record.optionc, q.record.optiond};
	for (int i = 0; i < 4; i++)
		ok &= storetext(options[i], fields[i], OPTIONSIZE, names[i], lines[i], d);
	if (ok)
		take(q);
}

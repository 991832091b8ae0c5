// Texts as bank fields. The loader splits a bank at ASCII whitespace, so what separates words in
// a text is stored as U+00A0, as the question entry does; the exam shows it as a blank.
#include "exchange.h"

#include <cstdio>
#include <cstring>
#include <string>

static const char NBSP[] = "\xC2\xA0";

static bool isbreak(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The code point of the control character that starts s, or -1 when it starts none. C1
// controls (U+0080 to U+009F) are two bytes in UTF-8, C2 80 to C2 9F.
static int control(std::string_view s)
{
	unsigned char c = s[0];
	if (c < 0x20 || c == 0x7F)
		return c;
	if (c == 0xC2 && s.size() > 1 && (unsigned char)s[1] >= 0x80 && (unsigned char)s[1] <= 0x9F)
		return (unsigned char)s[1];
	return -1;
}

bool storetext(std::string_view text, char *field, int size, std::string_view what, long line,
	       Diagnostics &d)
{
	while (!text.empty() && isbreak(text.front()))
		text.remove_prefix(1);
	while (!text.empty() && isbreak(text.back()))
		text.remove_suffix(1);
	std::string stored;
	for (size_t i = 0; i < text.size(); i++) {
		if (text.substr(i, 2) == "\r\n")
			continue; // its LF stands for the pair
		if (isbreak(text[i])) {
			stored += NBSP;
			continue;
		}
		if (int c = control(text.substr(i)); c >= 0) {
			char code[16];
			snprintf(code, sizeof code, "U+%04X", c);
			d.error(line, std::string(what) + "中有控制字符" + code);
			return false;
		}
		stored += text[i];
	}
	if (stored.empty()) {
		d.error(line, std::string(what) + "为空");
		return false;
	}
	if (stored.size() > (size_t)size - 1) {
		d.error(line, std::string(what) + "长" + std::to_string(stored.size()) +
				      "字节: 考试只保留" + std::to_string(size - 1) + "字节");
		return false;
	}
	memcpy(field, stored.c_str(), stored.size() + 1);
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

#include "lines.h"

#include "encoding.h"
#include "format.h"

#include <algorithm>
#include <cstring>

bool LineReader::start()
{
	legacy = !fileutf8(file);
	if (ferror(file))
		return false;
	rewind(file);
	return !ferror(file);
}

bool LineReader::fill()
{
	pos = 0;
	end = fread(buf, 1, sizeof buf, file);
	return end > 0;
}

bool LineReader::next(BankLine &line)
{
	long blanks = 0;
	for (;;) {
		line.text.clear();
		line.length = 0;
		line.ended = false;
		bool blank = true;
		char last = 0;
		while (!line.ended && (pos < end || fill())) {
			const char *start = buf + pos;
			const char *newline = (const char *)memchr(start, '\n', end - pos);
			size_t n = (newline ? newline : buf + end) - start;
			if (line.text.size() < LINEKEEP)
				line.text.append(start, std::min(n, LINEKEEP - line.text.size()));
			for (size_t i = 0; i < n && blank; i++)
				blank = isseparator((unsigned char)start[i]);
			if (n > 0)
				last = start[n - 1];
			line.length += n;
			pos += n + (newline != nullptr);
			line.ended = newline != nullptr;
		}
		if (line.length == 0 && !line.ended) {
			trailing = blanks;
			return false; // the end, or a read that failed
		}
		number++;
		line.crlf = line.ended && last == '\r';
		crlflines += line.crlf;
		if (line.crlf) {
			line.length--;
			if (line.text.size() > line.length)
				line.text.pop_back();
		}
		if (!blank) {
			line.number = number;
			line.blanks = blanks;
			return true;
		}
		blanks++;
	}
}

int LineReader::nextrecord(BankLine &question, BankLine &options)
{
	if (!next(question))
		return 0;
	return next(options) ? 2 : 1;
}

// The code point of the UTF-8 character at s, which holds len bytes of whole characters, and
// its length in *size.
static long codepoint(const unsigned char *s, size_t len, int *size)
{
	unsigned char c = s[0];
	int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
	if ((size_t)n > len)
		n = 1;
	long point = n == 1 ? c : c & (0x7F >> n);
	for (int i = 1; i < n; i++)
		point = point << 6 | (s[i] & 0x3F);
	*size = n;
	return point;
}

static bool iscontrol(long point)
{
	return point < 0x20 || (point >= 0x7F && point < 0xA0);
}

LineField readfield(std::string_view bytes, bool gb18030)
{
	LineField field;
	size_t first = 0, last = bytes.size();
	while (first < last && isseparator((unsigned char)bytes[first]))
		first++;
	while (last > first && isseparator((unsigned char)bytes[last - 1]))
		last--;
	field.edges = first > 0 || last < bytes.size();
	std::string_view inner = bytes.substr(first, last - first);
	field.stored = inner.size();
	for (char c : inner) {
		if (c == '\0')
			field.nul = true;
		else if (field.split == 0 && isseparator((unsigned char)c))
			field.split = c;
	}
	if (gb18030) {
		field.text.resize(2 * inner.size() + 1);
		int len = fromgb18030(inner.data(), inner.size(), field.text.data(), field.text.size());
		field.decodes = len >= 0;
		if (field.decodes)
			field.text.resize(len);
		else
			field.text = inner;
	} else {
		field.text = inner;
	}
	const unsigned char *s = (const unsigned char *)field.text.data();
	size_t len = field.text.size();
	for (size_t i = 0; i < len && field.control < 0;) {
		int size;
		long point = codepoint(s + i, len - i, &size);
		if (iscontrol(point) && point != 0 && !isseparator((int)point))
			field.control = point;
		i += size;
	}
	return field;
}

void splitline(const BankLine &line, bool gb18030, std::vector<LineField> &fields)
{
	fields.clear();
	std::string_view rest = line.text;
	for (;;) {
		size_t tab = rest.find('\t');
		fields.push_back(readfield(rest.substr(0, tab), gb18030));
		if (tab == std::string_view::npos)
			break;
		rest.remove_prefix(tab + 1);
	}
}

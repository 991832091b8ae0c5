#include "lines.h"

#include "blanks.h"
#include "encoding.h"
#include "format.h"

#include <algorithm>
#include <cstring>

namespace {

// The loader's separators as a table, made from its own definition, for the scans of every
// byte of a file.
const struct Separators {
	bool is[256];
	Separators()
	{
		for (int c = 0; c < 256; c++)
			is[c] = isseparator(c);
	}
} separators;

bool separator(char c)
{
	return separators.is[(unsigned char)c];
}

} // namespace

bool LineReader::start()
{
	legacy = !fileutf8(file);
	return !ferror(file) && fseek(file, 0, SEEK_SET) == 0;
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
				blank = separator(start[i]);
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

namespace {

// Finds in text what the loader reads otherwise than it shows, or the exam should not show: a
// NUL, a separator, and the first control character that is neither (C0, DEL, or one of more
// bytes, as encoding.h has them). One pass, as it runs over every byte of a bank.
void scan(std::string_view text, LineField &field)
{
	field.nul = false;
	field.split = 0;
	field.control = -1;
	for (size_t i = 0; i < text.size(); i++) {
		unsigned char c = text[i];
		if (c > ' ' && c != 0x7F && !multibytecontrollead(c))
			continue;
		if (c == 0)
			field.nul = true;
		else if (separator(c))
			field.split = field.split ? field.split : c;
		else if (field.control >= 0)
			continue;
		else if (multibytecontrollead(c))
			field.control = multibytecontrol(text.data(), text.size(), i);
		else
			field.control = c;
	}
}

// Takes the blanks that the loader keeps off the ends of the field's text.
void trimends(LineField &field)
{
	std::string_view text = trimblanks(field.text);
	if (text.size() == field.text.size())
		return;
	field.blankends = true;
	field.text = std::string(text);
}

} // namespace

void readfield(std::string_view bytes, bool gb18030, LineField &field)
{
	size_t first = 0, last = bytes.size();
	while (first < last && separator(bytes[first]))
		first++;
	while (last > first && separator(bytes[last - 1]))
		last--;
	field.edges = first > 0 || last < bytes.size();
	std::string_view inner = bytes.substr(first, last - first);
	field.stored = inner.size();
	scan(inner, field);
	field.decodes = true;
	field.blankends = false;
	if (!gb18030) {
		field.text = inner;
		trimends(field);
		return;
	}
	// The separators and NULs are the file's bytes; the control characters, the decoded ones.
	field.text.resize(2 * inner.size() + 1);
	int len = fromgb18030(inner.data(), inner.size(), field.text.data(), field.text.size());
	field.decodes = len >= 0;
	if (!field.decodes) {
		field.text = inner;
		return;
	}
	field.text.resize(len);
	LineField decoded;
	scan(field.text, decoded);
	field.control = decoded.control;
	trimends(field);
}

void splitline(const BankLine &line, bool gb18030, std::vector<LineField> &fields)
{
	// The fields are read into those of the last line, whose texts keep their room.
	size_t count = 0;
	std::string_view rest = line.text;
	for (;;) {
		size_t tab = rest.find('\t');
		if (fields.size() == count)
			fields.emplace_back();
		readfield(rest.substr(0, tab), gb18030, fields[count++]);
		if (tab == std::string_view::npos)
			break;
		rest.remove_prefix(tab + 1);
	}
	fields.resize(count);
}

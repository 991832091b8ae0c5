// CSV as Excel and WPS read and write it: the columns 题目, 选项A to 选项D and 答案, one question
// a row, RFC 4180 quoting. libcsv does the parsing and the quoting; this file counts lines and
// turns rows into questions.
#include "formats.h"
#include "table.h"

#include <csv.h>

#include <cstdlib>
#include <span>
#include <strings.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum {
	COLUMNS = 6,
	// A field held in the parser at most: far more than any stored text, so only a runaway
	// field reaches it (a quote never closed), and memory stays bounded whatever the input.
	FIELDMAX = 64 * 1024,
	// Cells of a row kept at most, far more than any table of questions has; a cell that
	// is not empty after them is reported, empty ones (as Excel saves) are dropped.
	CELLSMAX = 256,
	CHUNK = 64 * 1024,
};

static const char *const *const columns = TableRows::COLUMNNAMES;

// A libcsv parser: strict, so that a stray quote is an error with its line; every unquoted line
// end reported, so that empty lines are counted; a quote left open at the end an error.
class Parser {
public:
	Parser() { start(); }
	~Parser() { csv_free(&p); }
	Parser(const Parser &) = delete;
	Parser &operator=(const Parser &) = delete;
	// Drops whatever the parser holds, to go on after an error.
	void restart()
	{
		csv_free(&p);
		start();
	}
	csv_parser p;

private:
	static void *bounded(void *buf, size_t size)
	{
		return size > FIELDMAX ? nullptr : realloc(buf, size);
	}
	void start()
	{
		csv_init(&p, CSV_STRICT | CSV_REPALL_NL | CSV_STRICT_FINI);
		csv_set_realloc_func(&p, bounded);
	}
};

// What the reader knows of the input: the row read so far and where it stands.
struct Reader {
	const TableRow &take;
	Diagnostics &d;
	// The cells of the row so far, the first CELLSMAX of them; those past count are the room
	// of an earlier row's, kept so that each row reuses it.
	std::vector<std::string> cells;
	size_t count = 0;
	bool beyond = false;  // a cell past those that is not blank
	long rowline = 1;     // the line where the row starts
	long next = 1;        // the line of the byte after those given to the parser
	bool cr = false;      // the last byte given was a CR, so a LF right after it ends no line
	bool skip = false;    // after an error, the rest of the line is not parsed
};

// Puts into cell the text of a CSV cell: what a formula ="TEXT" gives, or the cell itself.
static void putcell(std::string &cell, std::string_view text)
{
	if (!guardedtext(text, cell))
		cell.assign(text);
}

static void field(void *data, size_t len, void *reader)
{
	Reader &r = *(Reader *)reader;
	std::string_view text(len > 0 ? (const char *)data : "", len);
	if (r.count == r.cells.size() && r.count < CELLSMAX)
		r.cells.emplace_back();
	if (r.count < r.cells.size())
		putcell(r.cells[r.count++], text);
	else
		r.beyond = r.beyond || !trimmed(text).empty();
}

static void row(int, void *reader)
{
	Reader &r = *(Reader *)reader;
	if (r.beyond)
		r.d.error(r.rowline, "有多于" + std::to_string(CELLSMAX) + "列,应为6列");
	else
		r.take(std::span(r.cells).first(r.count), r.rowline);
	r.count = 0;
	r.beyond = false;
	r.rowline = r.next;
}

// Reports what stopped the parser on the line at, and drops the rest of the row and its line.
static void parseerror(Reader &r, Parser &parser, long at)
{
	if (csv_error(&parser.p) == CSV_EPARSE)
		r.d.error(at, "引号用错:不带引号的单元格里不能有引号,"
			      "带引号的单元格里的引号要写成两个(\"\")");
	else
		r.d.error(r.rowline, "单元格长于" + std::to_string(FIELDMAX) +
					     "字节(若是少了闭合的引号,其后各行都算进了这个单元格)");
	parser.restart();
	r.count = 0;
	r.beyond = false;
	r.skip = true;
}

// Gives the parser a piece of input that holds at most one line end, as its last byte, so that
// the line of every byte is known while the parser calls back.
static void feedline(Reader &r, Parser &parser, const char *s, size_t n)
{
	long at = r.next;
	char last = s[n - 1];
	bool lineend = last == '\n' || last == '\r';
	if (lineend && !(last == '\n' && n == 1 && r.cr))
		r.next++;
	r.cr = last == '\r';
	if (!r.skip && csv_parse(&parser.p, s, n, field, row, &r) < n)
		parseerror(r, parser, at);
	if (r.skip && lineend) {
		r.skip = false;
		r.rowline = r.next;
	}
}

static void feed(Reader &r, Parser &parser, const char *s, size_t n)
{
	size_t start = 0;
	for (size_t i = 0; i < n; i++)
		if (s[i] == '\n' || s[i] == '\r') {
			feedline(r, parser, s + start, i + 1 - start);
			start = i + 1;
		}
	if (start < n)
		feedline(r, parser, s + start, n - start);
}

} // namespace

void readcsvrows(Input &in, Diagnostics &d, const TableRow &take)
{
	Reader r{take, d, {}, 0};
	Parser parser;
	char buf[CHUNK];
	size_t n;
	while ((n = in.read(buf, sizeof buf)) > 0)
		feed(r, parser, buf, n);
	if (csv_fini(&parser.p, field, row, &r) != 0)
		d.error(r.rowline, "引号未闭合:带引号的单元格一直到文件末尾");
}

void readcsv(Input &in, Diagnostics &d, const Take &take)
{
	TableRows rows(d, take);
	readcsvrows(in, d, [&](std::span<const std::string> cells, long line) { rows.row(cells, line); });
}

bool guardedtext(std::string_view cell, std::string &text)
{
	if (cell.size() < 3 || !cell.starts_with("=\"") || !cell.ends_with('"'))
		return false;
	std::string_view inner = cell.substr(2, cell.size() - 3);
	for (size_t at = inner.find('"'); at != std::string_view::npos; at = inner.find('"', at + 2))
		if (at + 1 == inner.size() || inner[at + 1] != '"')
			return false; // a quote that ends the text before its end
	text.clear();
	for (size_t i = 0; i < inner.size(); i++) {
		text += inner[i];
		i += inner[i] == '"';
	}
	return true;
}

void putcsvfield(std::string &out, std::string_view text)
{
	if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
		out += text;
		return;
	}
	size_t at = out.size();
	size_t most = 2 * text.size() + 2;
	out.resize(at + most);
	out.resize(at + csv_write(&out[at], most, text.data(), text.size()));
}

namespace {

// The characters beside digits in what a spreadsheet reads as a number, a date, a time, a
// currency or a percentage, in either width: "0110", "1,234", "(5)", "1e5", "50%", "$5", "3-4",
// "1/2", "12:30", "Jan 1", "1月2日", "０１１０", "￥5".
bool numberlike(std::string_view s, size_t *at)
{
	size_t i = *at;
	unsigned char c = s[i];
	if (c < 0x80) {
		*at = i + 1;
		return c >= ' ' && c != 0x7F;
	}
	for (std::string_view other : {"年", "月", "日", "时", "分", "秒", "点", "上午", "下午",
				       "￥", "¥", "€", "£", "\u3000"}) {
		if (s.substr(i).starts_with(other)) {
			*at = i + other.size();
			return true;
		}
	}
	// The full-width forms of ASCII, U+FF01 to U+FF5E: EF BC 81 to EF BD 9E.
	if (s.size() >= i + 3 && c == 0xEF &&
	    (((unsigned char)s[i + 1] == 0xBC && (unsigned char)s[i + 2] >= 0x81) ||
	     ((unsigned char)s[i + 1] == 0xBD && (unsigned char)s[i + 2] <= 0x9E))) {
		*at = i + 3;
		return true;
	}
	return false;
}

bool isdigitchar(std::string_view s)
{
	// ０ to ９ are EF BC 90 to EF BC 99.
	return (s[0] >= '0' && s[0] <= '9') ||
	       (s.size() >= 3 && s.starts_with("\xEF\xBC") && (unsigned char)s[2] >= 0x90 &&
		(unsigned char)s[2] <= 0x99);
}

// Whether Excel, WPS or LibreOffice Calc would read a cell of text as anything but that text: a
// formula (it starts with = + - or @, the formula injection that OWASP describes), a text
// marked as such (it starts with an apostrophe), a boolean, or
// a number, date, time, currency or percentage (a digit with nothing but what numberlike
// allows beside it).
bool spreadsheetreads(std::string_view text)
{
	std::string_view t = trimmed(text);
	if (t.empty())
		return false;
	// Excel hides a leading apostrophe, the mark of a cell typed as text.
	if (t[0] == '=' || t[0] == '+' || t[0] == '-' || t[0] == '@' || t[0] == '\'')
		return true;
	if (strcasecmp(std::string(t).c_str(), "true") == 0 ||
	    strcasecmp(std::string(t).c_str(), "false") == 0)
		return true;
	bool digit = false;
	for (size_t i = 0; i < t.size();) {
		digit = digit || isdigitchar(t.substr(i));
		if (!numberlike(t, &i))
			return false;
	}
	return digit;
}


void putrow(std::string &out, const std::string (&fields)[COLUMNS])
{
	for (int i = 0; i < COLUMNS; i++) {
		if (i > 0)
			out += ',';
		putcsvfield(out, fields[i]);
	}
	out += "\r\n";
}

// Whether record t, the number-th, reads back from CSV as it is; reports every field that
// would not.
bool exportable(const Test &t, long number, Diagnostics &d)
{
	// The reader would take a lowercase letter for the uppercase one, and refuse the others.
	bool ok = t.answer >= 'A' && t.answer <= 'D';
	if (!ok)
		d.error(number, "答案应是A、B、C、D中的一个字母");
	return keepsfields(t, columns + 1, number, d) && ok;
}

} // namespace

std::string spreadsheettext(const std::string &text)
{
	if (!spreadsheetreads(text))
		return text;
	std::string formula = "=\"";
	for (char c : text)
		formula += c == '"' ? std::string("\"\"") : std::string(1, c);
	return formula + "\"";
}

bool writecsv(const Test records[], int count, const std::string &, std::string &out,
	      Diagnostics &d)
{
	// The BOM makes Excel on Windows read the file as UTF-8 rather than GBK.
	out += "\xEF\xBB\xBF";
	putrow(out, {columns[0], columns[1], columns[2], columns[3], columns[4], columns[5]});
	bool ok = true;
	for (int i = 0; i < count; i++) {
		const Test &t = records[i];
		if (!exportable(t, i + 1, d)) {
			ok = false;
			continue;
		}
		putrow(out, {spreadsheettext(plaintext(t.question)),
			     spreadsheettext(plaintext(t.optiona)),
			     spreadsheettext(plaintext(t.optionb)),
			     spreadsheettext(plaintext(t.optionc)),
			     spreadsheettext(plaintext(t.optiond)), std::string(1, t.answer)});
	}
	return ok;
}

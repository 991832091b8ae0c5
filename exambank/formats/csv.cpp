// CSV as Excel and WPS read and write it: the columns 题目, 选项A to 选项D and 答案, one question
// a row, RFC 4180 quoting. libcsv does the parsing and the quoting; this file counts lines and
// turns rows into questions.
#include "exchange.h"

#include <csv.h>

#include <cstdlib>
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
	TableRows rows;
	Diagnostics &d;
	std::vector<std::string> cells; // of the row so far, the first CELLSMAX of them
	bool beyond = false;  // a cell past those that is not blank
	long rowline = 1;     // the line where the row starts
	long next = 1;        // the line of the byte after those given to the parser
	bool cr = false;      // the last byte given was a CR, so a LF right after it ends no line
	bool skip = false;    // after an error, the rest of the line is not parsed
};

static void field(void *data, size_t len, void *reader)
{
	Reader &r = *(Reader *)reader;
	std::string_view text(len > 0 ? (const char *)data : "", len);
	if (r.cells.size() < CELLSMAX)
		r.cells.emplace_back(text);
	else
		r.beyond = r.beyond || !trimmed(text).empty();
}

static void row(int, void *reader)
{
	Reader &r = *(Reader *)reader;
	if (r.beyond)
		r.d.error(r.rowline, "有多于" + std::to_string(CELLSMAX) + "列, 应为6列");
	else
		r.rows.row(r.cells, r.rowline);
	r.cells.clear();
	r.beyond = false;
	r.rowline = r.next;
}

// Reports what stopped the parser on the line at, and drops the rest of the row and its line.
static void parseerror(Reader &r, Parser &parser, long at)
{
	if (csv_error(&parser.p) == CSV_EPARSE)
		r.d.error(at, "引号用错: 不带引号的字段里不能有引号, "
			      "带引号的字段里的引号要写成两个(\"\")");
	else
		r.d.error(r.rowline, "字段长于" + std::to_string(FIELDMAX) +
					     "字节(若是少了闭合的引号, 其后各行都算进了这个字段)");
	parser.restart();
	r.cells.clear();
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

void readcsv(Input &in, Diagnostics &d, const Take &take)
{
	Reader r{TableRows(d, take), d, {}};
	Parser parser;
	char buf[CHUNK];
	size_t n;
	while ((n = in.read(buf, sizeof buf)) > 0)
		feed(r, parser, buf, n);
	if (csv_fini(&parser.p, field, row, &r) != 0)
		d.error(r.rowline, "引号未闭合: 带引号的字段一直到文件末尾");
}

// Appends text as a field, quoted only when it holds a comma, a quote or a line break.
static void putfield(std::string &out, std::string_view text)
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

static void putrow(std::string &out, const std::string (&fields)[COLUMNS])
{
	for (int i = 0; i < COLUMNS; i++) {
		if (i > 0)
			out += ',';
		putfield(out, fields[i]);
	}
	out += "\r\n";
}

// Whether record t, the number-th, reads back from CSV as it is; reports every field that
// would not.
static bool exportable(const Test &t, long number, Diagnostics &d)
{
	// The reader would take a lowercase letter for the uppercase one, and refuse the others.
	bool ok = t.answer >= 'A' && t.answer <= 'D';
	if (!ok)
		d.error(number, "答案应是A、B、C、D中的一个字母");
	return keepsfields(t, columns + 1, number, d) && ok;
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
		// Written as they are, even a field that starts with = + - or @ and that a
		// spreadsheet takes for a formula: a prefix against that would come back on import.
		putrow(out, {plaintext(t.question), plaintext(t.optiona), plaintext(t.optionb),
			     plaintext(t.optionc), plaintext(t.optiond), std::string(1, t.answer)});
	}
	return ok;
}

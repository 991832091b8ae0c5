// CSV as Excel and WPS read and write it: the columns 题目, 选项A to 选项D and 答案, one question
// a row, RFC 4180 quoting. libcsv does the parsing and the quoting; this file counts lines and
// turns rows into questions.
#include "exchange.h"

#include <csv.h>

#include <cstdlib>
#include <string>
#include <string_view>

const char *const CSVHEADER[6] = {"题目", "选项A", "选项B", "选项C", "选项D", "答案"};

namespace {

enum {
	COLUMNS = 6,
	// A field held in the parser at most: far more than any stored text, so only a runaway
	// field reaches it (a quote never closed), and memory stays bounded whatever the input.
	FIELDMAX = 64 * 1024,
	CHUNK = 64 * 1024,
};

const char *const *const columns = CSVHEADER;

// The answer a field names, 'A' to 'D', in either case, half- or full-width; 0 for any other.
static char answerletter(std::string_view s)
{
	s = trimmed(s);
	if (s.size() == 1 && s[0] >= 'A' && s[0] <= 'D')
		return s[0];
	if (s.size() == 1 && s[0] >= 'a' && s[0] <= 'd')
		return (char)(s[0] - 'a' + 'A');
	// U+FF21 to U+FF24 and U+FF41 to U+FF44 in UTF-8.
	if (s.size() == 3 && s[0] == '\xEF' && s[1] == '\xBC' && s[2] >= '\xA1' && s[2] <= '\xA4')
		return (char)(s[2] - '\xA1' + 'A');
	if (s.size() == 3 && s[0] == '\xEF' && s[1] == '\xBD' && s[2] >= '\x81' && s[2] <= '\x84')
		return (char)(s[2] - '\x81' + 'A');
	return 0;
}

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
	CsvRows rows;
	std::string fields[COLUMNS] = {};
	int count = 0;        // fields of the row so far, those past COLUMNS only counted
	bool filled = false;  // some field of the row holds more than blanks
	long rowline = 1;     // the line where the row starts
	long next = 1;        // the line of the byte after those given to the parser
	bool cr = false;      // the last byte given was a CR, so a LF right after it ends no line
	bool skip = false;    // after an error, the rest of the line is not parsed
};

static void field(void *data, size_t len, void *reader)
{
	Reader &r = *(Reader *)reader;
	std::string_view text(len > 0 ? (const char *)data : "", len);
	if (r.count < COLUMNS)
		r.fields[r.count] = text;
	r.filled = r.filled || !trimmed(text).empty();
	r.count++;
}

// A row's count fields, of which the first COLUMNS at most are given, and its line.
struct Row {
	const std::string *fields;
	int count;
	long line;
};

static bool isheader(const Row &r)
{
	if (r.count != COLUMNS)
		return false;
	for (int i = 0; i < COLUMNS; i++)
		if (trimmed(r.fields[i]) != columns[i])
			return false;
	return true;
}

// Stores the option that the answer names, which must not be empty.
static bool storeanswered(const Row &r, int i, char *field, Diagnostics &d)
{
	if (!trimmed(r.fields[i]).empty())
		return storetext(r.fields[i], field, OPTIONSIZE, columns[i], r.line, d);
	d.error(r.line, std::string("答案") + (char)('A' + i - 1) + "所指的" + columns[i] + "为空");
	return false;
}

// Turns a complete row of six fields into a question, reporting each field in error.
static void question(const Row &r, Diagnostics &d, const Take &take)
{
	Question q;
	q.line = r.line;
	char answer = answerletter(r.fields[5]);
	if (trimmed(r.fields[5]).empty())
		d.error(r.line, "答案为空");
	else if (answer == 0)
		d.error(r.line, "答案应是A、B、C、D中的一个字母, 这里是“" +
					std::string(trimmed(r.fields[5])) + "”");
	bool ok = storetext(r.fields[0], q.record.question, QUESTIONSIZE, columns[0], r.line, d);
	char *options[] = {q.record.optiona, q.record.optionb, q.record.optionc,
			   q.record.optiond};
	for (int i = 1; i <= 4; i++) {
		if (answer == 'A' + i - 1)
			ok &= storeanswered(r, i, options[i - 1], d);
		else
			ok &= storetext(r.fields[i], options[i - 1], OPTIONSIZE, columns[i],
					r.line, d);
	}
	q.record.answer = answer;
	if (ok && answer != 0)
		take(q);
}

// Reads a row: the header, a question, or nothing when it is empty (filled false).
static void takerow(CsvRows &rows, const Row &r, bool filled)
{
	if (filled && !(rows.first && isheader(r))) {
		if (r.count == COLUMNS)
			question(r, rows.d, rows.take);
		else
			rows.d.error(r.line, "有" + std::to_string(r.count) +
						     "列, 应为6列: 题目、选项A、选项B、选项C、选项D、答案");
	}
	if (filled)
		rows.first = false;
}

static void row(int, void *reader)
{
	Reader &r = *(Reader *)reader;
	takerow(r.rows, {r.fields, r.count, r.rowline}, r.filled);
	r.count = 0;
	r.filled = false;
	r.rowline = r.next;
}

// Reports what stopped the parser on the line at, and drops the rest of the row and its line.
static void parseerror(Reader &r, Parser &parser, long at)
{
	if (csv_error(&parser.p) == CSV_EPARSE)
		r.rows.d.error(at, "引号用错: 不带引号的字段里不能有引号, "
			      "带引号的字段里的引号要写成两个(\"\")");
	else
		r.rows.d.error(r.rowline, "字段长于" + std::to_string(FIELDMAX) +
					     "字节(若是少了闭合的引号, 其后各行都算进了这个字段)");
	parser.restart();
	r.count = 0;
	r.filled = false;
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

void csvrow(CsvRows &rows, const std::vector<std::string> &fields, long line)
{
	bool filled = false;
	for (const std::string &f : fields)
		filled = filled || !trimmed(f).empty();
	takerow(rows, {fields.data(), (int)fields.size(), line}, filled);
}

bool csvheader(const std::vector<std::string> &fields)
{
	return isheader({fields.data(), (int)fields.size(), 0});
}

void readcsv(Input &in, Diagnostics &d, const Take &take)
{
	Reader r{{d, take}};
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

// What the readers and writers of the exchange formats share: the input they read, the
// question they give, and how a text becomes a field that the exam shows as it was written.
#pragma once

#include "../../bank/record.h"
#include "../diagnostics.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct InputScan;

// An input file or standard input, decoded to UTF-8. It is UTF-8 when the whole of it is (a
// BOM at its start is dropped), GB18030 when it is not UTF-8 in as many places as it is;
// standard input that cannot be read twice is spooled to a temporary file (in TMPDIR) first.
// Memory does not grow with it.
class Input {
public:
	// Far beyond any question with its markup: what keeps a line, and so memory, bounded.
	static constexpr size_t LONGESTLINE = 1 << 20;
	// Far beyond any question file: an endless input (yes | ..., a device) is refused here.
	static constexpr size_t LONGESTINPUT = (size_t)1 << 30;
	Input() = default;
	Input(const Input &) = delete;
	Input &operator=(const Input &) = delete;
	~Input();
	// Opens path, "-" for standard input. Reports to d and returns false when it cannot be
	// read, is not a regular file (standard input may be any), is longer than LONGESTINPUT,
	// or is in neither encoding, or is UTF-8 but in a few places (named by their first line).
	bool open(const std::string &path, Diagnostics &d);
	// The next line, without its end (LF, CR LF or a lone CR). Returns false at the end. A
	// line longer than LONGESTLINE bytes is an error at its line; the rest of it is dropped.
	bool getline(std::string &line);
	// The number of the line that getline gave last, from 1.
	long line() const { return number; }
	// The next size bytes at most of the decoded text, line ends as they are; 0 at the end.
	// For readers that parse a byte stream (CSV, XML). Not mixed with getline.
	size_t read(char *buf, size_t size);
	// Whether open failed as the input is in neither encoding (an error in it, at its line)
	// rather than as it cannot be read.
	bool badencoding() const { return encoding; }
	// Whether a read failed after open, so that what was read is not the whole input.
	bool readfailed() const { return unread; }
	// Whether the input was GB18030.
	bool gb18030() const { return legacy; }
	// Goes back to the start of the input, so that it is read again from its first line.
	// Reports to d and returns false when it cannot.
	bool restart();

private:
	bool fill();
	FILE *spool(FILE *in);
	bool scan(InputScan &s);
	bool decodes();
	void fail(std::string_view text, long line = 0);
	void misencoded(std::string_view text, long line);
	FILE *file = nullptr;
	bool owned = false;
	bool legacy = false;
	bool failed = false;      // a read or decoding failed, and was reported
	bool unread = false;      // a read after open failed
	bool encoding = false;    // open found the input in neither encoding
	bool begun = false;       // the first text was decoded, so a BOM is behind
	Diagnostics *diag = nullptr;
	char carry[4];            // the start of a GB18030 character that the next read completes
	size_t carried = 0;
	bool cr = false; // the last byte given was a CR, so a LF right after it ends no line
	std::string pending; // decoded text not yet given
	size_t pos = 0;
	long number = 0;
};

// One question read from an input, ready for the bank.
struct Question {
	Test record;          // its fields as the bank stores them, the answer 'A' to 'D'
	long line = 0;        // the line where it starts
	std::string name;     // its name or title in the input, when it has one
	std::string category; // its category in the input; empty where the format has none
};

// Handed each question, in input order, that a reader could import.
using Take = std::function<void(const Question &)>;

// Stores text as a field of size bytes (QUESTIONSIZE or OPTIONSIZE) so that the exam shows it
// as it was written: blanks and line breaks at either end go (U+00A0 and U+3000 too, as
// bank/blanks.h has it), each blank, tab or line break
// inside becomes one U+00A0 (a CR LF is one line break), every other character stays. Reports
// an error at line, naming the field by what, and returns false, the field left empty, when
// the text is then empty, holds another control character, or is longer than size - 1 bytes
// as stored.
bool storetext(std::string_view text, char *field, int size, std::string_view what, long line,
	       Diagnostics &d);

// text without the blanks and line breaks at its ends, which storetext drops.
std::string_view trimmed(std::string_view text);

// A field as text for another format: each U+00A0 becomes a plain blank.
std::string plaintext(const char *field);

// Whether a field comes back from the text that a writer gives for it, as storetext makes a
// field of that text on import: UTF-8, nothing that storetext refuses. Reports why not at
// number, naming the field by what. Blanks at its ends, which come back dropped, are a warning.
bool keeps(const char *field, int size, std::string_view what, long number, Diagnostics &d);

// Warns at number of the blanks at the ends of a field (bank/blanks.h), which an import drops.
void warnblankends(const char *field, std::string_view what, long number, Diagnostics &d);

// The options' names in messages: "选项A" to "选项D".
extern const char *const OPTIONNAMES[4];

// Whether the question and the four options of r each keep, the options named by names;
// reports every one that does not.
bool keepsfields(const Test &r, const char *const names[4], long number, Diagnostics &d);

// Stores question and the four options as the fields of q.record, the question reported at
// q.line and each option at its own line under its name, and hands q to take when all five
// are stored.
void storequestion(Question &q, std::string_view question, const std::string (&options)[4],
		   const long (&lines)[4], const char *const (&names)[4], Diagnostics &d,
		   const Take &take);

// The rows of a table read as questions, whatever holds the table: a CSV file, a worksheet, a
// table of a document. The first row that is not empty is the header when it names each of the
// six columns once, in any order, in the words teachers use: 题目, 题干 or 试题; 选项A or A (a
// letter of either width and case); 答案, 正确答案, 标准答案 or 参考答案. Its other columns (解析,
// 难度...) are not read, which a note says. Without a header the columns are 题目, 选项A to 选项D
// and 答案. A row of blank cells is skipped; blank cells right of the table's width are
// dropped. Each question goes to take, each error of a row to d at the row's line.
class TableRows {
public:
	TableRows(Diagnostics &d, const Take &take);
	// Reads the cells of one row (a vector of them, or a part of one), which starts at line.
	void row(std::span<const std::string> cells, long line);
	// Whether cells, as the first row of a table, are its header.
	static bool heads(std::span<const std::string> cells);
	// The names of the six columns in messages, and in the header that the writers give.
	static const char *const COLUMNNAMES[6];

private:
	bool header(std::span<const std::string> cells, long line);
	void question(const std::string_view (&cells)[6], long line);
	bool answered(std::string_view cell, int option, char *field, long line);
	Diagnostics &d;
	const Take &take;
	int columns[6];          // the cell that holds each column
	bool begun = false;      // a row that is not empty was read
	bool headed = false;     // that row was the header
	size_t headerwidth = 6;  // its cells up to the last one that is not blank
};

// A category path as the questions after it carry it: without the context that starts it
// ($course$/ and the like), with a slash that Moodle doubles inside a name as one slash.
std::string categoryname(std::string_view path);

// A category name as a path that categoryname gives back: each slash in it doubled.
std::string categorypath(std::string_view name);

// The readers. Each reads the whole input, reports every error, warning and note to d with
// its line, and hands each question that it can import to take.
void readaiken(Input &in, Diagnostics &d, const Take &take);
void readgift(Input &in, Diagnostics &d, const Take &take);
void readmoodlexml(Input &in, Diagnostics &d, const Take &take);
void readtext(Input &in, Diagnostics &d, const Take &take);
void readcsv(Input &in, Diagnostics &d, const Take &take);

// Gives the next line of a numbered text and its number; returns false after the last.
using NextLine = std::function<bool(std::string &line, long &number)>;

// The numbered text reader, for readers of files that hold such lines in another form (the
// paragraphs of a Word document): reads the lines that next gives as readtext reads a file's.
void readtextlines(const NextLine &next, Diagnostics &d, const Take &take);

// Whether a line is the answer line of the text format, whatever answer it gives: "答案：",
// "正确答案:", "参考答案", "标准答案" or "【答案】" and the like at its start. Import tells the text
// format by it; the Aiken reader tells a mistyped answer line by it.
bool textanswerline(std::string_view line);

// The writers. Each writes the count records of a bank to out; category is the bank's type
// name. A record that the format cannot hold faithfully is an error naming it (its number,
// from 1, as the line); the writer then returns false and out is not to be used.
bool writeaiken(const Test records[], int count, const std::string &category, std::string &out,
		Diagnostics &d);
bool writegift(const Test records[], int count, const std::string &category, std::string &out,
	       Diagnostics &d);
bool writemoodlexml(const Test records[], int count, const std::string &category,
		    std::string &out, Diagnostics &d);
bool writetext(const Test records[], int count, const std::string &category, std::string &out,
	       Diagnostics &d);
bool writecsv(const Test records[], int count, const std::string &category, std::string &out,
	      Diagnostics &d);
// Appends text as a CSV field, quoted as RFC 4180 has it only when it holds a comma, a quote or
// a line break.
void putcsvfield(std::string &out, std::string_view text);

bool writexlsx(const Test records[], int count, const std::string &category, std::string &out,
	       Diagnostics &d);

// The readers of the formats whose files are zip packages of XML parts (Word's .docx, Excel's
// .xlsx). Each reads the package at path ("-" for standard input, which must then be a file
// rather than a pipe); part names the worksheet of a workbook, empty for the first. Returns
// false, after reporting why, when the package cannot be read: not a zip file, broken,
// encrypted, an old binary .doc or .xls, a part too large or a zip bomb, a path outside it.
bool readdocx(const std::string &path, const std::string &part, Diagnostics &d,
	      const Take &take);
bool readxlsx(const std::string &path, const std::string &part, Diagnostics &d,
	      const Take &take);

// For a file whose name ends in .doc, .xls or another of the old binary Office formats: the
// advice to save it as .docx or .xlsx; else empty.
std::string oldofficeadvice(std::string_view path);

// HTML as plain text: tags dropped, entities decoded, <br> and paragraph breaks as blanks.
// Sets *media when it holds an image or other media (<img>, <audio>, <video>, <object>,
// <embed>, or a @@PLUGINFILE@@ reference). Uses libxml2's HTML parser.
std::string htmltotext(std::string_view html, bool *media);

// A format as the commands name and find it.
struct ExchangeFormat {
	const char *name;      // as -f names it
	const char *extension; // the end of a file name that tells it, or nullptr
	bool categories;       // whether its questions have categories, for -c
	void (*read)(Input &in, Diagnostics &d, const Take &take);
	// nullptr for a format that is only imported.
	bool (*write)(const Test records[], int count, const std::string &category,
		      std::string &out, Diagnostics &d);
	// For a zip package, the reader, read being nullptr.
	bool (*readpackage)(const std::string &path, const std::string &part, Diagnostics &d,
			    const Take &take) = nullptr;
};

inline constexpr ExchangeFormat EXCHANGEFORMATS[] = {
	{"aiken", nullptr, false, readaiken, writeaiken},
	{"gift", ".gift", true, readgift, writegift},
	{"xml", ".xml", true, readmoodlexml, writemoodlexml},
	{"text", nullptr, false, readtext, writetext},
	{"csv", ".csv", false, readcsv, writecsv},
	{"docx", ".docx", false, nullptr, nullptr, readdocx},
	{"xlsx", ".xlsx", false, nullptr, writexlsx, readxlsx},
};

// The format that -f names, or nullptr.
inline const ExchangeFormat *exchangeformat(std::string_view name)
{
	for (const ExchangeFormat &f : EXCHANGEFORMATS)
		if (name == f.name)
			return &f;
	return nullptr;
}

// The format that the end of a file name tells (in either case), or nullptr.
inline const ExchangeFormat *exchangeformatof(std::string_view path)
{
	for (const ExchangeFormat &f : EXCHANGEFORMATS) {
		size_t n = f.extension ? strlen(f.extension) : 0;
		if (n > 0 && path.size() > n &&
		    strncasecmp(path.data() + path.size() - n, f.extension, n) == 0)
			return &f;
	}
	return nullptr;
}

// The exchange formats: each one's reader and writer, and the table by which the commands name
// and find them.
#pragma once

#include "../../bank/record.h"
#include "../diagnostics.h"
#include "input.h"
#include "question.h"

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <strings.h>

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
// With named, each message about a question names it by its number and first words, as a
// teacher finds it where line numbers are not seen.
void readtextlines(const NextLine &next, Diagnostics &d, const Take &take, bool named);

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
// A text as a CSV cell that a spreadsheet shows as the text itself: one that Excel, WPS or
// LibreOffice Calc would read otherwise (a formula, a number, a date, a boolean) as a formula
// whose value is the text, ="TEXT", which import reads back as TEXT.
std::string spreadsheettext(const std::string &text);
// Whether cell is such a formula, ="TEXT" with each quote in TEXT doubled; puts TEXT into text.
// No other formula is reckoned.
bool guardedtext(std::string_view cell, std::string &text);

bool writexlsx(const Test records[], int count, const std::string &category, std::string &out,
	       Diagnostics &d);
// What the workbook that make writes with libxlsxwriter to the file path holds, put into out
// through a temporary file (in TMPDIR) that is then removed; make returns false when it fails.
// Reports to d and returns false when the workbook cannot be made.
bool workbookbytes(const std::function<bool(const char *path)> &make, std::string &out,
		   Diagnostics &d);
// A text as a workbook's cell holds it: a "_xHHHH_" in it, which Excel would take for an
// escape, with its "_" escaped as "_x005F_".
std::string workbooktext(const std::string &s);
// The width of text in a column, as Excel counts it: two for a wide character, CJK and the
// like, one for others.
double textwidth(const std::string &text);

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

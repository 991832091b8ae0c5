// A bank file read by its lines, as a person sees it in an editor. The loader (format.h) reads
// the same bytes as a run of fields split at whitespace; here each record is a question line,
// "question<TAB>answer", and an options line of four options separated by tabs, and each field
// between tabs tells where the loader would read it otherwise than it shows. Both readings
// share the loader's separators and widths. Memory does not grow with the file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

enum { LINEKEEP = 65536 }; // bytes of a line that are kept; no line of a usable bank comes near

// One line that is not blank, its line end taken off.
struct BankLine {
	long number = 0;    // from 1
	std::string text;   // its bytes, the first LINEKEEP of them
	size_t length = 0;  // all of its bytes
	bool crlf = false;  // it ended in CR LF
	bool ended = false; // it ended in a newline (the last line of a file may not)
	long blanks = 0;    // the blank lines right before it, which the reader skipped
};

// A field of a line, between two tabs or a tab and an end of the line, as the loader reads it.
struct LineField {
	std::string text;   // its characters in UTF-8, blanks (blanks.h) at either end taken off
	size_t stored = 0;  // its bytes in the file, separators at either end taken off
	bool decodes = true; // false when the file is GB18030 and the field is not
	bool edges = false; // separators at its start or end, which the loader drops
	bool blankends = false; // U+00A0 or U+3000 at its start or end, which the loader keeps
	char split = 0;     // the first separator inside it, where the loader ends the field
	bool nul = false;   // it holds a NUL byte, which the loader drops
	long control = -1;  // the first other control character in it (encoding.h), or -1

	// The bytes of it that a field must have room for: the loader keeps both the file's
	// bytes and, for GB18030, the decoded ones in the record's width.
	size_t length() const { return stored > text.size() ? stored : text.size(); }
};

// Reads a bank file by its lines, skipping blank lines (nothing but separators) and counting
// them. The encoding is the loader's: UTF-8 when the whole file is, otherwise GB18030.
class LineReader {
public:
	explicit LineReader(FILE *file) : file(file) {}
	LineReader(const LineReader &) = delete;
	LineReader &operator=(const LineReader &) = delete;
	// Reads the whole file once to judge its encoding and goes back to its start. Returns
	// false when it cannot be read or rewound.
	bool start();
	bool gb18030() const { return legacy; }
	// The next line that is not blank. Returns false at the end or when a read failed.
	bool next(BankLine &line);
	// Reads the next record's question line and options line. Returns how many of the two it
	// found: 0 at the end, 1 for a record left incomplete.
	int nextrecord(BankLine &question, BankLine &options);
	bool failed() const { return ferror(file); }
	long lines() const { return number; }          // lines read so far, blank ones too
	long blanksatend() const { return trailing; } // blank lines after the last line
	long crlfs() const { return crlflines; }      // lines that ended in CR LF, blank ones too

private:
	bool fill();
	FILE *file;
	bool legacy = false;
	char buf[65536];
	size_t pos = 0, end = 0;
	long number = 0;
	long trailing = 0;
	long crlflines = 0;
};

// The UTF-8 byte order mark that some editors put at the start of a file. The loader keeps it
// as the start of the first question, where no one sees it.
constexpr std::string_view BOM = "\xEF\xBB\xBF";
// Whether line is the first of a file that starts with the byte order mark.
inline bool startsbom(const BankLine &line)
{
	return line.number == 1 && line.blanks == 0 && line.text.starts_with(BOM);
}

// Reads one field of a line from its bytes into field; decodes them when the file is GB18030.
void readfield(std::string_view bytes, bool gb18030, LineField &field);
// Splits a line at its tabs into its fields.
void splitline(const BankLine &line, bool gb18030, std::vector<LineField> &fields);

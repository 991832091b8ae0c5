// The input that the readers of the exchange formats read: a file or standard input, decoded.
#pragma once

#include "../diagnostics.h"

#include <cstdio>
#include <string>
#include <string_view>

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

// Diagnostics for people, in the form compilers use so that editors can jump to them:
// "FILE:LINE: 错误: TEXT", "FILE:LINE: 警告: TEXT" and "FILE:LINE: 注意: TEXT" on standard error.
// A line of 0 leaves the line out: "FILE: 错误: TEXT". Tests may send them to a stream of their own.
#pragma once

#include "../bank/errortext.h"

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Of each kind of diagnostic of a file the first MOSTOFAKIND are shown; the rest are counted,
// and told in one line when the file's diagnostics end, so that a million bad lines do not
// bury the first ones. A kind is the text itself unless the caller names one, as it does for
// texts that name what they are about.
class Diagnostics {
public:
	enum { MOSTOFAKIND = 100 };
	explicit Diagnostics(std::string file, FILE *out = stderr);
	Diagnostics(const Diagnostics &) = delete;
	Diagnostics &operator=(const Diagnostics &) = delete;
	// Tells how many of each kind were not shown.
	~Diagnostics();
	void error(long line, std::string_view text, std::string_view kind = {});
	void warning(long line, std::string_view text, std::string_view kind = {});
	void note(long line, std::string_view text, std::string_view kind = {});
	// From now on a line given is the number of a record of the bank, from 1, and is
	// reported as the line where that record starts, lines[number - 1]: the writers name the
	// records that they cannot write, and an editor is to jump to them.
	void recordlines(std::vector<long> lines) { records = std::move(lines); }
	// From now on each message starts with context ("第9题“下列排序算法中…”:"), empty for
	// none: a reader names the question that its messages are about where a line number
	// alone does not find it, as in a Word document.
	void within(std::string context) { prefix = std::move(context); }
	int errors() const { return errorcount; }
	int warnings() const { return warningcount; }
	const std::string &file() const { return name; }

private:
	void report(long line, const char *severity, std::string_view text, std::string_view kind);
	void put(long line, const char *severity, std::string_view text);
	std::string name;
	// Of each severity and kind, how many were reported and the kind's text.
	std::map<std::pair<std::string, std::string>, long> told;
	std::vector<std::pair<std::string, std::string>> untold; // the kinds past the most, in order
	std::vector<long> records;
	std::string prefix;
	int errorcount = 0;
	int warningcount = 0;
	FILE *out;
};

// Warns, once, that the folder's attempt log (examresults.txt) could not be written, and why,
// when a change was to be recorded in it and that failed.
void warnunrecorded();

// Diagnostics for people, in the form compilers use so that editors can jump to them:
// "FILE:LINE: 错误: TEXT", "FILE:LINE: 警告: TEXT" and "FILE:LINE: 注意: TEXT" on standard error.
// A line of 0 leaves the line out: "FILE: 错误: TEXT". Tests may send them to a stream of their own.
#pragma once

#include "../bank/errortext.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class Diagnostics {
public:
	explicit Diagnostics(std::string file, FILE *out = stderr);
	void error(long line, std::string_view text);
	void warning(long line, std::string_view text);
	void note(long line, std::string_view text);
	// From now on a line given is the number of a record of the bank, from 1, and is
	// reported as the line where that record starts, lines[number - 1]: the writers name the
	// records that they cannot write, and an editor is to jump to them.
	void recordlines(std::vector<long> lines) { records = std::move(lines); }
	int errors() const { return errorcount; }
	int warnings() const { return warningcount; }
	const std::string &file() const { return name; }

private:
	void report(long line, const char *kind, std::string_view text);
	std::string name;
	std::vector<long> records;
	int errorcount = 0;
	int warningcount = 0;
	FILE *out;
};

// Where a command's made text goes: standard output, or a file replaced whole.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Writes text to standard output when output is nullptr or "-", else replaces the file output
// through replacefile: a temporary file beside it, synced and renamed over it, so that it is
// never left half written (a link stays a link, the mode is kept). Reports a failure on
// standard error, naming the file by what, what it is to the user ("输出文件", "报告"), and
// returns the exit status: 0, or USAGE.
int writeoutput(const char *output, const std::string &text, const char *what);
// The same, with what write puts to the file as it makes it; write returns false when a write
// failed.
int writeoutput(const char *output, const std::function<bool(FILE *)> &write, const char *what);

// A file that a command reads, and what it is to the user: "这个题库", "这个答题记录".
struct ReadFile {
	std::string path;
	std::string what;
};

// Whether output is, through any name or link, one of the files read or a file that the folder
// holding it keeps: either bank file or the log. Reports which, saying that it cannot be
// replaced by what the command makes (made, "导出的内容"), and returns true; an output that
// does not exist yet is none of them.
bool replacesinput(const char *output, const std::vector<ReadFile> &read, const char *made);

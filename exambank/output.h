// Where a command's made text goes: standard output, or a file replaced whole.
#pragma once

#include <string>
#include <vector>

// Writes text to standard output when output is nullptr or "-", else replaces the file output
// the way a bank is replaced: a file of its own beside it, synced and renamed over it, so that
// it is never left half written (a link stays a link, the mode is kept). Reports a failure on
// standard error and returns the exit status: 0, or USAGE.
int writeoutput(const char *output, const std::string &text);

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

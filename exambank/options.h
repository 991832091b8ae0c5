// What the commands of exambank share on their command lines: the bank that -b N names, usage
// errors, and getopt_long over a command's own arguments.
#pragma once

#include <getopt.h>
#include <string>
#include <string_view>
#include <vector>

enum { USAGE = 2 }; // the exit status of a usage error, and of a file that cannot be used

// Prints "exambank: TEXT" and a line that points to the usage on standard error, and returns
// USAGE. With a command, the hint names "exambank COMMAND --help".
int usageerror(std::string_view text, std::string_view command = {});
// The file that -b N names: "questionbank1.txt" or "questionbank2.txt" of the current folder.
// Returns nullptr when N is not 1 or 2.
const char *bankoption(const char *n);

// Flushes standard output. When that fails, says so on standard error and returns USAGE; but 0
// when changed, as a bank was changed all the same and the status must say so.
int flushstdout(bool changed);

struct ExchangeFormat;
// The format that the argument of -f names. When it names none, reports a usage error of
// command and gives nullptr; the command then ends with USAGE.
const ExchangeFormat *formatoption(const char *name, const char *command);

// The folder that holds exambank's own binary, or "" when it cannot be told.
std::string programfolder();

// The first of argv[from] to argv[argc - 1] that looks like an option ("-x", not "-" alone),
// or nullptr. The commands read their options before the files, and an option after them
// would be taken for a file.
const char *lateoption(int argc, char *argv[], int from);

// Reads the arguments of a command that takes bank files, argv[0] being its name: -b N (more
// than once too), -h and the FILE operands, into files in their order. Returns -1 to go on,
// or the status to end with: 0 after printing usage on --help, USAGE after a usage error.
int bankarguments(int argc, char *argv[], const char *usage, std::vector<std::string> &files);

// The options of one command, argv[0] being the command's name, read with getopt_long from
// the start. Options stop at the first operand; the operands are then argv[index()] onwards.
class Options {
public:
	Options(int argc, char *argv[], const char *shortopts, const option *longopts);
	// The next option, with arg() its argument; -1 when there are no more; '?' for an unknown
	// option or a missing argument, which it has then reported as a usage error.
	int next();
	const char *arg() const { return optarg; }
	int index() const { return optind; }

private:
	int argc;
	char **argv;
	const char *shortopts;
	const option *longopts;
};

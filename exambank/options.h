// What the commands of exambank share on their command lines: the bank that -b N names, usage
// errors, and getopt_long over a command's own arguments.
#pragma once

#include <getopt.h>
#include <cstdio>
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
// The format that the argument of -f names, in any case. When it names none, reports a usage
// error of command that lists the formats and gives nullptr; the command then ends with USAGE.
const ExchangeFormat *formatoption(const char *name, const char *command);

// Sets *slot to value for the option named by what ("-b或-o", say) when no earlier option set
// it; otherwise reports the option given twice as a usage error of command and returns false.
bool setonce(const char **slot, const char *value, std::string_view what, const char *command);

// Reads the arguments of a command that takes none but -h, argv[0] being its name. Returns -1
// to go on, or the status to end with: 0 after printing usage on --help, USAGE after a usage
// error.
int noarguments(int argc, char *argv[], const char *usage);

// Reads the arguments of a command that takes bank files, argv[0] being its name: -b N (more
// than once too), -h and the FILE operands, into files in their order. Returns -1 to go on,
// or the status to end with: 0 after printing usage on --help, USAGE after a usage error.
int bankarguments(int argc, char *argv[], const char *usage, std::vector<std::string> &files);

// The options of one command, argv[0] being the command's name, read with getopt_long from
// the start. As in GNU tools, options may stand before, between or after the operands, and
// "--" ends them; once next() gave -1, argv is ordered options first, and the operands are
// argv[index()] onwards.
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

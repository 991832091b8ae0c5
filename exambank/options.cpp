#include "options.h"

#include "../bank/errortext.h"
#include "../bank/record.h"
#include "formats/formats.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <stdio_ext.h>
#include <string>

int usageerror(std::string_view text, std::string_view command)
{
	std::string hint = "exambank ";
	if (!command.empty())
		hint.append(command).append(" ");
	hint += "--help";
	fprintf(stderr, "exambank: %.*s\n用“%s”查看用法。\n", (int)text.size(), text.data(),
		hint.c_str());
	return USAGE;
}

int flushstdout(bool changed)
{
	if (fflush(stdout) == 0 && !ferror(stdout))
		return 0;
	fprintf(stderr, "exambank: 写标准输出失败:%s%s\n", errortext(errno),
		changed ? ",但题库已改动" : "");
	// Reported once: what could not be written is dropped, so that main's flush succeeds.
	__fpurge(stdout);
	clearerr(stdout);
	return changed ? 0 : USAGE;
}

const char *bankoption(const char *n)
{
	std::string_view number(n);
	if (number == "1")
		return bankfile(1);
	if (number == "2")
		return bankfile(2);
	return nullptr;
}

bool setonce(const char **slot, const char *value, std::string_view what, const char *command)
{
	if (*slot != nullptr) {
		usageerror("只能给一个" + std::string(what), command);
		return false;
	}
	*slot = value;
	return true;
}

// getopt keeps its place in globals: an optind of 0 makes it start over on these arguments.
// Its own messages are English, so it stays silent and errors are reported in the tool's
// language; ":" tells a missing argument from an unknown option. Without a "+" it takes options
// among the operands, moving them to the front of argv.
Options::Options(int argc, char *argv[], const char *shortopts, const option *longopts)
	: argc(argc), argv(argv), shortopts(shortopts), longopts(longopts)
{
	optind = 0;
	opterr = 0;
}

int Options::next()
{
	std::string optstring = std::string(":") + shortopts;
	int c = getopt_long(argc, argv, optstring.c_str(), longopts, nullptr);
	if (c != '?' && c != ':')
		return c;
	// A long option is named as it was given, up to its "="; a short one by its letter. An
	// unknown long option leaves optopt 0; a missing argument can only be the last one's.
	std::string_view last = argv[optind - 1];
	bool islong = c == '?' ? optopt == 0 : last.starts_with("--");
	std::string given = islong ? std::string(last.substr(0, last.find('=')))
				   : std::string("-") + (char)optopt;
	usageerror(c == ':' ? "选项" + given + "需要一个参数" : "不认识的选项" + given, argv[0]);
	return '?';
}

int noarguments(int argc, char *argv[], const char *usage)
{
	static const option longopts[] = {
		{"help", no_argument, nullptr, 'h'},
		{},
	};
	Options options(argc, argv, "h", longopts);
	for (int c; (c = options.next()) != -1;) {
		if (c != 'h')
			return USAGE;
		fputs(usage, stdout);
		return 0;
	}
	if (options.index() < argc)
		return usageerror(std::string(argv[0]) + "不带文件参数", argv[0]);
	return -1;
}

int bankarguments(int argc, char *argv[], const char *usage, std::vector<std::string> &files)
{
	static const option longopts[] = {
		{"bank", required_argument, nullptr, 'b'},
		{"help", no_argument, nullptr, 'h'},
		{},
	};
	Options options(argc, argv, "b:h", longopts);
	for (int c; (c = options.next()) != -1;) {
		switch (c) {
		case 'b':
			if (const char *name = bankoption(options.arg()))
				files.push_back(name);
			else
				return usageerror("-b后应是题库号1或2", argv[0]);
			break;
		case 'h':
			fputs(usage, stdout);
			return 0;
		default:
			return USAGE;
		}
	}
	for (int i = options.index(); i < argc; i++)
		files.push_back(argv[i]);
	return -1;
}

const ExchangeFormat *formatoption(const char *name, const char *command)
{
	std::string lower = name;
	for (char &c : lower)
		c = (char)tolower((unsigned char)c);
	const ExchangeFormat *f = exchangeformat(lower);
	if (f == nullptr) {
		std::string names;
		for (const ExchangeFormat &format : EXCHANGEFORMATS)
			names += (names.empty() ? "" : "、") + std::string(format.name);
		usageerror(std::string("不认识的格式") + name + "(可用" + names + ")", command);
	}
	return f;
}

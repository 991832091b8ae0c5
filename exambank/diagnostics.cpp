/*
 * Counts diagnostics by severity and kind and prints them until a kind reaches its limit. error,
 * warning and note go through report, which counts and decides, and put, which writes the line.
 * What was held back is told by the destructor, so an object must end before its output is
 * complete.
 */
#include "diagnostics.h"

#include "../log/resultlog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

Diagnostics::Diagnostics(std::string file, FILE *out) : name(std::move(file)), out(out) {}

Diagnostics::~Diagnostics()
{
	for (const auto &which : untold)
		put(0, which.first.c_str(),
		    "还有" + std::to_string(told[which] - MOSTOFAKIND) + "个这样的" + which.first +
			    "没有列出:" + which.second);
}

void Diagnostics::error(long line, std::string_view text, std::string_view kind)
{
	errorcount++;
	report(line, "错误", text, kind);
}

void Diagnostics::warning(long line, std::string_view text, std::string_view kind)
{
	warningcount++;
	report(line, "警告", text, kind);
}

void Diagnostics::note(long line, std::string_view text, std::string_view kind)
{
	report(line, "注意", text, kind);
}

void Diagnostics::report(long line, const char *severity, std::string_view text,
			 std::string_view kind)
{
	std::pair<std::string, std::string> which{severity, kind.empty() ? text : kind};
	long count = ++told[which];
	if (count <= MOSTOFAKIND)
		put(line, severity, text);
	else if (count == MOSTOFAKIND + 1)
		untold.push_back(which);
}

void Diagnostics::put(long line, const char *severity, std::string_view text)
{
	if (line > 0 && (size_t)line <= records.size())
		line = records[line - 1];
	if (line > 0)
		fprintf(out, "%s:%ld: %s: %s%.*s\n", name.c_str(), line, severity, prefix.c_str(),
			(int)text.size(), text.data());
	else
		fprintf(out, "%s: %s: %s%.*s\n", name.c_str(), severity, prefix.c_str(),
			(int)text.size(), text.data());
}


void warnunrecorded()
{
	if (int error = untoldfailure())
		Diagnostics(RESULTLOG).warning(0, std::string("答题记录不能写入(") + errortext(error) +
							  "),这次改动没有记下");
}

#include "diagnostics.h"

#include "../log/resultlog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

Diagnostics::Diagnostics(std::string file, FILE *out) : name(std::move(file)), out(out) {}

void Diagnostics::error(long line, std::string_view text)
{
	errorcount++;
	report(line, "错误", text);
}

void Diagnostics::warning(long line, std::string_view text)
{
	warningcount++;
	report(line, "警告", text);
}

void Diagnostics::note(long line, std::string_view text)
{
	report(line, "注意", text);
}

void Diagnostics::report(long line, const char *kind, std::string_view text)
{
	if (line > 0 && (size_t)line <= records.size())
		line = records[line - 1];
	if (line > 0)
		fprintf(out, "%s:%ld: %s: %.*s\n", name.c_str(), line, kind, (int)text.size(),
			text.data());
	else
		fprintf(out, "%s: %s: %.*s\n", name.c_str(), kind, (int)text.size(), text.data());
}


void warnunrecorded()
{
	if (int error = untoldfailure())
		Diagnostics(RESULTLOG).warning(0, std::string("答题记录不能写入(") + errortext(error) +
							  "),这次改动没有记下");
}

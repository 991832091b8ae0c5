#include "diagnostics.h"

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
	if (line > 0)
		fprintf(out, "%s:%ld: %s: %.*s\n", name.c_str(), line, kind, (int)text.size(),
			text.data());
	else
		fprintf(out, "%s: %s: %.*s\n", name.c_str(), kind, (int)text.size(), text.data());
}

const char *errortext(int error)
{
	switch (error) {
	case ENOENT:
		return "文件不存在";
	case EACCES:
	case EPERM:
		return "没有权限";
	case EISDIR:
		return "是文件夹";
	case EINVAL:
		return "不是普通文件";
	case ENOSPC:
	case EDQUOT:
		return "磁盘空间不足";
	case EIO:
		return "磁盘读写错误";
	default:
		return strerror(error);
	}
}

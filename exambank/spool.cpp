#include "spool.h"

#include "../bank/errortext.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

FILE *spool(FILE *in, std::string &error)
{
	const char *folder = getenv("TMPDIR");
	std::string name = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
			   "/exambank.XXXXXX";
	int fd = mkstemp(name.data());
	FILE *out = fd >= 0 ? fdopen(fd, "w+") : nullptr;
	if (out == nullptr) {
		error = std::string("不能建立临时文件: ") + errortext(errno);
		if (fd >= 0)
			close(fd);
		return nullptr;
	}
	unlink(name.c_str());
	char buf[1 << 16];
	size_t n;
	while ((n = fread(buf, 1, sizeof buf, in)) > 0 && fwrite(buf, 1, n, out) == n)
		;
	if (ferror(in))
		error = std::string("读取失败: ") + errortext(errno);
	else if (ferror(out) || fflush(out) != 0)
		error = std::string("不能写临时文件: ") + errortext(errno);
	else {
		rewind(out);
		return out;
	}
	fclose(out);
	return nullptr;
}

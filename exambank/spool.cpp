#include "spool.h"

#include "../bank/errortext.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The temporary file, in TMPDIR (or /tmp), its name removed at once. Returns nullptr, with
// errno set, when it cannot be made.
FILE *temporary(std::string &folder)
{
	const char *tmpdir = getenv("TMPDIR");
	folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
	std::string path = folder + "/exambank.XXXXXX";
	int fd = mkostemp(path.data(), O_CLOEXEC);
	if (fd < 0)
		return nullptr;
	unlink(path.c_str());
	FILE *file = fdopen(fd, "w+b");
	if (file == nullptr) {
		int error = errno;
		close(fd);
		errno = error;
	}
	return file;
}

} // namespace

FILE *spool(FILE *in, size_t limit, std::string &error)
{
	std::string folder;
	FILE *out = temporary(folder);
	if (out == nullptr) {
		error = "不能在" + folder + "中建立临时文件:" + errortext(errno);
		return nullptr;
	}
	char buf[1 << 16];
	size_t n, total = 0;
	while (total <= limit && (n = fread(buf, 1, sizeof buf, in)) > 0 &&
	       fwrite(buf, 1, n, out) == n)
		total += n;
	error.clear(); // and so it stays for an input past limit
	if (total <= limit) {
		if (ferror(in))
			error = std::string("读取失败:") + errortext(errno);
		else if (ferror(out) || fflush(out) != 0)
			error = "不能写" + folder + "中的临时文件:" + errortext(errno);
		else if (fseek(out, 0, SEEK_SET) != 0)
			error = std::string("读取失败:") + errortext(errno);
		else
			return out;
	}
	fclose(out);
	return nullptr;
}

#include "output.h"

#include "diagnostics.h"
#include "options.h"

#include "../bank/errortext.h"
#include "../bank/record.h"
#include "../bank/replacefile.h"
#include "../bank/writemessage.h"
#include "../log/resultlog.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// Writes the new file as the command makes it, whatever the old one held.
int putmade(FILE *out, void *context, int *)
{
	const auto &write = *(const std::function<bool(FILE *)> *)context;
	return write(out) ? REPLACED : FAILED;
}

// The folder part of path, with its slash; "" for a name in the current folder.
std::string folderpart(const std::string &path)
{
	size_t slash = path.rfind('/');
	return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The files that the folder keeps, which no output may replace.
void keptfiles(const std::string &folder, std::vector<ReadFile> &files)
{
	files.push_back({folder + bankfile(1), "题库1"});
	files.push_back({folder + bankfile(2), "题库2"});
	files.push_back({folder + RESULTLOG, "这个文件夹的答题记录"});
}

} // namespace

bool replacesinput(const char *output, const std::vector<ReadFile> &read, const char *made)
{
	struct stat out;
	if (output == nullptr || strcmp(output, "-") == 0 || stat(output, &out) != 0)
		return false;
	std::vector<ReadFile> files = read;
	keptfiles(folderpart(output), files);
	// A link's target lies in a folder of its own, whose files are kept as well.
	if (char *real = realpath(output, nullptr)) {
		keptfiles(folderpart(real), files);
		free(real);
	}
	for (const ReadFile &f : files) {
		struct stat st;
		if (f.path != "-" && stat(f.path.c_str(), &st) == 0 && st.st_dev == out.st_dev &&
		    st.st_ino == out.st_ino) {
			Diagnostics(f.path).error(0, std::string("输出文件") + output + "就是" + f.what +
							     ",不能用" + made + "替换它");
			return true;
		}
	}
	return false;
}

int writeoutput(const char *output, const std::string &text, const char *what)
{
	return writeoutput(
		output,
		[&](FILE *out) { return fwrite(text.data(), 1, text.size(), out) == text.size(); },
		what);
}

int writeoutput(const char *output, const std::function<bool(FILE *)> &write, const char *what)
{
	if (output == nullptr || strcmp(output, "-") == 0) {
		// main reports a failure.
		write(stdout);
		return fflush(stdout) == 0 && !ferror(stdout) ? 0 : USAGE;
	}
	Diagnostics d(output);
	Replace replace;
	if (!replacefile(output, putmade, (void *)&write, &replace)) {
		char message[256];
		replacemessage(replace.status, replace.error, what, message, sizeof message);
		struct stat st;
		// A file is written whole or not at all, which a device or a FIFO cannot be.
		if (replace.status == NOTREGULAR && stat(output, &st) == 0)
			snprintf(message, sizeof message, "不能写出:%s,只能写到普通文件;"
				 "写到设备或管道请不用-o,从标准输出转向", filekind(st.st_mode));
		d.error(0, message);
		return USAGE;
	}
	if (!replace.synced)
		d.warning(0, "已写出,但未能确认已写入磁盘");
	return 0;
}

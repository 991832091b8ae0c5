// exambank init: copies the sample banks into the current folder where a bank file is missing.
#include "../bank/change.h"
#include "../bank/record.h"
#include "../bank/writemessage.h"
#include "commands.h"
#include "diagnostics.h"
#include "installation.h"
#include "options.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder of the sample banks: share/exam/banks beside the bin/ of an installed program,
// wherever it was installed; for a program run from the build tree, the sources' banks/.
std::string samplefolder()
{
	std::string folder = programfolder();
	if (!folder.empty()) {
		std::string installed = folder + "/../share/exam/banks";
		struct stat st;
		if (stat(installed.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
			return installed;
	}
	return EXAM_SOURCE_BANKS;
}

// Copies the sample file, open in context, into a bank file that is not there yet; refuses
// where there is one, an empty one too, so that no bank is ever overwritten.
int samplewriter(FILE *bank, FILE *out, void *context, Change *)
{
	if (bank != nullptr)
		return REFUSED;
	return copyrest((FILE *)context, out);
}

// Copies one sample bank; returns the exit status for it.
int copysample(const std::string &folder, const char *name)
{
	Diagnostics d(name);
	struct stat st;
	if (lstat(name, &st) == 0) {
		printf("%s 已经有了,没有改动\n", name);
		return 0;
	}
	std::string path = folder + "/" + name;
	FILE *sample = fopen(path.c_str(), "r");
	if (sample == nullptr) {
		Diagnostics(path).error(0, std::string("找不到示例题库:") + errortext(errno));
		return USAGE;
	}
	Change change;
	bool copied = changebank(name, samplewriter, sample, &change);
	fclose(sample);
	if (copied) {
		printf("%s 已从示例题库复制\n", name);
		if (!change.synced)
			d.warning(0, NOTSYNCED);
		return 0;
	}
	if (change.status == REFUSED) {
		printf("%s 已经有了,没有改动\n", name);
		return 0;
	}
	char text[256];
	changemessage(&change, text, sizeof text);
	d.error(0, text);
	return USAGE;
}

const char initusage[] = "用法: exambank init\n"
				"把示例题库复制到当前文件夹: questionbank1.txt(数据结构)和\n"
				"questionbank2.txt(c/c++)中还没有的那个。已有的题库文件,空的也算,\n"
				"从不覆盖。\n"
				"\n"
				"  -h, --help  显示这段说明\n"
				"\n"
				"退出状态: 0 复制好了或都已经有了, 2 用法错误或文件读写不了。\n";

} // namespace

int initcommand(int argc, char *argv[])
{
	if (int status = noarguments(argc, argv, initusage); status >= 0)
		return status;
	std::string folder = samplefolder();
	int status = 0;
	for (int bank = 1; bank <= 2; bank++)
		status = std::max(status, copysample(folder, bankfile(bank)));
	return status;
}

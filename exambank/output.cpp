#include "output.h"

#include "diagnostics.h"
#include "options.h"

#include "../bank/change.h"
#include "../bank/errortext.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

// Writes the made text as the new file, whatever the old one held.
int puttext(FILE *, FILE *out, void *context, Change *)
{
	const std::string &text = *(const std::string *)context;
	return fwrite(text.data(), 1, text.size(), out) == text.size() ? CHANGED : FAILED;
}

} // namespace

int writeoutput(const char *output, const std::string &text)
{
	if (output == nullptr || strcmp(output, "-") == 0) {
		// main reports a failure.
		fwrite(text.data(), 1, text.size(), stdout);
		return fflush(stdout) == 0 && !ferror(stdout) ? 0 : USAGE;
	}
	Diagnostics d(output);
	Change change;
	if (!changebank(output, puttext, (void *)&text, &change)) {
		char message[256];
		changemessage(&change, message, sizeof message);
		struct stat st;
		// A file is written whole or not at all, which a device or a FIFO cannot be.
		if (change.status == NOTREGULAR && stat(output, &st) == 0)
			snprintf(message, sizeof message, "%s,只能写到普通文件;写到设备或管道请不用-o,"
				 "从标准输出转向", filekind(st.st_mode));
		d.error(0, std::string("不能写出:") + message);
		return USAGE;
	}
	if (!change.synced)
		d.warning(0, "已写出,但未能确认已写入磁盘");
	return 0;
}

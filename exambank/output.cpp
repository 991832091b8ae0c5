#include "output.h"

#include "diagnostics.h"
#include "options.h"

#include "../bank/change.h"

#include <cstdio>
#include <cstring>

// Writes the made text as the new file, whatever the old one held.
static int puttext(FILE *, FILE *out, void *context, Change *)
{
	const std::string &text = *(const std::string *)context;
	return fwrite(text.data(), 1, text.size(), out) == text.size() ? CHANGED : FAILED;
}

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
		d.error(0, std::string("不能写出: ") + message);
		return USAGE;
	}
	if (!change.synced)
		d.warning(0, "已写出, 但未能确认已写入磁盘");
	return 0;
}

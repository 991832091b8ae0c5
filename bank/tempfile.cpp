#include "tempfile.h"

#include "encoding.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The bytes that a temporary file's name adds to its file's: "." and ".XXXXXX".
enum { TEMPEXTRA = 8 };

// The temporary file's name while it exists.
char pending[PATH_MAX];

// The bytes of the file's name that the temporary file's name keeps: a name near the longest
// that a folder takes is cut (at a character) to leave room for the dot before it and the
// suffix after it.
int tempkeep(const char *base)
{
	return characterboundary(base, std::min<int>(strlen(base), NAME_MAX - TEMPEXTRA));
}

const char *baseof(const char *path)
{
	const char *slash = strrchr(path, '/');
	return slash ? slash + 1 : path;
}

} // namespace

void folderof(const char *path, char folder[PATH_MAX])
{
	const char *slash = strrchr(path, '/');
	if (slash == nullptr)
		strcpy(folder, ".");
	else
		snprintf(folder, PATH_MAX, "%.*s", slash == path ? 1 : (int)(slash - path), path);
}

bool istemporaryof(const char *base, const char *entry)
{
	size_t keep = tempkeep(base), len = strlen(entry);
	if (len != keep + TEMPEXTRA || entry[0] != '.' || strncmp(entry + 1, base, keep) != 0 ||
	    entry[keep + 1] != '.')
		return false;
	for (const char *c = entry + keep + 2; *c; c++)
		if (!isalnum((unsigned char)*c))
			return false;
	return true;
}

int opentemporary(const char *target, char temp[PATH_MAX])
{
	char folder[PATH_MAX];
	folderof(target, folder);
	const char *base = baseof(target);
	if (snprintf(temp, PATH_MAX, "%s/.%.*s.XXXXXX", folder, tempkeep(base), base) >= PATH_MAX) {
		errno = ENAMETOOLONG;
		return -1;
	}
	int fd = mkostemp(temp, O_CLOEXEC);
	if (fd >= 0)
		strcpy(pending, temp);
	return fd;
}

int committemporary(const char *target)
{
	int result = rename(pending, target);
	int error = errno;
	if (result != 0)
		unlink(pending);
	errno = error;
	return result;
}

void discardtemporary(void)
{
	unlink(pending);
}

/*
 * Scans the folder of the resolved bank file under its lock and reports each stray temporary file
 * through a callback.
 */
#include "leftovers.h"

#include "lock.h"
#include "replacefile.h"
#include "tempfile.h"

#include <cstring>
#include <dirent.h>
#include <unistd.h>

int leftovers(const char *name, bool remove, LeftOver found, void *context)
{
	char target[PATH_MAX], folder[PATH_MAX];
	int error;
	// Links are followed first, because replacefile makes its temporary files beside the file a
	// link points to.
	if (resolvetarget(name, target, &error) != REPLACED)
		return -1;
	folderof(target, folder);
	const char *base = strrchr(target, '/') ? strrchr(target, '/') + 1 : target;
	int lock = lockbank(target, remove);
	DIR *dir = lock >= 0 ? opendir(folder) : nullptr;
	if (dir == nullptr) {
		unlockbank(lock);
		return -1;
	}
	int count = 0;
	while (const dirent *entry = readdir(dir)) {
		if (!istemporaryof(base, entry->d_name))
			continue;
		count++;
		// Stays 0 when only listing as well as when the unlink fails; the entry is counted either
		// way.
		int removed = remove && unlinkat(dirfd(dir), entry->d_name, 0) == 0;
		found(entry->d_name, removed, context);
	}
	closedir(dir);
	unlockbank(lock);
	return count;
}

#include "replacefile.h"

#include "tempfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether target may be replaced: REPLACED, or why not. *exists and *st tell what is there now.
int checktarget(const char *target, bool *exists, struct stat *st, int *error)
{
	*exists = stat(target, st) == 0;
	if (!*exists && errno != ENOENT) {
		*error = errno;
		return FAILED;
	}
	if (*exists && !S_ISREG(st->st_mode))
		return NOTREGULAR;
	// The folder might allow the rename, but a file its owner made read-only stays so.
	if (*exists && faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0)
		return READONLY;
	return REPLACED;
}

// The status of a temporary file that could not be made beside target, with errno saying why.
int notmade(int *error)
{
	*error = errno;
	if (errno == ENOENT || errno == ENOTDIR)
		return NOFOLDER;
	return errno == EACCES || errno == EPERM || errno == EROFS ? NOFOLDERWRITE : FAILED;
}

// A new or renamed directory entry is durable only once the folder itself is synced.
int syncfolder(const char *target)
{
	char folder[PATH_MAX];
	folderof(target, folder);
	int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return 0;
	int ok = fsync(fd) == 0;
	return close(fd) == 0 && ok;
}

// Makes the temporary file beside target with the permissions of the file it replaces (old),
// or of a new file when there is none, and opens it into *out.
int opennew(const char *target, const struct stat *old, FILE **out, int *error)
{
	char temp[PATH_MAX];
	int fd = opentemporary(target, temp);
	if (fd < 0)
		return notmade(error);
	mode_t mask = umask(0);
	umask(mask);
	mode_t mode = old ? old->st_mode & 07777 : 0666 & ~mask;
	// The file keeps its group where the user may give it (a teachers' group, say); where
	// not, the mode alone is kept.
	if (old)
		(void)!fchown(fd, (uid_t)-1, old->st_gid);
	if (fchmod(fd, mode) != 0 || (*out = fdopen(fd, "w")) == nullptr) {
		*error = errno;
		close(fd);
		discardtemporary();
		return FAILED;
	}
	return REPLACED;
}

// Syncs and closes the temporary file; renames it over target when status is still REPLACED,
// removes it otherwise.
int commitnew(FILE *out, const char *target, int status, int *error)
{
	if (status == REPLACED && (ferror(out) || fflush(out) != 0 || fsync(fileno(out)) != 0)) {
		*error = errno;
		status = FAILED;
	}
	if (fclose(out) != 0 && status == REPLACED) {
		*error = errno;
		status = FAILED;
	}
	if (status == REPLACED && committemporary(target) != 0) {
		*error = errno;
		return FAILED;
	}
	if (status != REPLACED)
		discardtemporary();
	return status;
}

} // namespace

int resolvetarget(const char *name, char target[PATH_MAX], int *error)
{
	if (realpath(name, target))
		return REPLACED;
	int failure = errno;
	struct stat st;
	if (failure == ENOENT && lstat(name, &st) == 0 && S_ISLNK(st.st_mode))
		return DANGLING;
	if (failure != ENOENT || strlen(name) >= PATH_MAX) {
		*error = failure == ENOENT ? ENAMETOOLONG : failure;
		return FAILED;
	}
	strcpy(target, name);
	return REPLACED;
}

int replacefile(const char *name, FileWriter writer, void *context, Replace *result)
{
	*result = {};
	result->synced = 1;
	char target[PATH_MAX];
	bool exists = false;
	struct stat old;
	FILE *out = nullptr;
	int status = resolvetarget(name, target, &result->error);
	if (status == REPLACED)
		status = checktarget(target, &exists, &old, &result->error);
	if (status == REPLACED)
		status = opennew(target, exists ? &old : nullptr, &out, &result->error);
	if (status == REPLACED) {
		status = writer(out, context, &result->error);
		if (status == FAILED && result->error == 0)
			result->error = errno;
		status = commitnew(out, target, status, &result->error);
	}
	// The rename has replaced the file; a folder that cannot be synced only leaves it less
	// sure to survive a power loss.
	if (status == REPLACED)
		result->synced = syncfolder(target);
	result->status = status;
	return status == REPLACED;
}

int replaceable(const char *name, Replace *result)
{
	*result = {};
	result->synced = 1;
	char target[PATH_MAX], folder[PATH_MAX];
	bool exists;
	struct stat st;
	int status = resolvetarget(name, target, &result->error);
	if (status == REPLACED)
		status = checktarget(target, &exists, &st, &result->error);
	folderof(target, folder);
	if (status == REPLACED && faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) != 0)
		status = notmade(&result->error);
	result->status = status;
	return status == REPLACED;
}

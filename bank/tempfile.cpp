#include "tempfile.h"

#include "encoding.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The bytes that a temporary file's name adds to its file's: "." and ".XXXXXX".
enum { TEMPEXTRA = 8 };

// The signals that end a process on a user's or a system's word; the faults are left to end it
// at once, and SIGPIPE never comes from writing a file.
const int ENDING[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
enum { ENDINGS = sizeof ENDING / sizeof ENDING[0] };

// The temporary file's name while it exists; the handler reads it, and the rest of the code
// changes it only with the signals held off.
char pending[PATH_MAX];
volatile sig_atomic_t registered;
struct sigaction previous[ENDINGS]; // what each signal did before the temporary file was made
volatile sig_atomic_t caught[ENDINGS]; // which of them the temporary file's handler has now

// Removes the temporary file, then gives the signal back to what handled it before and sends it
// again: held off while this handler runs, it comes as the handler returns, and ends the process
// as it would have. unlink, sigaction and raise are async-signal-safe.
void removeonsignal(int sig)
{
	int saved = errno;
	if (registered)
		unlink(pending);
	registered = 0;
	for (int i = 0; i < ENDINGS; i++)
		if (ENDING[i] == sig && caught[i]) {
			sigaction(sig, &previous[i], nullptr);
			caught[i] = 0;
		}
	raise(sig);
	errno = saved;
}

void holdsignals(sigset_t *old)
{
	sigset_t set;
	sigemptyset(&set);
	for (int sig : ENDING)
		sigaddset(&set, sig);
	sigprocmask(SIG_BLOCK, &set, old);
}

void releasesignals(const sigset_t *old)
{
	int saved = errno;
	sigprocmask(SIG_SETMASK, old, nullptr);
	errno = saved;
}

// With the signals held off: the handler on each ending signal that is not ignored.
void catchending(void)
{
	struct sigaction sa = {};
	sa.sa_handler = removeonsignal;
	sigemptyset(&sa.sa_mask);
	for (int sig : ENDING)
		sigaddset(&sa.sa_mask, sig);
	sa.sa_flags = SA_RESTART;
	for (int i = 0; i < ENDINGS; i++) {
		caught[i] = sigaction(ENDING[i], nullptr, &previous[i]) == 0 &&
			    (previous[i].sa_flags & SA_SIGINFO || previous[i].sa_handler != SIG_IGN) &&
			    sigaction(ENDING[i], &sa, nullptr) == 0;
	}
}

// With the signals held off: the temporary file is gone, and each signal does what it did.
void release(void)
{
	registered = 0;
	for (int i = 0; i < ENDINGS; i++)
		if (caught[i]) {
			sigaction(ENDING[i], &previous[i], nullptr);
			caught[i] = 0;
		}
}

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
	// Made and registered with the signals held off, so that none comes between the two.
	sigset_t old;
	holdsignals(&old);
	int fd = mkostemp(temp, O_CLOEXEC);
	if (fd >= 0) {
		strcpy(pending, temp);
		registered = 1;
		catchending();
	}
	releasesignals(&old);
	return fd;
}

int committemporary(const char *target)
{
	// A signal during the rename comes after it, with the file replaced and nothing to remove.
	sigset_t old;
	holdsignals(&old);
	int result = rename(pending, target);
	int error = errno;
	if (result != 0)
		unlink(pending);
	release();
	releasesignals(&old);
	errno = error;
	return result;
}

void discardtemporary(void)
{
	sigset_t old;
	holdsignals(&old);
	unlink(pending);
	release();
	releasesignals(&old);
}

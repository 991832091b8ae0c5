#include "lock.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// The longest wait in milliseconds. The tests build the programs a second time with a shorter
// one, for the tests of a copy that gives up, so that they need not sit out the whole wait.
#ifndef LOCKWAITMS
#define LOCKWAITMS (LOCKSECONDS * 1000L)
#endif

namespace {

// The folder that holds the file name is, or links to; a bank that does not exist yet is in
// the folder its name says.
void bankfolder(const char *name, char folder[PATH_MAX])
{
	char resolved[PATH_MAX];
	const char *path = realpath(name, resolved) ? resolved : name;
	const char *slash = strrchr(path, '/');
	if (slash == nullptr)
		snprintf(folder, PATH_MAX, ".");
	else if (slash == path)
		snprintf(folder, PATH_MAX, "/");
	else
		snprintf(folder, PATH_MAX, "%.*s", (int)(slash - path), path);
}

} // namespace

int lockbank(const char *name, bool exclusive)
{
	char folder[PATH_MAX];
	bankfolder(name, folder);
	int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return LOCKNONE;
	// The kernel has no timed wait for flock, so the lock is tried again after a pause that
	// grows from a millisecond to 50; a write holds it for far less than LOCKSECONDS.
	long waited = 0, pause = 1;
	while (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
		if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= LOCKWAITMS) {
			int error = errno;
			// Readers alone let a shared lock be taken; a copy that changes the bank does not.
			int reading = error == EWOULDBLOCK && exclusive &&
				      flock(fd, LOCK_SH | LOCK_NB) == 0;
			close(fd);
			errno = error;
			return reading ? LOCKREAD : error == EWOULDBLOCK ? LOCKBUSY : LOCKNONE;
		}
		struct timespec ts = {0, pause * 1000000L};
		nanosleep(&ts, nullptr);
		waited += pause;
		pause = pause < 50 ? pause * 2 : 50;
	}
	return fd;
}

void unlockbank(int lock)
{
	if (lock >= 0)
		close(lock);
}

#include "resultlog.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

const char RESULTLOG[] = "examresults.txt";

enum {
	LOGLOCKMS = 1000, // longest wait for another copy's lock on the log
};

namespace {

int logfd = -1;
int failure; // errno of the first failure, 0 while there is none
bool told;   // the failure was told

void fail(int error)
{
	if (failure == 0)
		failure = error;
	if (logfd >= 0)
		close(logfd);
	logfd = -1;
}

} // namespace

void openresultlog(void)
{
	static bool done;
	if (done)
		return;
	done = true;
	// O_NOFOLLOW refuses a symbolic link named like the log; O_NONBLOCK keeps a FIFO from
	// holding the open until a reader comes. Nothing is ever read or truncated.
	int fd = open(RESULTLOG, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
	if (fd < 0) {
		if (errno != ENOENT)
			fail(errno);
		return;
	}
	struct stat st;
	int error = fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : 0;
	if (error != 0) {
		close(fd);
		fail(error);
		return;
	}
	// Started with standard input, output or error closed, the log would take its number and
	// get what is printed there.
	if (fd <= STDERR_FILENO) {
		int high = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
		error = errno;
		close(fd);
		if (high < 0) {
			fail(error);
			return;
		}
		fd = high;
	}
	logfd = fd;
}

int recording(void)
{
	return logfd >= 0;
}

namespace {

// Takes the log's lock, trying again after a pause that grows from a millisecond to 50.
// Returns 0 when another copy held it for longer than LOGLOCKMS: a copy stopped by its user
// (Ctrl-Z, SIGSTOP) while it held the lock must not keep every other line out. The line
// then goes without it, still whole: the kernel appends one write to a regular file whole
// on a local filesystem; the lock keeps the order where a filesystem does not.
int locklog(void)
{
	long waited = 0, pause = 1;
	while (flock(logfd, LOCK_EX | LOCK_NB) != 0) {
		if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= LOGLOCKMS)
			return 0;
		struct timespec ts = {0, pause * 1000000L};
		nanosleep(&ts, nullptr);
		waited += pause;
		pause = pause < 50 ? pause * 2 : 50;
	}
	return 1;
}

} // namespace

int appendresult(LogLine *line)
{
	if (logfd < 0)
		return 0;
	if (!logfinish(line)) {
		fail(EOVERFLOW);
		return 0;
	}
	int locked = locklog();
	ssize_t n = write(logfd, line->text, line->length);
	int error = errno;
	if (locked)
		flock(logfd, LOCK_UN);
	if (n == (ssize_t)line->length)
		return 1;
	// A short write has left a torn line, which readers skip; what follows it is read.
	fail(n < 0 ? error : ENOSPC);
	return 0;
}

int syncresults(void)
{
	if (logfd < 0)
		return failure == 0;
	if (fsync(logfd) == 0)
		return 1;
	fail(errno);
	return 0;
}

int untoldfailure(void)
{
	if (failure == 0 || told)
		return 0;
	told = true;
	return failure;
}

void attemptid(char id[17])
{
	unsigned long long n;
	// Without the kernel's random bytes, the time and process tell attempts apart.
	if (getrandom(&n, sizeof n, 0) != (ssize_t)sizeof n)
		n = (unsigned long long)time(nullptr) << 22 ^ (unsigned long long)getpid();
	snprintf(id, 17, "%016llx", n);
}

const char *username(void)
{
	static char name[256];
	if (name[0] == '\0') {
		uid_t uid = getuid();
		struct passwd *pw = getpwuid(uid);
		if (pw != nullptr && pw->pw_name != nullptr && pw->pw_name[0] != '\0')
			snprintf(name, sizeof name, "%s", pw->pw_name);
		else
			snprintf(name, sizeof name, "%lu", (unsigned long)uid);
	}
	return name;
}

const char *hostname(void)
{
	static char name[256];
	if (name[0] == '\0') {
		if (gethostname(name, sizeof name) != 0 || name[0] == '\0')
			snprintf(name, sizeof name, "?");
		name[sizeof name - 1] = '\0';
	}
	return name;
}

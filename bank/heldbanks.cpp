#include "heldbanks.h"

#include "record.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int held[2] = {-1, -1};

// Opens name as the log is opened: never through a symbolic link, never waiting on a FIFO,
// and above standard error, so that a bank never takes the number of a closed standard stream.
int holdfile(const char *name)
{
	int fd = open(name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
	if (fd < 0)
		return -1;
	struct stat st;
	int high = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ?
			   fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1) : -1;
	close(fd);
	return high;
}

} // namespace

void holdbanks(void)
{
	static bool done;
	if (done || getegid() == getgid())
		return;
	done = true;
	for (int bank = 1; bank <= 2; bank++)
		held[bank - 1] = holdfile(bankfile(bank));
}

FILE *openheldbank(int bank)
{
	int fd = held[bank - 1] < 0 ? -1 : fcntl(held[bank - 1], F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
	// The copy shares the held file's offset: every read starts again at the top.
	FILE *file = fd >= 0 && lseek(fd, 0, SEEK_SET) == 0 ? fdopen(fd, "r") : nullptr;
	if (file == nullptr) {
		if (fd >= 0)
			close(fd);
		errno = EACCES;
	}
	return file;
}

// The console's reads fed arbitrary bytes as typed input, in an order the input chooses. Every
// read must end, a number prompt must drop a line each time round, a line must fit its
// buffer, and the end of input must be reported once.
//
// The first byte gives how many of the following bytes choose reads; the rest is the input.
// The console ends the process at the end of input: this target is linked with
// -Wl,--wrap=exit, so that an exit during a run comes back here instead.
#include "../../console/console.h"

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

jmp_buf ended;
bool inrun;
int endings;
size_t lines; // in the typed input

} // namespace

extern "C" [[noreturn]] void __real_exit(int status);

extern "C" [[noreturn]] void __wrap_exit(int status)
{
	if (!inrun)
		__real_exit(status);
	if (status != 1)
		abort();
	endings++;
	longjmp(ended, 1);
}

namespace {

void typeinput(const uint8_t *data, size_t size)
{
	static int fd = -1;
	if (fd < 0) {
		fd = memfd_create("typed", 0);
		if (fd < 0 || dup2(fd, STDIN_FILENO) < 0)
			abort();
	}
	// Ends in a newline, so that every run leaves the console at the start of a line.
	if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != (ssize_t)size ||
	    pwrite(fd, "\n", 1, size) != 1 || lseek(fd, 0, SEEK_SET) != 0)
		abort();
	lines = 1;
	for (size_t i = 0; i < size; i++)
		lines += data[i] == '\n';
}

// A number prompt: a number read and a discard, again while there was no number. Each round
// drops a line, so the prompt ends, at a number or at the end of input, within as many rounds
// as the input has lines.
void numberprompt(void)
{
	int value = 12345;
	for (size_t rounds = 1; readnumber(&value) == 0; rounds++) {
		if (value != 12345 || rounds > lines)
			abort();
		discardinput();
	}
	discardinput();
}

void readonce(uint8_t choice)
{
	switch (choice % 6) {
	case 0: {
		if (choice / 6 % 2) {
			numberprompt();
			break;
		}
		int value = 12345;
		if (readnumber(&value) == 0 && value != 12345)
			abort();
		break;
	}
	case 1:
		readchar();
		break;
	case 2: {
		char line[64];
		int size = 1 + choice / 6 % 63;
		memset(line, 'x', sizeof line);
		int len = readline(line, size);
		// a typed NUL may end the string early; the terminator is where the length says
		if (len >= size || line[len < 0 ? size - 1 : len] != '\0')
			abort();
		break;
	}
	case 3:
		waitkey();
		break;
	case 4:
		discardinput();
		break;
	case 5:
		clearscreen();
		break;
	}
}

// Makes the reads, then reads on until the end of input, which returns here through exit.
void readtoend(const uint8_t *choices, size_t reads)
{
	if (setjmp(ended) != 0)
		return;
	for (size_t i = 0; i < reads; i++)
		readonce(choices[i]);
	for (;;) // only the end of input leaves this
		readchar();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	size_t reads = size ? data[0] % 32 : 0;
	if (reads + 1 > size)
		reads = size ? size - 1 : 0;
	const uint8_t *choices = data + (size ? 1 : 0);
	typeinput(choices + reads, size - (size ? 1 : 0) - reads);
	endings = 0;
	inrun = true;
	readtoend(choices, reads);
	inrun = false;
	if (endings != 1)
		abort();
	return 0;
}

#include "format.h"

#include "encoding.h"
#include "lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char *bankfile(int bank)
{
	return bank == 1 ? "questionbank1.txt" : "questionbank2.txt";
}

bool isseparator(int c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

namespace {

// Skips separators and the NUL bytes among them; gives the first byte of the next field.
int skipseparators(FILE *file, int *whole)
{
	int c;
	while ((c = getc(file)) != EOF && (isseparator(c) || c == '\0'))
		if (c == '\0')
			*whole = 0;
	return c;
}

// Reads the field whose first byte is c, up to the next separator, which it consumes. A NUL is
// left out. A field longer than size - 1 bytes is cut at a character boundary. Clears *whole
// when anything was left out.
void readfield(FILE *file, int c, char *field, int size, int *whole)
{
	int len = 0;
	int dropped = EOF; // the first byte that did not fit
	for (; c != EOF && !isseparator(c); c = getc(file)) {
		if (c == '\0')
			*whole = 0;
		else if (len < size - 1)
			field[len++] = (char)c;
		else if (dropped == EOF)
			dropped = c;
	}
	if (dropped != EOF) {
		*whole = 0;
		if ((dropped & 0xC0) == 0x80)
			len = characterboundary(field, len);
	}
	field[len] = '\0';
}

// Reads the six fields of one record, the first of which starts with c. Returns 0 when the
// file ended before the record was complete.
int readrecord(FILE *file, int c, Test *record, int *whole)
{
	memset(record, 0, sizeof *record);
	readfield(file, c, record->question, QUESTIONSIZE, whole);
	if ((c = skipseparators(file, whole)) == EOF)
		return 0;
	record->answer = (char)c;
	char *options[] = {record->optiona, record->optionb, record->optionc, record->optiond};
	for (char *option : options) {
		if ((c = skipseparators(file, whole)) == EOF)
			return 0;
		readfield(file, c, option, OPTIONSIZE, whole);
	}
	return 1;
}

} // namespace

int readbank(FILE *file, Test records[BANKSIZE], int *whole)
{
	int count = 0;
	int c;
	*whole = 1;
	while ((c = skipseparators(file, whole)) != EOF) {
		if (count == BANKSIZE || !readrecord(file, c, &records[count], whole)) {
			*whole = 0;
			break;
		}
		count++;
	}
	int error = errno;
	if (ferror(file))
		*whole = 0;
	decoderecords(records, count, whole);
	errno = error; // a failed read's, for the caller that finds ferror set
	return count;
}

const char RECORDFORMAT[] = "%s\t%c\n%s\t%s\t%s\t%s\n";

int writerecord(FILE *file, const Test *record)
{
	return fprintf(file, RECORDFORMAT, record->question, record->answer, record->optiona,
		       record->optionb, record->optionc, record->optiond) >= 0;
}

bool samerecord(const Test *a, const Test *b)
{
	return a->answer == b->answer && strcmp(a->question, b->question) == 0 &&
	       strcmp(a->optiona, b->optiona) == 0 && strcmp(a->optionb, b->optionb) == 0 &&
	       strcmp(a->optionc, b->optionc) == 0 && strcmp(a->optiond, b->optiond) == 0;
}

namespace {

// The lock that the bank open for reading holds.
int readlock = -1;

} // namespace

FILE *openbank(const char *name)
{
	// Without the lock a bank is still read whole: every change replaces the file at once.
	int lock = lockbank(name, false);
	// Opened without waiting, so that a FIFO is refused rather than waited on.
	int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	struct stat st;
	if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
		close(fd);
		fd = -1;
		errno = EINVAL;
	}
	FILE *file = fd >= 0 ? fdopen(fd, "r") : nullptr;
	if (file == nullptr) {
		int error = errno;
		if (fd >= 0)
			close(fd);
		unlockbank(lock);
		errno = error;
		return nullptr;
	}
	readlock = lock;
	return file;
}

void closebank(FILE *file)
{
	fclose(file);
	unlockbank(readlock);
	readlock = -1;
}

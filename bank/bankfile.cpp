#include "bank.h"

#include "../console/console.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FILE *fp;

const char *bankfile(int bank)
{
	return bank == 1 ? "questionbank1.txt" : "questionbank2.txt";
}

// Fields are split at whitespace, as the format is written. A NUL byte splits too, so that no
// field holds a NUL that would hide the bytes after it.
static bool isseparator(int c)
{
	return c == '\0' || isspace(c);
}

static int skipseparators(FILE *file)
{
	int c;
	while ((c = getc(file)) != EOF && isseparator(c))
		;
	return c;
}

// Where a field cut at len bytes must end so that its last UTF-8 character is whole.
static int characterboundary(const char *field, int len)
{
	int start = len;
	while (start > 0 && len - start < 3 && ((unsigned char)field[start - 1] & 0xC0) == 0x80)
		start--;
	if (start == 0)
		return len;
	unsigned char lead = field[start - 1];
	int need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
	return start - 1 + need > len ? start - 1 : len;
}

// Reads the field whose first byte is c, up to the next separator, which it consumes. A field
// longer than size - 1 bytes is cut at a character boundary; returns 0 when it was cut.
static int readfield(FILE *file, int c, char *field, int size)
{
	int len = 0;
	int dropped = EOF; // the first byte that did not fit
	for (; c != EOF && !isseparator(c); c = getc(file)) {
		if (len < size - 1)
			field[len++] = (char)c;
		else if (dropped == EOF)
			dropped = c;
	}
	if (dropped != EOF && (dropped & 0xC0) == 0x80)
		len = characterboundary(field, len);
	field[len] = '\0';
	return dropped == EOF;
}

// Reads the six fields of one record, the first of which starts with c. Returns 0 when the
// file ended before the record was complete; clears *whole when a field was cut.
static int readrecord(FILE *file, int c, Test *record, int *whole)
{
	memset(record, 0, sizeof *record);
	int fits = readfield(file, c, record->question, QUESTIONSIZE);
	if ((c = skipseparators(file)) == EOF)
		return 0;
	record->answer = (char)c;
	char *options[] = {record->optiona, record->optionb, record->optionc, record->optiond};
	for (char *option : options) {
		if ((c = skipseparators(file)) == EOF)
			return 0;
		fits &= readfield(file, c, option, OPTIONSIZE);
	}
	if (!fits)
		*whole = 0;
	return 1;
}

int readbank(FILE *file, Test records[BANKSIZE], int *whole)
{
	int count = 0;
	int c;
	*whole = 1;
	while ((c = skipseparators(file)) != EOF) {
		if (count == BANKSIZE || !readrecord(file, c, &records[count], whole)) {
			*whole = 0;
			break;
		}
		count++;
	}
	if (ferror(file))
		*whole = 0;
	return count;
}

int loadbank(Test records[BANKSIZE], int *whole)
{
	if (fp == nullptr) {
		printline("\n不能打开questionbank.dat文件,按任何键退出程序");
		waitkey();
		exit(-1);
	}
	int count = readbank(fp, records, whole);
	fclose(fp);
	fp = nullptr;
	return count;
}

int writerecord(FILE *file, const Test *record)
{
	return fprintf(file, "%s\t%c\n%s\t%s\t%s\t%s\n", record->question, record->answer,
		       record->optiona, record->optionb, record->optionc, record->optiond) >= 0;
}

void readfile(int index, Test record)
{
	printprompt("%d.%s\nA.%s\tB.%s\nC.%s\tD.%s\n", index + 1, record.question, record.optiona,
		    record.optionb, record.optionc, record.optiond);
}

// A new or renamed directory entry is durable only once the directory itself is synced.
static int syncdirectory(void)
{
	int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return 0;
	int ok = fsync(fd) == 0;
	return close(fd) == 0 && ok;
}

static int writerecords(FILE *file, const Test records[], int count, int skip)
{
	int ok = 1;
	for (int i = 0; i < count; i++)
		if (i != skip)
			ok &= writerecord(file, &records[i]);
	return ok && fflush(file) == 0 && fsync(fileno(file)) == 0;
}

int appendbank(FILE *file, int bank, const Test records[], int count)
{
	long before = fseek(file, 0, SEEK_END) == 0 ? ftell(file) : -1;
	int ok = before >= 0 && writerecords(file, records, count, -1);
	// Closed before it is cut back, so that nothing still buffered lands after the cut.
	ok &= fclose(file) == 0;
	if (!ok) {
		if (before >= 0)
			truncate(bankfile(bank), before);
		return 0;
	}
	return syncdirectory();
}

int replacebank(int bank, const Test records[], int count, int skip)
{
	const char *name = bankfile(bank);
	char temp[64];
	snprintf(temp, sizeof temp, "%s.tmp", name);
	struct stat old;
	if (stat(name, &old) != 0)
		return 0;
	int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (fd < 0)
		return 0;
	fp = fdopen(fd, "w");
	if (fp == nullptr) {
		close(fd);
		unlink(temp);
		return 0;
	}
	int ok = fchmod(fd, old.st_mode & 07777) == 0;
	ok &= writerecords(fp, records, count, skip);
	ok &= fclose(fp) == 0;
	fp = nullptr;
	if (!ok || rename(temp, name) != 0) {
		unlink(temp);
		return 0;
	}
	return syncdirectory();
}

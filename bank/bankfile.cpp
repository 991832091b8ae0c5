#include "bank.h"

#include "../console/console.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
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

// Checks len bytes as UTF-8, strictly: no overlong form, surrogate or code point past U+10FFFF.
// Returns -1 when they are not UTF-8, otherwise how many bytes at their end start a character
// that they do not finish. The loader and the conversion of whole files both judge by this.
static int utf8tail(const unsigned char *s, size_t len)
{
	for (size_t i = 0; i < len;) {
		unsigned char c = s[i];
		int more = c < 0x80 ? 0 : c < 0xC2 ? -1 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : c < 0xF5 ? 3 : -1;
		if (more < 0)
			return -1;
		unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
		unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
		size_t start = i++;
		for (; more > 0; more--, i++) {
			if (i == len)
				return (int)(i - start);
			if (s[i] < low || s[i] > high)
				return -1;
			low = 0x80;
			high = 0xBF;
		}
	}
	return 0;
}

static bool isutf8(const char *text)
{
	return utf8tail((const unsigned char *)text, strlen(text)) == 0;
}

// Decodes text from GB18030 into field, cut at a character boundary when it no longer fits.
// Returns 0 when text is not GB18030; clears *fits when the field was cut.
static int decodefield(iconv_t cd, const char *text, char *field, int size, int *fits)
{
	char out[2 * QUESTIONSIZE]; // a GB18030 text grows by half at most in UTF-8
	char *in = (char *)text;
	size_t left = strlen(text), room = sizeof out;
	char *o = out;
	iconv(cd, nullptr, nullptr, nullptr, nullptr);
	if (iconv(cd, &in, &left, &o, &room) == (size_t)-1) {
		// An incomplete last character is dropped, the rest kept, and the load reported as
		// not whole; a field of nothing else would vanish and shift the fields after it.
		if (errno != EINVAL || o == out)
			return 0;
		*fits = 0;
	}
	int len = (int)(o - out);
	if (len > size - 1) {
		len = characterboundary(out, size - 1);
		*fits = 0;
	}
	memcpy(field, out, len);
	field[len] = '\0';
	return 1;
}

// Bank files written on a Chinese Windows console are GBK. Records that are not all UTF-8 are
// decoded as GB18030, which contains GBK; when they are not that either, they stay as they are.
static void decoderecords(Test records[], int count, int *whole)
{
	iconv_t cd = iconv_open("UTF-8", "GB18030");
	if (cd == (iconv_t)-1)
		return;
	Test decoded[BANKSIZE];
	int fits = 1;
	int ok = 1;
	for (int i = 0; i < count && ok; i++) {
		const Test &r = records[i];
		Test &d = decoded[i];
		d.answer = r.answer;
		ok = decodefield(cd, r.question, d.question, QUESTIONSIZE, &fits) &&
		     decodefield(cd, r.optiona, d.optiona, OPTIONSIZE, &fits) &&
		     decodefield(cd, r.optionb, d.optionb, OPTIONSIZE, &fits) &&
		     decodefield(cd, r.optionc, d.optionc, OPTIONSIZE, &fits) &&
		     decodefield(cd, r.optiond, d.optiond, OPTIONSIZE, &fits);
	}
	iconv_close(cd);
	if (!ok)
		return;
	memcpy(records, decoded, count * sizeof(Test));
	if (!fits)
		*whole = 0;
}

static bool recordsutf8(const Test records[], int count)
{
	for (int i = 0; i < count; i++) {
		const Test &r = records[i];
		if (!isutf8(r.question) || !isutf8(r.optiona) || !isutf8(r.optionb) ||
		    !isutf8(r.optionc) || !isutf8(r.optiond))
			return false;
	}
	return true;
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
	if (!recordsutf8(records, count))
		decoderecords(records, count, whole);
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
	return ok;
}

static int syncfile(FILE *file)
{
	return fflush(file) == 0 && fsync(fileno(file)) == 0;
}

// Whether the file ends in a separator, as a file that the system wrote does; an empty file
// needs none either. A last line without its newline would glue the next record onto its field.
static bool endsseparated(FILE *file, long size)
{
	if (size == 0)
		return true;
	if (fseek(file, -1, SEEK_END) != 0)
		return false;
	bool separated = isseparator(getc(file));
	return fseek(file, 0, SEEK_END) == 0 && separated;
}

int appendbank(FILE *file, int bank, const Test records[], int count)
{
	long before = fseek(file, 0, SEEK_END) == 0 ? ftell(file) : -1;
	int ok = before >= 0 && (endsseparated(file, before) || putc('\n', file) != EOF) &&
		 writerecords(file, records, count, -1) && syncfile(file);
	// Closed before it is cut back, so that nothing still buffered lands after the cut.
	ok &= fclose(file) == 0;
	if (!ok) {
		if (before >= 0)
			truncate(bankfile(bank), before);
		return 0;
	}
	return syncdirectory();
}

// A bank file is replaced by writing a temporary file beside it, syncing it and renaming it
// over the bank file, so that a crash at any moment leaves the old file or the new one whole.
// Opens the temporary file of name into fp, with the permissions of the file it replaces.
static int opentemp(const char *name, char temp[], int size)
{
	snprintf(temp, size, "%s.tmp", name);
	struct stat old;
	if (stat(name, &old) != 0)
		return 0;
	int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (fd < 0)
		return 0;
	fp = fdopen(fd, "w");
	if (fp == nullptr || fchmod(fd, old.st_mode & 07777) != 0) {
		fp ? fclose(fp) : close(fd);
		fp = nullptr;
		unlink(temp);
		return 0;
	}
	return 1;
}

// Syncs and closes the temporary file in fp and, when everything written to it went well,
// renames it over name; otherwise removes it.
static int committemp(const char *temp, const char *name, int ok)
{
	ok &= syncfile(fp);
	ok &= fclose(fp) == 0;
	fp = nullptr;
	if (!ok || rename(temp, name) != 0) {
		unlink(temp);
		return 0;
	}
	return syncdirectory();
}

int replacebank(int bank, const Test records[], int count, int skip)
{
	const char *name = bankfile(bank);
	char temp[64];
	if (!opentemp(name, temp, sizeof temp))
		return 0;
	return committemp(temp, name, writerecords(fp, records, count, skip));
}

// Whether the whole of file is UTF-8, by the loader's rule.
static bool fileutf8(FILE *file)
{
	unsigned char buf[4096];
	size_t held = 0; // the start of a character that the next chunk completes
	size_t n;
	while ((n = fread(buf + held, 1, sizeof buf - held, file)) > 0) {
		int tail = utf8tail(buf, held + n);
		if (tail < 0)
			return false;
		memmove(buf, buf + held + n - tail, tail);
		held = tail;
	}
	return !ferror(file) && held == 0;
}

// Passes the bytes of in through cd into out. The carriage return of a CR LF is dropped and a
// lone one becomes a newline, which separates fields alike. Returns 0 when in holds bytes that
// cd does not take.
static int convertstream(iconv_t cd, FILE *in, FILE *out)
{
	char inbuf[4096], outbuf[2 * sizeof inbuf];
	size_t held = 0; // the start of a character that the next chunk completes
	bool cr = false;
	size_t n;
	while ((n = fread(inbuf + held, 1, sizeof inbuf - held, in)) > 0) {
		char *ip = inbuf, *op = outbuf;
		size_t left = held + n, room = sizeof outbuf;
		if (iconv(cd, &ip, &left, &op, &room) == (size_t)-1 && errno != EINVAL)
			return 0;
		memmove(inbuf, ip, left);
		held = left;
		for (char *c = outbuf; c < op; c++) {
			if (cr && *c != '\n')
				putc('\n', out);
			cr = *c == '\r';
			if (!cr)
				putc(*c, out);
		}
	}
	if (cr)
		putc('\n', out);
	return !ferror(in) && held == 0 && !ferror(out);
}

int convertbank(int bank)
{
	const char *name = bankfile(bank);
	struct stat st;
	if (stat(name, &st) != 0 || !S_ISREG(st.st_mode))
		return 0; // nothing to convert; opening it tells what is wrong
	FILE *in = fopen(name, "r");
	if (in == nullptr)
		return 0;
	int result = 0;
	if (!fileutf8(in)) {
		result = -1;
		iconv_t cd = iconv_open("UTF-8", "GB18030");
		char temp[64];
		rewind(in);
		if (cd != (iconv_t)-1) {
			if (opentemp(name, temp, sizeof temp))
				result = committemp(temp, name, convertstream(cd, in, fp)) ? 1 : -1;
			iconv_close(cd);
		}
	}
	fclose(in);
	return result;
}

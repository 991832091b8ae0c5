#include "change.h"

#include "encoding.h"
#include "format.h"
#include "lock.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Opens the bank file name for reading into *bank, nullptr when there is none (or it is a link
// to nothing, which replacefile refuses). Nothing is read before replacefile has found it a
// regular file.
int openold(const char *name, FILE **bank, Change *change)
{
	*bank = nullptr;
	int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0 && errno == ENOENT)
		return CHANGED;
	if (fd < 0) {
		change->error = errno;
		return UNREADABLE;
	}
	if ((*bank = fdopen(fd, "r")) == nullptr) {
		change->error = errno;
		close(fd);
		return FAILED;
	}
	return CHANGED;
}

// The status of a change whose lock lockbank refused.
int lockstatus(int lock, Change *change)
{
	if (lock == LOCKBUSY)
		return BUSY;
	if (lock == LOCKREAD)
		return READING;
	change->error = errno;
	return NOLOCK;
}

struct Writing {
	BankWriter writer;
	FILE *bank;
	void *context;
	Change *change;
};

// The bank writer as replacefile calls it.
int writebank(FILE *out, void *context, int *error)
{
	const Writing *w = (const Writing *)context;
	int status = w->writer(w->bank, out, w->context, w->change);
	if ((status == FAILED || status == READFAILED) && w->change->error == 0)
		w->change->error = errno;
	*error = w->change->error;
	return status;
}

} // namespace

int changebank(const char *name, BankWriter writer, void *context, Change *change)
{
	*change = {};
	change->synced = 1;
	int lock = lockbank(name, true);
	int status = lock < 0 ? lockstatus(lock, change) : CHANGED;
	FILE *bank = nullptr;
	if (status == CHANGED)
		status = openold(name, &bank, change);
	if (status == CHANGED) {
		Writing writing = {writer, bank, context, change};
		Replace replace;
		replacefile(name, writebank, &writing, &replace);
		status = replace.status;
		change->error = replace.error;
		change->synced = replace.synced;
	}
	if (bank)
		fclose(bank);
	unlockbank(lock);
	change->status = status;
	return status == CHANGED;
}

namespace {

int readfailed(Change *change)
{
	change->error = errno;
	return READFAILED;
}

} // namespace

int readnow(FILE *bank, Test records[BANKSIZE], int *count, int *whole, Change *change)
{
	*count = readbank(bank, records, whole);
	return ferror(bank) ? readfailed(change) : CHANGED;
}

namespace {

// Goes back to the start of the bank; a seek that fails (a network file system can) is a
// failed read, never a bank read from where it stopped.
int restart(FILE *bank, Change *change)
{
	return fseek(bank, 0, SEEK_SET) == 0 ? CHANGED : readfailed(change);
}

// Whether the bank is UTF-8 (*utf8) and, when not, GB18030, read from its start. Returns
// CHANGED, READFAILED or NOTCONVERTIBLE; leaves the bank at its start.
int bankencoding(FILE *bank, bool *utf8, Change *change)
{
	int status = restart(bank, change);
	if (status != CHANGED)
		return status;
	*utf8 = fileutf8(bank);
	if (ferror(bank))
		return readfailed(change);
	if (!*utf8) {
		if ((status = restart(bank, change)) != CHANGED)
			return status;
		bool gb18030 = filegb18030(bank);
		if (ferror(bank))
			return readfailed(change);
		if (!gb18030)
			return NOTCONVERTIBLE;
	}
	return restart(bank, change);
}

} // namespace

int bankroom(const char *name, Change *change)
{
	*change = {};
	FILE *bank = nullptr;
	int lock = lockbank(name, false);
	int lockerror = errno;
	change->status = openold(name, &bank, change);
	// A batch that the write could only refuse is refused before it is typed.
	Replace replace;
	if (change->status == CHANGED && !replaceable(name, &replace)) {
		change->status = replace.status;
		change->error = replace.error;
	} else if (change->status == CHANGED && lock == LOCKNONE) {
		change->status = NOLOCK;
		change->error = lockerror;
	}
	int room = change->status == CHANGED ? BANKSIZE : -1;
	if (bank && room > 0) {
		Test records[BANKSIZE];
		int count, whole;
		change->status = readnow(bank, records, &count, &whole, change);
		room = BANKSIZE - count;
		// Checked only when something could be added, and without writing: a conversion
		// happens with the append itself.
		bool utf8;
		if (change->status == CHANGED && room > 0)
			change->status = bankencoding(bank, &utf8, change);
		if (change->status != CHANGED)
			room = -1;
	}
	if (bank)
		fclose(bank);
	unlockbank(lock);
	return room;
}

namespace {

// Whether the bank file ends in a separator, as one that the system wrote does; an empty file
// needs none either. A last line without its newline would glue a record onto its last field.
// GB18030 has no separator byte inside a character, so this holds for both encodings.
int endsseparated(FILE *bank, bool *separated, Change *change)
{
	*separated = true;
	long size = fseek(bank, 0, SEEK_END) == 0 ? ftell(bank) : -1;
	if (size < 0)
		return readfailed(change);
	if (size == 0)
		return CHANGED;
	if (fseek(bank, -1, SEEK_END) != 0)
		return readfailed(change);
	int c = getc(bank);
	if (c == EOF) {
		change->error = ferror(bank) ? errno : EIO;
		return READFAILED;
	}
	*separated = isseparator(c);
	return CHANGED;
}

} // namespace

int copyrest(FILE *in, FILE *out)
{
	char buf[65536];
	size_t n;
	while ((n = fread(buf, 1, sizeof buf, in)) > 0)
		if (fwrite(buf, 1, n, out) != n)
			return FAILED;
	return ferror(in) ? READFAILED : CHANGED;
}

namespace {

// Copies the bank's bytes to out as they are, or decoded when they are GB18030.
int copybank(FILE *bank, FILE *out, Change *change)
{
	bool utf8;
	int status = bankencoding(bank, &utf8, change);
	if (status != CHANGED)
		return status;
	if (utf8)
		return copyrest(bank, out);
	if (copyfromgb18030(bank, out)) {
		change->converted = 1;
		return CHANGED;
	}
	if (ferror(bank))
		return READFAILED;
	if (ferror(out))
		return FAILED;
	return NOTCONVERTIBLE;
}

} // namespace

int writeappended(FILE *bank, FILE *out, const Test records[], int count, Change *change)
{
	if (bank) {
		bool separated;
		int status = endsseparated(bank, &separated, change);
		if (status == CHANGED)
			status = copybank(bank, out, change);
		if (status != CHANGED)
			return status;
		if (!separated && putc('\n', out) == EOF)
			return FAILED;
	}
	for (int i = 0; i < count; i++)
		if (!writerecord(out, &records[i]))
			return FAILED;
	return CHANGED;
}

namespace {

struct Batch {
	const Test *records;
	int count;
	int skip;
};

int writebatch(FILE *out, const Batch *batch)
{
	for (int i = 0; i < batch->count; i++)
		if (i != batch->skip && !writerecord(out, &batch->records[i]))
			return FAILED;
	return CHANGED;
}

int appendwriter(FILE *bank, FILE *out, void *context, Change *change)
{
	const Batch *batch = (const Batch *)context;
	Test loaded[BANKSIZE];
	int count = 0, whole;
	int status = bank ? readnow(bank, loaded, &count, &whole, change) : CHANGED;
	if (status != CHANGED)
		return status;
	if (count + batch->count > BANKSIZE) {
		change->room = BANKSIZE - count;
		return FULL;
	}
	return writeappended(bank, out, batch->records, batch->count, change);
}

} // namespace

int appendbank(const char *name, const Test records[], int count, Change *change)
{
	Batch batch = {records, count, -1};
	return changebank(name, appendwriter, &batch, change);
}

namespace {

// The bank is rewritten from what the command showed only while the file holds just that.
int replacewriter(FILE *bank, FILE *out, void *context, Change *change)
{
	const Batch *batch = (const Batch *)context;
	if (bank == nullptr)
		return STALE;
	Test now[BANKSIZE];
	int count, whole;
	if (readnow(bank, now, &count, &whole, change) != CHANGED)
		return READFAILED;
	if (!whole || count != batch->count)
		return STALE;
	for (int i = 0; i < count; i++)
		if (!samerecord(&now[i], &batch->records[i]))
			return STALE;
	bool utf8;
	int status = bankencoding(bank, &utf8, change);
	if (status == READFAILED)
		return status;
	change->converted = !utf8;
	return writebatch(out, batch);
}

} // namespace

int replacebank(const char *name, const Test records[], int count, int skip, Change *change)
{
	Batch batch = {records, count, skip};
	return changebank(name, replacewriter, &batch, change);
}

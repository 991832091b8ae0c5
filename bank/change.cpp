#include "change.h"
#include "errortext.h"

#include "encoding.h"
#include "format.h"
#include "lock.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char NOTSYNCED[] = "题库已改动,但未能确认已写入磁盘";
const char CONVERTED[] = "题库文件已转换为UTF-8编码";

enum { TEMPEXTRA = 8 }; // the bytes that a new file's name adds to the bank's: "." and ".XXXXXX"

namespace {

// The file that name is or links to. A bank that does not exist yet is name itself; a link
// to nothing is refused, as the file it names cannot be told. Returns CHANGED, or why not.
int resolvebank(const char *name, char target[PATH_MAX], Change *change)
{
	if (realpath(name, target))
		return CHANGED;
	int error = errno;
	struct stat st;
	if (error == ENOENT && lstat(name, &st) == 0 && S_ISLNK(st.st_mode))
		return DANGLING;
	if (error != ENOENT || strlen(name) >= PATH_MAX) {
		change->error = error == ENOENT ? ENAMETOOLONG : error;
		return FAILED;
	}
	strcpy(target, name);
	return CHANGED;
}

void folderof(const char *path, char folder[PATH_MAX])
{
	const char *slash = strrchr(path, '/');
	if (slash == nullptr)
		strcpy(folder, ".");
	else
		snprintf(folder, PATH_MAX, "%.*s", slash == path ? 1 : (int)(slash - path), path);
}

// Whether a new file may be made beside target, as every change makes one.
bool folderwritable(const char *target)
{
	char folder[PATH_MAX];
	folderof(target, folder);
	return faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) == 0;
}

// A new or renamed directory entry is durable only once the folder itself is synced.
int syncfolder(const char *folder)
{
	int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return 0;
	int ok = fsync(fd) == 0;
	return close(fd) == 0 && ok;
}

// Opens the bank file target for reading into *bank (nullptr when there is none) and tells
// whether it may be changed; *st gets its status.
int openold(const char *target, FILE **bank, struct stat *st, Change *change)
{
	*bank = nullptr;
	int fd = open(target, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0) {
		if (errno == ENOENT)
			return CHANGED;
		change->error = errno;
		return UNREADABLE;
	}
	int status = CHANGED;
	if (fstat(fd, st) != 0) {
		change->error = errno;
		status = FAILED;
	} else if (!S_ISREG(st->st_mode)) {
		status = NOTREGULAR;
	} else if (faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0) {
		// The folder might allow the rename, but a bank its owner made read-only stays so.
		status = READONLY;
	} else if ((*bank = fdopen(fd, "r")) == nullptr) {
		change->error = errno;
		status = FAILED;
	}
	if (*bank == nullptr)
		close(fd);
	return status;
}

// The bytes of the bank's name that the name of its new file keeps: a name near the longest
// that a folder takes is cut (at a character) to leave room for the dot before it and the
// suffix after it.
int tempkeep(const char *base)
{
	return characterboundary(base, std::min<int>(strlen(base), NAME_MAX - TEMPEXTRA));
}

// Whether entry is the name of a new file that opennew made for the bank named base.
bool tempof(const char *base, const char *entry)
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

// Makes the new file beside target under a name of its own, with the permissions of the bank
// it replaces (or of a new file), and opens it into *out. Gives its name in temp.
int opennew(const char *target, const struct stat *old, char temp[PATH_MAX], FILE **out,
		   Change *change)
{
	char folder[PATH_MAX];
	folderof(target, folder);
	const char *base = strrchr(target, '/') ? strrchr(target, '/') + 1 : target;
	if (snprintf(temp, PATH_MAX, "%s/.%.*s.XXXXXX", folder, tempkeep(base), base) >= PATH_MAX) {
		change->error = ENAMETOOLONG;
		return FAILED;
	}
	int fd = mkostemp(temp, O_CLOEXEC);
	if (fd < 0) {
		change->error = errno;
		return errno == EACCES || errno == EPERM || errno == EROFS ? NOFOLDERWRITE : FAILED;
	}
	mode_t mask = umask(0);
	umask(mask);
	mode_t mode = old ? old->st_mode & 07777 : 0666 & ~mask;
	// The bank keeps its group where the user may give it (a teachers' group, say); where
	// not, the mode alone is kept.
	if (old)
		(void)!fchown(fd, (uid_t)-1, old->st_gid);
	if (fchmod(fd, mode) != 0 || (*out = fdopen(fd, "w")) == nullptr) {
		change->error = errno;
		close(fd);
		unlink(temp);
		return FAILED;
	}
	return CHANGED;
}

// Syncs and closes the new file; on success renames it over target, otherwise removes it.
int commitnew(FILE *out, const char *temp, const char *target, int status, Change *change)
{
	if (status == CHANGED && (ferror(out) || fflush(out) != 0 || fsync(fileno(out)) != 0)) {
		change->error = errno;
		status = FAILED;
	}
	if (fclose(out) != 0 && status == CHANGED) {
		change->error = errno;
		status = FAILED;
	}
	if (status == CHANGED && rename(temp, target) != 0) {
		change->error = errno;
		status = FAILED;
	}
	if (status != CHANGED)
		unlink(temp);
	return status;
}

} // namespace

int leftovers(const char *name, bool remove, LeftOver found, void *context)
{
	Change change;
	char target[PATH_MAX], folder[PATH_MAX];
	if (resolvebank(name, target, &change) != CHANGED)
		return -1;
	folderof(target, folder);
	const char *base = strrchr(target, '/') ? strrchr(target, '/') + 1 : target;
	int lock = lockbank(target, remove);
	DIR *dir = lock >= 0 ? opendir(folder) : nullptr;
	if (dir == nullptr) {
		unlockbank(lock);
		return -1;
	}
	int count = 0;
	while (const dirent *entry = readdir(dir)) {
		if (!tempof(base, entry->d_name))
			continue;
		count++;
		int removed = remove && unlinkat(dirfd(dir), entry->d_name, 0) == 0;
		found(entry->d_name, removed, context);
	}
	closedir(dir);
	unlockbank(lock);
	return count;
}

namespace {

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

} // namespace

int changebank(const char *name, BankWriter writer, void *context, Change *change)
{
	*change = {};
	change->synced = 1;
	char target[PATH_MAX];
	int status = resolvebank(name, target, change);
	int lock = status == CHANGED ? lockbank(target, true) : -1;
	if (status == CHANGED && lock < 0)
		status = lockstatus(lock, change);
	FILE *bank = nullptr;
	struct stat old;
	if (status == CHANGED)
		status = openold(target, &bank, &old, change);
	char temp[PATH_MAX];
	FILE *out;
	if (status == CHANGED)
		status = opennew(target, bank ? &old : nullptr, temp, &out, change);
	if (status == CHANGED) {
		status = writer(bank, out, context, change);
		if ((status == FAILED || status == READFAILED) && change->error == 0)
			change->error = errno;
		status = commitnew(out, temp, target, status, change);
	}
	if (bank)
		fclose(bank);
	if (status == CHANGED) {
		// The rename has made the change; a folder that cannot be synced only leaves it
		// less sure to survive a power loss.
		char folder[PATH_MAX];
		folderof(target, folder);
		change->synced = syncfolder(folder);
	}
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
	char target[PATH_MAX];
	FILE *bank = nullptr;
	struct stat st;
	change->status = resolvebank(name, target, change);
	if (change->status != CHANGED)
		return -1;
	int lock = lockbank(target, false);
	int lockerror = errno;
	change->status = openold(target, &bank, &st, change);
	// A batch that the write could only refuse is refused before it is typed.
	if (change->status == CHANGED && lock == LOCKNONE) {
		change->status = NOLOCK;
		change->error = lockerror;
	} else if (change->status == CHANGED && !folderwritable(target))
		change->status = NOFOLDERWRITE;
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
	return ferror(out) ? FAILED : NOTCONVERTIBLE;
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

void changemessage(const Change *change, char *text, size_t size)
{
	switch (change->status) {
	case BUSY:
		snprintf(text, size, "题库正被另一个程序修改,请稍后再试");
		break;
	case READING:
		snprintf(text, size, "题库正被另一个程序读取,请稍后再试");
		break;
	case NOLOCK:
		if (change->error == ENOENT || change->error == ENOTDIR)
			snprintf(text, size, "题库文件所在的文件夹不存在,不能写入");
		else
			snprintf(text, size, "不能锁定题库文件所在的文件夹,不能写入");
		break;
	case DANGLING:
		snprintf(text, size, "题库文件是指向不存在的文件的符号链接,不能写入");
		break;
	case READFAILED:
		snprintf(text, size, "读取题库文件时出错: %s", errortext(change->error));
		break;
	case NOTREGULAR:
		snprintf(text, size, "题库文件不是普通文件,不能使用");
		break;
	case UNREADABLE:
		snprintf(text, size, "不能打开题库文件: %s", errortext(change->error));
		break;
	case READONLY:
		snprintf(text, size, "没有写入题库文件的权限,不能写入");
		break;
	case NOFOLDERWRITE:
		snprintf(text, size, "没有在题库文件所在的文件夹中新建文件的权限,不能写入");
		break;
	case FAILED:
		snprintf(text, size, "写入题库文件时出错: %s", errortext(change->error));
		break;
	case NOTCONVERTIBLE:
		snprintf(text, size, "题库文件不是UTF-8编码且未能转换,不能写入");
		break;
	case FULL:
		snprintf(text, size, "题库中只能再插入%d道题", change->room);
		break;
	case STALE:
		snprintf(text, size, "题库已被另一个程序改动,请重新选择要删除的试题");
		break;
	default:
		snprintf(text, size, "%s", "");
	}
}

#include "attemptlog.h"

#include "../options.h"
#include "../spool.h"

#include "../../bank/format.h"
#include "../../log/logline.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string CHANGED = "在读的时候被换掉、截短或改写了:两遍读到的不一样,没有写出报告;"
			    "请在没有人改动它的时候再试";

// A log's lines, read a buffer at a time, up to a limit; a line is handed out in place, to be
// parsed there.
class LogLines {
public:
	LogLines(FILE *file, long long limit) : file(file), left(limit) {}
	// The next line without its newline; *toolong when it did not fit the buffer, its bytes
	// then dropped. Returns false at the end.
	bool next(char **line, size_t *length, bool *toolong);
	long long consumed = 0; // bytes read so far
	long long last = -1;    // where the line handed out last begins
	long number = 0;        // of the line handed out last, from 1

private:
	void fill();
	FILE *file;
	long long left;
	// A line of the log is at most LOGLINESIZE bytes; a torn one and the whole one after it
	// twice that. Longer ones are no line of a log.
	char buf[8 * LOGLINESIZE];
	size_t start = 0, end = 0;
	long long begins = 0;  // where the line being read begins
	bool dropping = false; // the line being read was too long: its bytes so far are dropped
	bool eof = false;
};

void LogLines::fill()
{
	if (start > 0) {
		memmove(buf, buf + start, end - start);
		end -= start;
		start = 0;
	}
	size_t room = sizeof buf - end;
	if ((long long)room > left)
		room = (size_t)left;
	size_t n = room > 0 ? fread(buf + end, 1, room, file) : 0;
	end += n;
	left -= (long long)n;
	eof = n == 0;
}

bool LogLines::next(char **line, size_t *length, bool *toolong)
{
	for (;;) {
		char *newline = (char *)memchr(buf + start, '\n', end - start);
		// The last line may lack its newline: a torn end, that fails its check, or the rest
		// of a line too long.
		if (newline != nullptr || (eof && (start < end || dropping))) {
			*line = buf + start;
			*length = newline != nullptr ? (size_t)(newline - *line) : end - start;
			size_t used = *length + (newline != nullptr);
			start += used;
			consumed += (long long)used;
			last = begins;
			begins = consumed;
			*toolong = dropping;
			dropping = false;
			number++;
			return true;
		}
		if (eof)
			return false;
		if (start == 0 && end == sizeof buf) {
			// Too long: dropped up to its newline.
			dropping = true;
			consumed += (long long)end;
			start = end = 0;
		}
		fill();
	}
}

// One log, opened for each pass under its shared lock, and what the first pass read of it.
struct Log {
	std::string path;
	Diagnostics d;
	FILE *spooled = nullptr; // standard input, copied to be read twice
	dev_t device = 0;
	ino_t inode = 0;
	long long size = 0;   // bytes when first opened, which the first pass reads at most
	long long length = 0; // bytes the first pass read, which the second reads again
	long long last = -1;  // where the last line the first pass read begins
	long lines = 0;
	explicit Log(const std::string &path) : path(path), d(path == "-" ? "标准输入" : path) {}
	Log(const Log &) = delete;
	~Log()
	{
		if (spooled != nullptr)
			fclose(spooled);
	}
};

// Standard input is read as a file where it is one; else it is copied, up to this size, to be
// read twice.
constexpr size_t LONGESTSPOOL = (size_t)4 << 30;

// The log open at its start for a pass, under its shared lock. Returns nullptr when it cannot be
// (reported); the caller closes what is not log.spooled or stdin, which drops the lock.
FILE *openpass(Log &log, bool first)
{
	if (log.spooled != nullptr)
		return fseeko(log.spooled, 0, SEEK_SET) == 0 ? log.spooled : nullptr;
	bool standard = log.path == "-";
	FILE *in = standard ? stdin : fopen(log.path.c_str(), "re");
	if (in == nullptr) {
		log.d.error(0, std::string("不能打开:") + errortext(errno));
		return nullptr;
	}
	auto fail = [&](const std::string &text) {
		log.d.error(0, text);
		if (!standard)
			fclose(in);
		return nullptr;
	};
	struct stat st;
	if (fstat(fileno(in), &st) != 0)
		return fail(std::string("读取失败:") + errortext(errno));
	if (S_ISDIR(st.st_mode))
		return fail("是文件夹,不是答题记录");
	if (!standard && !S_ISREG(st.st_mode))
		return fail(std::string(filekind(st.st_mode)) + ",不读;只有标准输入(-)可以是管道或设备");
	if (standard && (!S_ISREG(st.st_mode) || lseek(fileno(in), 0, SEEK_CUR) < 0)) {
		std::string error;
		log.spooled = spool(in, LONGESTSPOOL, error);
		if (log.spooled == nullptr)
			return fail(error.empty() ? "长于4 GiB,没有读:标准输入要先复制到临时文件才能读两遍,"
						    "这么长的答题记录请存成文件,给出它的文件名"
						  : error);
		struct stat copy;
		fstat(fileno(log.spooled), &copy);
		log.size = copy.st_size;
		return log.spooled;
	}
	// The exam and exambank append a line at a time under the exclusive lock: the shared one
	// sees only whole lines.
	if (flock(fileno(in), LOCK_SH) != 0)
		return fail(std::string("不能加锁:") + errortext(errno));
	if (fstat(fileno(in), &st) != 0)
		return fail(std::string("读取失败:") + errortext(errno));
	if (first) {
		log.device = st.st_dev;
		log.inode = st.st_ino;
		log.size = st.st_size;
	} else if (st.st_dev != log.device || st.st_ino != log.inode) {
		return fail(CHANGED);
	}
	if (fseeko(in, 0, SEEK_SET) != 0)
		return fail(std::string("读取失败:") + errortext(errno));
	return in;
}

// The folder that holds path, where its bank files are.
std::string folderof(const std::string &path)
{
	size_t slash = path.rfind('/');
	if (path == "-" || slash == std::string::npos)
		return "";
	return path.substr(0, slash + 1);
}

// Loads bank n of folder, when there is one, as the current bank that numbers questions.
void loadbank(BankResults &bank, int n, const std::string &folder)
{
	std::string name = folder + bankfile(n);
	FILE *file = openbank(name.c_str());
	if (file == nullptr)
		return;
	Test records[BANKSIZE];
	int whole;
	bank.count = readbank(file, records, &whole);
	closebank(file);
	bank.present = true;
	bank.file = name;
	bank.records.assign(records, records + bank.count);
	for (int i = 0; i < bank.count; i++) {
		char id[9];
		questionid(&records[i], id);
		bank.ids[i] = (uint32_t)strtoul(id, nullptr, 16);
	}
}

// The value of text when it is exactly count lowercase hex digits. Read for every line, so
// read by hand.
bool hexvalue(const char *text, size_t count, uint64_t *value)
{
	uint64_t v = 0;
	for (size_t i = 0; i < count; i++) {
		char c = text[i];
		int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
		if (digit < 0)
			return false;
		v = v << 4 | (uint64_t)digit;
	}
	*value = v;
	return text[count] == '\0';
}

// The last second of 9999, past which no time of the log's form lies.
constexpr long LATEST = 253402300799;

// The days of a month, from 1, of a year.
int daysin(int year, int month)
{
	static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
	bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
	return days[month - 1] + (month == 2 && leap);
}

// A whole decimal number of text within [low, high].
bool number(const char *text, long low, long high, long *value)
{
	char *end;
	errno = 0;
	long n = strtol(text, &end, 10);
	if (*text == '\0' || *end != '\0' || errno != 0 || n < low || n > high)
		return false;
	*value = n;
	return true;
}

} // namespace

bool parsetime(const char *text, time_t *when, bool *dateonly)
{
	*dateonly = false;
	long seconds;
	if (text[0] == '@')
		return number(text + 1, 0, LATEST, &seconds) && (*when = seconds, true);
	struct tm t = {};
	int used = 0;
	if (sscanf(text, "%4d-%2d-%2d%n", &t.tm_year, &t.tm_mon, &t.tm_mday, &used) != 3 ||
	    used != 10)
		return false;
	const char *rest = text + used;
	if (*rest != '\0') {
		if (*rest != 'T' && *rest != ' ')
			return false;
		used = 0;
		if (sscanf(rest + 1, "%2d:%2d%n", &t.tm_hour, &t.tm_min, &used) != 2 || used != 5)
			return false;
		rest += 1 + used;
		if (*rest == ':') {
			used = 0;
			if (sscanf(rest + 1, "%2d%n", &t.tm_sec, &used) != 1 || used != 2)
				return false;
			rest += 1 + used;
		}
	} else {
		*dateonly = true;
	}
	if (t.tm_year < 1970 || t.tm_mon < 1 || t.tm_mon > 12 || t.tm_mday < 1 ||
	    t.tm_mday > daysin(t.tm_year, t.tm_mon) || t.tm_hour > 23 || t.tm_min > 59 ||
	    t.tm_sec > 60)
		return false;
	t.tm_year -= 1900;
	t.tm_mon -= 1;
	if (*rest == '\0') {
		t.tm_isdst = -1;
		*when = mktime(&t);
		return *when >= 0 && *when <= LATEST;
	}
	long offset = 0;
	if (strcmp(rest, "Z") != 0) {
		int hours, minutes;
		used = 0;
		char sign = rest[0];
		if ((sign != '+' && sign != '-') ||
		    (sscanf(rest + 1, "%2d%n", &hours, &used) != 1 || used != 2))
			return false;
		const char *m = rest + 3 + (rest[3] == ':');
		used = 0;
		if (sscanf(m, "%2d%n", &minutes, &used) != 1 || used != 2 || m[2] != '\0' ||
		    hours > 14 || minutes > 59)
			return false;
		offset = (sign == '-' ? -1 : 1) * (hours * 3600L + minutes * 60L);
	}
	*when = timegm(&t) - offset;
	return *when >= 0 && *when <= LATEST;
}

std::string shownkey(const char *key)
{
	if (*key == '\0')
		return "(空)";
	std::string shown;
	for (const unsigned char *c = (const unsigned char *)key; *c != '\0'; c++) {
		char hex[8];
		if (*c > 0x20 && *c < 0x7F) {
			shown += (char)*c;
			continue;
		}
		snprintf(hex, sizeof hex, "\\x%02x", *c);
		shown += hex;
	}
	return shown;
}

namespace {

// The fields of an answer line that the report uses.
struct Answer {
	uint64_t attempt;
	long place;
	uint32_t question;
	const char *key;
	char answer;
	bool right;
	long milliseconds; // -1 when the line has no time
	char *const *text; // the question and its four options
};

// What an answer line is, as the line alone tells.
enum Fields { GOOD, MALFORMED, MISMARKED, TOOLONG };

Fields answerfields(char *fields[], int n, Answer *a)
{
	long place, right;
	uint64_t question;
	if (n < 14 || !hexvalue(fields[1], 16, &a->attempt) ||
	    !number(fields[3], 1, BANKSIZE, &place) || !hexvalue(fields[4], 8, &question) ||
	    fields[6][0] == '\0' || fields[6][1] != '\0' || fields[6][0] < 'A' ||
	    fields[6][0] > 'D' || !number(fields[7], 0, 1, &right))
		return MALFORMED;
	a->place = place;
	a->question = (uint32_t)question;
	a->key = fields[5];
	a->answer = fields[6][0];
	a->right = right == 1;
	if (!number(fields[8], 0, UINT32_MAX - 1, &a->milliseconds))
		a->milliseconds = -1;
	a->text = fields + 9;
	// The key is the one byte typed, a NUL kept as its escape; it is right when it is the
	// answer in either case, as the exam compares them.
	bool onebyte = a->key[0] != '\0' && a->key[1] == '\0';
	if (!onebyte && strcmp(a->key, "\\x00") != 0)
		return MISMARKED;
	char k = onebyte ? a->key[0] : '\0';
	if (a->right != (k == a->answer || k - 32 == a->answer))
		return MISMARKED;
	if (strlen(a->text[0]) >= QUESTIONSIZE)
		return TOOLONG;
	for (int i = 1; i <= 4; i++)
		if (strlen(a->text[i]) >= OPTIONSIZE)
			return TOOLONG;
	return GOOD;
}

void copyfield(char *to, const char *from, size_t size)
{
	snprintf(to, size, "%s", from);
}

Test recordof(const Answer &a)
{
	Test t;
	copyfield(t.question, a.text[0], sizeof t.question);
	copyfield(t.optiona, a.text[1], sizeof t.optiona);
	copyfield(t.optionb, a.text[2], sizeof t.optionb);
	copyfield(t.optionc, a.text[3], sizeof t.optionc);
	copyfield(t.optiond, a.text[4], sizeof t.optiond);
	t.answer = a.answer;
	return t;
}

// The texts of each question whose identity they were found to give, so that a line of the same
// question is checked by comparing its texts, which costs less than taking their CRC again.
class Identities {
public:
	// Whether the answer's texts give its question's identity.
	bool give(const Answer &a);

private:
	std::unordered_map<uint32_t, Test> found;
};

bool Identities::give(const Answer &a)
{
	const char *const *t = a.text;
	auto known = found.find(a.question);
	if (known != found.end()) {
		const Test &q = known->second;
		return q.answer == a.answer && strcmp(q.question, t[0]) == 0 &&
		       strcmp(q.optiona, t[1]) == 0 && strcmp(q.optionb, t[2]) == 0 &&
		       strcmp(q.optionc, t[3]) == 0 && strcmp(q.optiond, t[4]) == 0;
	}
	if (questionidof(t[0], t + 1, a.answer) != a.question)
		return false;
	found.emplace(a.question, recordof(a));
	return true;
}

int indexof(std::vector<std::string> &names, std::unordered_map<std::string, int> &index,
	    const char *name)
{
	auto [at, added] = index.try_emplace(name, (int)names.size());
	if (added)
		names.push_back(name);
	return at->second;
}

// Why an answer of a known attempt is not counted in it, as its earlier lines tell.
enum Place { COUNTS, COPIED, ANSWERED, PASTCOUNT };

// Which place answer a takes in attempt, marking it taken when it counts. Both passes ask it
// of the same lines in the same order, and so count the same answers.
Place takeplace(Attempt &attempt, const Answer &a, long at)
{
	if (at > attempt.repeatat)
		return COPIED;
	if (a.place > attempt.asked)
		return PASTCOUNT;
	uint64_t bit = 1ull << (a.place - 1);
	if (attempt.places & bit)
		return ANSWERED;
	attempt.places |= bit;
	return COUNTS;
}

// The reading of every log, line by line, in two passes.
class Reader {
public:
	Reader(const Selection &selection, Results &results) : sel(selection), r(results) {}
	void first(Log &log);
	void second(Log &log);
	// Chooses the attempts that count, between the passes.
	void choose();
	// Has the second pass read again to take the item statistics without rapid guesses.
	void withoutrapid();

private:
	using Visit = void (Reader::*)(char *fields[], int n, Diagnostics &d, long line);
	void pass(Log &log, bool first, Visit visit);
	void begin(char *fields[], int n, Diagnostics &d, long line);
	void answer(char *fields[], int n, Diagnostics &d, long line);
	void end(char *fields[], int n, Diagnostics &d, long line);
	void count(char *fields[], int n, Diagnostics &d, long line);
	Attempt *known(uint64_t id, const char *name, Diagnostics *d, long line);
	bool late(const Attempt &attempt, char *fields[]) const;
	void regrade(const Attempt &attempt, Answer &a);
	bool skipped(const char *line, size_t length) const;
	const Selection &sel;
	Results &r;
	std::unordered_map<std::string, int> students, hosts;
	long at = 0; // the place of the line being read among all the logs' lines
	std::vector<long> torn; // the places of torn lines
	Identities identities;
	std::vector<uint32_t> filled[2]; // answers stored of each counted attempt's row
	bool again = false; // the second pass is read again, for the items alone
};

void Reader::pass(Log &log, bool first, Visit visit)
{
	FILE *file = openpass(log, first);
	if (file == nullptr)
		return;
	LogLines lines(file, first ? log.size : log.length);
	char *line;
	size_t length;
	bool toolong;
	while (lines.next(&line, &length, &toolong)) {
		at++;
		if (!first && skipped(line, length))
			continue;
		char *fields[LOGFIELDS];
		int tornline = 0;
		int n = toolong ? -1 : parselogline(line, length, fields, &tornline);
		if (n < 0) {
			// A blank line at the very end of a log is no damage worth a word.
			if (first && !(length == 0 && !toolong))
				log.d.warning(lines.number, toolong ? "这一行太长,不是答题记录,不计入"
								    : "这一行未通过校验(不完整或被改动过),不计入");
			continue;
		}
		if (tornline && first) {
			log.d.warning(lines.number, "这一行的开头不完整,不计入;其后完整的一行照常计入");
			torn.push_back(at);
		}
		(this->*visit)(fields, n, log.d, lines.number);
	}
	if (ferror(file))
		log.d.error(0, std::string("读取失败:") + errortext(errno));
	else if (first) {
		log.length = lines.consumed;
		log.lines = lines.number;
		log.last = lines.last;
	} else if (lines.consumed != log.length || lines.number != log.lines ||
		   lines.last != log.last) {
		log.d.error(0, CHANGED);
	}
	if (file != stdin && file != log.spooled)
		fclose(file); // which drops the lock
}

void Reader::first(Log &log)
{
	pass(log, true, &Reader::begin);
}

void Reader::second(Log &log)
{
	pass(log, false, &Reader::count);
}

// The attempt that id names, when its begin line came before this one; otherwise says so
// with d, naming it by name.
Attempt *Reader::known(uint64_t id, const char *name, Diagnostics *d, long line)
{
	auto found = r.byid.find(id);
	if (found != r.byid.end() && r.attempts[found->second].beginat < at)
		return &r.attempts[found->second];
	if (d != nullptr)
		d->warning(line, std::string("答题") + name + "前面没有开始的记录,这一行不计入",
			   "答题……前面没有开始的记录,这一行不计入");
	return nullptr;
}

// Whether the answer line of fields came past the time limit of attempt, by its own time.
bool Reader::late(const Attempt &attempt, char *fields[]) const
{
	time_t when;
	bool dateonly;
	return sel.timelimit > 0 && parsetime(fields[2], &when, &dateonly) &&
	       when - attempt.began > sel.timelimit;
}

// Whether key, as typed, is the answer, as the exam compares them: in either case.
bool rightkey(const char *key, char answer)
{
	char k = key[0] != '\0' && key[1] == '\0' ? key[0] : '\0';
	return k == answer || k - 32 == answer;
}

// An answer to a question that the current bank holds with the same text and options but
// another answer is to that question, its key mended since: graded by the current key, and the
// question named among the regraded. The log keeps what it says.
void Reader::regrade(const Attempt &attempt, Answer &a)
{
	BankResults &bank = r.banks[attempt.bank - 1];
	uint32_t *end = bank.ids + bank.count;
	if (!sel.regrade || std::find(bank.ids, end, a.question) != end)
		return;
	for (int i = 0; i < bank.count; i++) {
		const Test &t = bank.records[i];
		if (t.answer == a.answer || strcmp(t.question, a.text[0]) != 0 ||
		    strcmp(t.optiona, a.text[1]) != 0 || strcmp(t.optionb, a.text[2]) != 0 ||
		    strcmp(t.optionc, a.text[3]) != 0 || strcmp(t.optiond, a.text[4]) != 0)
			continue;
		auto said = std::find_if(bank.regraded.begin(), bank.regraded.end(), [&](auto &g) {
			return g.number == i + 1 && g.was == a.answer;
		});
		if (said == bank.regraded.end() && attempt.selected)
			bank.regraded.push_back({i + 1, a.answer, t.answer});
		a.question = bank.ids[i];
		a.answer = t.answer;
		a.right = rightkey(a.key, t.answer);
		return;
	}
}

// Whether the second pass can pass over a line without parsing it: it reads again only the
// answers of the attempts that count or that -u reviews, and a torn line, whose whole part may
// be any line.
bool Reader::skipped(const char *line, size_t length) const
{
	static const char kind[] = "answer\t";
	const size_t n = sizeof kind - 1;
	if (std::binary_search(torn.begin(), torn.end(), at))
		return false;
	if (length < n + 17 || memcmp(line, kind, n) != 0 || line[n + 16] != '\t')
		return true;
	char id[17];
	memcpy(id, line + n, 16);
	id[16] = '\0';
	uint64_t value;
	auto found = r.byid.end();
	if (hexvalue(id, 16, &value))
		found = r.byid.find(value);
	if (found == r.byid.end())
		return true;
	const Attempt &a = r.attempts[found->second];
	return !a.counted && !(a.selected && !sel.user.empty());
}

void Reader::begin(char *fields[], int n, Diagnostics &d, long line)
{
	if (strcmp(fields[0], "answer") == 0)
		return answer(fields, n, d, line);
	if (strcmp(fields[0], "end") == 0)
		return end(fields, n, d, line);
	if (strcmp(fields[0], "begin") != 0)
		return; // a change of a bank, or a kind of line the report does not use
	Attempt a;
	long bank, asked;
	bool dateonly;
	if (n < 8 || !hexvalue(fields[1], 16, &a.id) || !parsetime(fields[2], &a.began, &dateonly) ||
	    dateonly || !number(fields[5], 1, 2, &bank) || !number(fields[7], 1, BANKSIZE, &asked)) {
		d.warning(line, "这一行开始答题的记录字段不对,不计入");
		return;
	}
	if (auto found = r.byid.find(a.id); found != r.byid.end()) {
		Attempt &was = r.attempts[found->second];
		was.repeatat = std::min(was.repeatat, at);
		d.warning(line, std::string("答题") + fields[1] + "已经开始过,这一行和其后它的答题都不计入",
			  "答题……已经开始过,这一行和其后它的答题都不计入");
		return;
	}
	a.bank = (int)bank;
	a.asked = (int)asked;
	a.beginat = at;
	copyfield(a.time, fields[2], sizeof a.time);
	a.student = indexof(r.students, students, fields[3]);
	a.host = indexof(r.hosts, hosts, fields[4]);
	a.selected = (sel.bank == 0 || sel.bank == a.bank) &&
		     (sel.user.empty() || sel.user == fields[3]) && a.began >= sel.since &&
		     a.began <= sel.until;
	r.byid.emplace(a.id, r.attempts.size());
	r.attempts.push_back(a);
}

void Reader::answer(char *fields[], int n, Diagnostics &d, long line)
{
	Answer a;
	switch (answerfields(fields, n, &a)) {
	case GOOD:
		break;
	case MALFORMED:
		return d.warning(line, "这一行答题的记录字段不对,不计入");
	case MISMARKED:
		return d.warning(line, "这一行记的对错与所按的键和答案不符,不计入");
	case TOOLONG:
		return d.warning(line, "这一行的题目或选项比题库容得下的长,不计入");
	}
	if (!identities.give(a))
		return d.warning(line, std::string("这一行的题目与它的标识") + fields[4] + "不符,不计入",
				 "这一行的题目与它的标识不符,不计入");
	Attempt *attempt = known(a.attempt, fields[1], &d, line);
	if (attempt == nullptr)
		return;
	Place place = takeplace(*attempt, a, at);
	std::string name = place == COUNTS ? "" : std::string("答题") + fields[1];
	switch (place) {
	case COUNTS:
		break;
	case COPIED:
		return d.warning(line, name + "的开始记录重复了,其后它的答题是重复的记录,这一行不计入",
				 "答题……的开始记录重复了,其后它的答题是重复的记录,这一行不计入");
	case ANSWERED:
		return d.warning(line, name + "的第" + std::to_string(a.place) + "题已经计入过,这一行不计入",
				 "答题……的第……题已经计入过,这一行不计入");
	case PASTCOUNT:
		return d.warning(line, name + "只要求答" + std::to_string(attempt->asked) + "题,没有第" +
					       std::to_string(a.place) + "题,这一行不计入",
				 "答题……只要求答……题,这一行的题号超出了,不计入");
	}
	attempt->answered++;
	attempt->loggedright += a.right;
	regrade(*attempt, a);
	if (a.milliseconds >= 0)
		attempt->milliseconds += a.milliseconds;
	else
		attempt->untimed = true;
	// An answer past the time limit is wrong, and no answer of the question for KR-20.
	if (late(*attempt, fields)) {
		attempt->late++;
		return;
	}
	attempt->right += a.right;
	attempt->intime |= 1ull << (a.place - 1);
	if (a.right)
		attempt->rightat |= 1ull << (a.place - 1);
	const BankResults &bank = r.banks[attempt->bank - 1];
	for (int i = 0; i < bank.count; i++)
		if (bank.ids[i] == a.question) {
			attempt->drawn |= 1ull << i;
			attempt->rightnow += a.right;
		}
}

void Reader::end(char *fields[], int n, Diagnostics &d, long line)
{
	long score, answered;
	uint64_t id;
	if (n < 5 || !hexvalue(fields[1], 16, &id) || !number(fields[4], 0, BANKSIZE, &answered) ||
	    !number(fields[3], 0, answered, &score)) {
		d.warning(line, "这一行结束答题的记录字段不对,不计入");
		return;
	}
	Attempt *attempt = known(id, fields[1], &d, line);
	if (attempt == nullptr)
		return;
	std::string name = std::string("答题") + fields[1];
	if (attempt->finished) {
		d.warning(line, name + "已经结束过,这一行不计入", "答题……已经结束过,这一行不计入");
		return;
	}
	attempt->finished = true;
	// A lost answer line (a full disk, a line edited) shows here: the end keeps its own count.
	if (score != attempt->loggedright || answered != attempt->answered)
		d.warning(line, name + "结束时记的是答对" + std::to_string(score) + "/" +
					std::to_string(answered) + "题,而计入的答题记录是" +
					std::to_string(attempt->loggedright) + "/" +
					std::to_string(attempt->answered) + "题",
			  "答题……结束时记的答对题数与计入的答题记录不同");
	if (attempt->answered == 0)
		d.warning(line, name + "没有一道题计入,不计入统计", "答题……没有一道题计入,不计入统计");
}

void Reader::count(char *fields[], int n, Diagnostics &, long)
{
	Answer a;
	if (strcmp(fields[0], "answer") != 0 || answerfields(fields, n, &a) != GOOD ||
	    !identities.give(a))
		return;
	Attempt *attempt = known(a.attempt, fields[1], nullptr, 0);
	if (attempt == nullptr || !attempt->selected || takeplace(*attempt, a, at) != COUNTS)
		return;
	regrade(*attempt, a);
	BankResults &bank = r.banks[attempt->bank - 1];
	int number = 0;
	for (int i = 0; i < bank.count && number == 0; i++)
		if (bank.ids[i] == a.question)
			number = i + 1;
	bool tardy = late(*attempt, fields);
	if (attempt->counted && !again && number > 0) {
		size_t cell = (size_t)attempt->row * bank.count + number - 1;
		bank.marks[cell] = a.right && !tardy ? '1' : '0';
		bank.typed[cell] = shownkey(a.key);
	}
	if (tardy)
		return; // a late answer is in its attempt's score alone
	if (!sel.user.empty() && !a.right && !again) {
		auto [reviewed, added] = r.reviewedbyid.try_emplace(a.question, (int)r.reviewed.size());
		if (added)
			r.reviewed.push_back(recordof(a));
		r.wrong.push_back({(size_t)(attempt - r.attempts.data()), (int)a.place, number,
				   shownkey(a.key), reviewed->second});
	}
	if (!attempt->counted)
		return;
	auto [found, added] = bank.byid.try_emplace(a.question, (int)bank.questions.size());
	if (added) {
		LoggedQuestion q;
		q.id = a.question;
		q.number = number;
		q.record = recordof(a);
		bank.questions.push_back(q);
	}
	LoggedQuestion &q = bank.questions[found->second];
	std::vector<uint32_t> &filled = this->filled[attempt->bank - 1];
	if (again) {
		if (a.milliseconds >= 0 && a.milliseconds < q.rapidbelow)
			return;
	} else if (filled[attempt->row] < (uint32_t)attempt->answered) {
		size_t slot = bank.start[attempt->row] + filled[attempt->row]++;
		bank.codes[slot] = (uint32_t)found->second << 1 | (a.right ? 1u : 0u);
		bank.times[slot] = a.milliseconds >= 0 ? (uint32_t)a.milliseconds : UINT32_MAX;
	}
	char k = a.key[0] != '\0' && a.key[1] == '\0' ? a.key[0] : '\0';
	int choice = k >= 'A' && k <= 'D' ? k - 'A' : k >= 'a' && k <= 'd' ? k - 'a' : 4;
	int intime = attempt->answered - attempt->late;
	double rest = intime > 1 ? (double)(attempt->right - a.right) / (intime - 1) : std::nan("");
	q.item.add({a.right, choice, rest, attempt->group, attempt->complete});
}

// Which attempts of the paper's count count: of each student in each bank, the first begun,
// finished or not, so that leaving a hard draw unfinished gains no second try; or the last,
// the best, the first or all of the finished ones, as the selection says.
void Reader::choose()
{
	std::unordered_map<long, size_t> chosen;
	for (size_t i = 0; i < r.attempts.size(); i++) {
		Attempt &a = r.attempts[i];
		// The second pass takes the places anew, as the first did.
		a.places = 0;
		// A finished attempt of no counted answer has no score to count.
		if (!a.selected || !a.ofcount(sel) || (a.finished && a.answered == 0) ||
		    (!a.finished && sel.which != Selection::FIRST))
			continue;
		if (sel.which == Selection::ALL) {
			a.counted = true;
			continue;
		}
		auto [at, added] = chosen.try_emplace(a.student * 2L + a.bank - 1, i);
		const Attempt &was = r.attempts[at->second];
		bool earliest = sel.which == Selection::FIRST || sel.which == Selection::FIRSTFINISHED;
		if (!added && ((earliest && a.began < was.began) ||
			       (sel.which == Selection::LAST && a.began >= was.began) ||
			       (sel.which == Selection::BEST && a.score() > was.score())))
			at->second = i;
	}
	for (auto [key, i] : chosen)
		r.attempts[i].counted = true;
	at = 0; // the second pass counts the lines again
	for (int b = 0; b < 2; b++) {
		BankResults &bank = r.banks[b];
		std::vector<size_t> counted;
		for (size_t i = 0; i < r.attempts.size(); i++)
			if (r.attempts[i].counted && r.attempts[i].bank == b + 1) {
				counted.push_back(i);
				bank.scores.push_back(r.attempts[i].score());
			}
		std::vector<int8_t> groups = upperlower(bank.scores);
		// A row for each counted attempt's answers, of the length the first pass found.
		bank.start.push_back(0);
		for (size_t j = 0; j < counted.size(); j++) {
			Attempt &a = r.attempts[counted[j]];
			a.row = (long)j;
			bank.rows.push_back(counted[j]);
			bank.start.push_back(bank.start.back() + (size_t)a.answered);
		}
		bank.codes.assign(bank.start.back(), UINT32_MAX); // a slot that no answer filled
		bank.times.assign(bank.start.back(), UINT32_MAX);
		bank.marks.assign(counted.size() * bank.count, '\0');
		bank.typed.assign(counted.size() * bank.count, "");
		filled[b].assign(counted.size(), 0);
		for (size_t j = 0; j < counted.size(); j++) {
			Attempt &a = r.attempts[counted[j]];
			a.group = groups[j];
			a.complete = bank.present && bank.count >= 2 &&
				     std::popcount(a.drawn) == bank.count;
		}
	}
}

void Reader::withoutrapid()
{
	for (int b = 0; b < 2; b++)
		for (LoggedQuestion &q : r.banks[b].questions)
			q.item = Item();
	for (Attempt &a : r.attempts)
		a.places = 0; // taken anew, as the second pass took them
	again = true;
	at = 0;
}

// KR-20 of p items and the SEM in percentage points, from the totals of the attempts and the
// sum of the items' variances; false when it cannot be given.
bool setkr20(BankResults &bank, int p, const std::vector<double> &totals, double items)
{
	Summary t = summarize(totals);
	double k = totals.size() >= 2 ? kr20(p, items, t.sd * t.sd) : std::nan("");
	if (std::isnan(k))
		return false;
	bank.kr20 = k;
	bank.sem = t.sd * std::sqrt(1 - k) * 100.0 / p;
	bank.kr20attempts = (long)totals.size();
	bank.kr20items = p;
	return true;
}

// KR-20 over the counted attempts of the paper's count, or else of the count most asked for,
// that answered each of its places in time, each place an item: the reliability of random
// papers, whose questions differ from attempt to attempt.
bool placeskr20(Results &r, int b, int count)
{
	BankResults &bank = r.banks[b];
	if (count == 0) {
		std::unordered_map<int, long> asked;
		for (const Attempt &a : r.attempts) {
			if (!a.counted || a.bank != b + 1)
				continue;
			long n = ++asked[a.asked];
			if (n > asked[count])
				count = a.asked;
		}
	}
	if (count < 2)
		return false;
	uint64_t all = (1ull << count) - 1; // count is at most BANKSIZE
	std::vector<double> totals;
	long right[BANKSIZE] = {};
	for (const Attempt &a : r.attempts) {
		if (!a.counted || a.bank != b + 1 || a.asked != count || a.intime != all)
			continue;
		totals.push_back(std::popcount(a.rightat));
		for (int p = 0; p < count; p++)
			right[p] += a.rightat >> p & 1;
	}
	double items = 0;
	for (int p = 0; p < count; p++)
		items += markvariance(right[p], (long)totals.size());
	return setkr20(bank, count, totals, items);
}

// KR-20 over the attempts of each bank that answered each of its current questions, on those
// questions alone: what they answered of questions since deleted is not in it; else over the
// places of its papers of one count.
void reliability(Results &r, const Selection &sel)
{
	for (int b = 0; b < 2; b++) {
		BankResults &bank = r.banks[b];
		bank.kr20 = bank.sem = std::nan("");
		std::vector<double> totals;
		for (const Attempt &a : r.attempts)
			if (a.complete && a.bank == b + 1)
				totals.push_back(a.rightnow);
		double items = 0;
		for (const LoggedQuestion &q : bank.questions)
			if (q.number > 0)
				items += markvariance(q.item.completeright(), (long)totals.size());
		if (setkr20(bank, bank.count, totals, items))
			bank.kr20kind = BankResults::WHOLEBANK;
		else if (placeskr20(r, b, sel.count))
			bank.kr20kind = BankResults::PLACES;
		else
			bank.kr20attempts = (long)totals.size();
	}
}

} // namespace

int readlogs(const std::vector<std::string> &paths, const Selection &selection, Results &results)
{
	std::vector<std::unique_ptr<Log>> logs;
	for (const std::string &path : paths) {
		logs.push_back(std::make_unique<Log>(path));
		for (int b = 0; b < 2; b++)
			if (!results.banks[b].present)
				loadbank(results.banks[b], b + 1, folderof(path));
	}
	Reader reader(selection, results);
	for (auto &log : logs) {
		reader.first(*log);
		if (log->d.errors() > 0)
			return USAGE;
	}
	reader.choose();
	for (int b = 0; b < 2; b++) {
		bool used = false;
		for (const Attempt &a : results.attempts)
			used |= a.selected && a.bank == b + 1;
		if (used && !results.banks[b].present)
			logs[0]->d.warning(0, std::string("旁边没有题库文件") + bankfile(b + 1) +
						      ": 题目按答题记录中的文字列出,都标为不在题库中,也算不出信度");
	}
	for (auto &log : logs)
		reader.second(*log);
	for (BankResults &bank : results.banks) {
		std::sort(bank.regraded.begin(), bank.regraded.end(),
			  [](auto &x, auto &y) { return x.number < y.number; });
		for (const BankResults::Regraded &g : bank.regraded)
			for (LoggedQuestion &q : bank.questions)
				if (q.number == g.number && q.was == 0)
					q.was = g.was;
	}
	reliability(results, selection);
	answertimes(results);
	if (selection.droprapid) {
		reader.withoutrapid();
		for (auto &log : logs)
			reader.second(*log);
	}
	fairscores(results, selection.droprapid);
	for (auto &log : logs)
		if (log->d.errors() > 0)
			return USAGE;
	return 0;
}

// exambank record: makes the attempt log, examresults.txt, in the current folder, for the
// setup that the installed exam is in.
#include "../bank/errortext.h"
#include "../bank/record.h"
#include "../log/resultlog.h"
#include "commands.h"
#include "diagnostics.h"
#include "installation.h"
#include "options.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The group that the exam beside this program is installed setgid to; -1 when it is not.
gid_t examgroup()
{
	std::string folder = programfolder();
	struct stat st;
	if (folder.empty() || stat((folder + "/exam").c_str(), &st) != 0 || !(st.st_mode & S_ISGID))
		return (gid_t)-1;
	return st.st_gid;
}

std::string groupname(gid_t gid)
{
	struct group *g = getgrgid(gid);
	return g != nullptr ? g->gr_name : std::to_string(gid);
}

// The group and mode that record gives the log: with a setgid exam, the group's and 0620, which
// only the teacher may read and only through the exam anyone else may append to; otherwise
// 0622, which every user may append to and only the teacher read.
struct Setup {
	gid_t group; // -1 without a setgid exam
	mode_t mode;
};

Setup wanted()
{
	gid_t group = examgroup();
	return {group, (mode_t)(group == (gid_t)-1 ? 0622 : 0620)};
}

// Says who may write the log, which record made now (made) or found as it would make it. In
// the plain setup a log found with a group's write alone (a teacher's chgrp and chmod 0620) is
// the group's to append to.
void tellwho(const Setup &s, gid_t group, bool made)
{
	const char *what = made ? "已建立" : "已经有了,没有改动";
	if (s.group != (gid_t)-1)
		printf("%s: %s,属于你和组%s,权限%04o: 只有你能读;别的用户只能通过以setgid安装的"
		       "exam追加答题记录,不能读、改或删除记录\n",
		       RESULTLOG, what, groupname(s.group).c_str(), s.mode);
	else if (s.mode & S_IWOTH)
		printf("%s: %s,权限%04o: 只有你能读;所有用户都能追加写入(exam没有以setgid安装,"
		       "信得过的用户才这样用)\n",
		       RESULTLOG, what, s.mode);
	else
		printf("%s: %s,属于你和组%s,权限%04o: 只有你能读;组%s的用户都能追加写入(exam没有以"
		       "setgid安装,信得过的用户才这样用)\n",
		       RESULTLOG, what, groupname(group).c_str(), s.mode, groupname(group).c_str());
}

// Gives the new log its group and mode, and says what was made.
int setup(int fd, const Setup &s, Diagnostics &d)
{
	if (s.group != (gid_t)-1 && fchown(fd, (uid_t)-1, s.group) != 0) {
		d.error(0, "不能把文件的组设为" + groupname(s.group) + ":" + errortext(errno) +
				   "(要是这个组的成员才行)");
		return USAGE;
	}
	// The mode is set whatever the umask, which would take the others' write away.
	if (fchmod(fd, s.mode) != 0 || fsync(fd) != 0) {
		d.error(0, std::string("写入失败:") + errortext(errno));
		return USAGE;
	}
	tellwho(s, (gid_t)-1, true);
	return 0;
}

const char UNCHANGED[] = ",没有改动";

// Whether a line, without its newline, is one of the log's: it passes its check, or is a line
// torn by a failed write that the next write completed (logline.h).
bool logline(const std::string &text)
{
	if (text.size() >= LOGLINESIZE)
		return false;
	char line[LOGLINESIZE];
	memcpy(line, text.data(), text.size());
	char *fields[LOGFIELDS];
	int torn;
	return parselogline(line, text.size(), fields, &torn) >= 0;
}

// Whether the file open in fd holds an attempt log: nothing, or lines of the log, the last of
// which a write cut short may have left without its end. Reports at its line what is not.
bool holdslog(int fd, Diagnostics &d)
{
	FILE *file = fdopen(fd, "r");
	if (file == nullptr) {
		close(fd);
		d.error(0, std::string("不能读取:") + errortext(errno) + UNCHANGED);
		return false;
	}
	std::string line;
	long number = 0;
	bool cut = false, other = false;
	for (;;) {
		int c;
		line.clear();
		while ((c = getc(file)) != EOF && c != '\n')
			if (line.size() < LOGLINESIZE)
				line += (char)c;
		if (c == EOF && line.empty())
			break;
		number++;
		cut = c == EOF;
		if (cut || (other = !logline(line)))
			break;
	}
	bool failed = ferror(file);
	int error = errno;
	fclose(file);
	if (failed) {
		d.error(0, std::string("读取失败:") + errortext(error) + UNCHANGED);
		return false;
	}
	// A file of one line without its end is some other text, not a log that a write cut short.
	if (other || (cut && number == 1)) {
		d.error(number, std::string("这一行不是答题记录的行:这个文件不是exam的答题记录") +
					UNCHANGED);
		return false;
	}
	return true;
}

// Reports what of the log st differs from what record gives it; returns whether nothing does.
bool keptas(const struct stat &st, const Setup &s, Diagnostics &d)
{
	bool ok = true;
	if (st.st_uid != getuid()) {
		struct passwd *owner = getpwuid(st.st_uid);
		std::string name = owner != nullptr ? owner->pw_name : std::to_string(st.st_uid);
		d.error(0, "属于用户" + name + ",不是你:只有" + name + "能读这个答题记录" + UNCHANGED);
		ok = false;
	}
	if (s.group != (gid_t)-1 && st.st_gid != s.group) {
		d.error(0, "属于组" + groupname(st.st_gid) + ",不是exam安装所用的组" +
				   groupname(s.group) + ":exam写不进去(用chgrp " + groupname(s.group) +
				   " " + RESULTLOG + "改正)" + UNCHANGED);
		ok = false;
	}
	// Without a setgid exam, a group's write alone (0620) is a mode record keeps too.
	mode_t mode = st.st_mode & 07777;
	if (mode != s.mode && !(s.group == (gid_t)-1 && mode == 0620)) {
		char text[128];
		snprintf(text, sizeof text, "权限是%04o,不是%04o(用chmod %04o %s改正)",
			 (unsigned)mode, (unsigned)s.mode, (unsigned)s.mode, RESULTLOG);
		d.error(0, text + std::string(UNCHANGED));
		ok = false;
	}
	return ok;
}

// What is there already where the log goes. Returns 0 when it is a log that the exam can write,
// held as record would have made it, which it then says; otherwise reports what is there and
// returns USAGE, having changed nothing.
int existing(const Setup &s, Diagnostics &d)
{
	struct stat st;
	if (lstat(RESULTLOG, &st) != 0) {
		d.error(0, std::string("不能读取:") + errortext(errno) + UNCHANGED);
		return USAGE;
	}
	if (S_ISLNK(st.st_mode)) {
		char target[PATH_MAX];
		ssize_t n = readlink(RESULTLOG, target, sizeof target - 1);
		struct stat to;
		bool dangling = stat(RESULTLOG, &to) != 0;
		d.error(0, std::string("是指向") + (dangling ? "不存在的" : "") +
				   std::string(target, n > 0 ? n : 0) +
				   "的符号链接:exam不通过符号链接写答题记录" + UNCHANGED);
		return USAGE;
	}
	if (!S_ISREG(st.st_mode)) {
		d.error(0, std::string(filekind(st.st_mode)) + ",不是答题记录" + UNCHANGED);
		return USAGE;
	}
	// Opened without following a link or waiting on a FIFO, should one have taken its place.
	int fd = open(RESULTLOG, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
		d.error(0, std::string("不能读取:") + errortext(fd < 0 ? errno : EINVAL) + UNCHANGED);
		if (fd >= 0)
			close(fd);
		return USAGE;
	}
	if (!holdslog(fd, d) || !keptas(st, s, d))
		return USAGE;
	tellwho({s.group, (mode_t)(st.st_mode & 07777)}, st.st_gid, false);
	return 0;
}

// A log in a folder that other users may write can be removed or replaced by them, whatever
// its own mode; a sticky folder (like /tmp) lets each remove only their own files.
void warnopenfolder(Diagnostics &d)
{
	struct stat st;
	if (stat(".", &st) == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))
		d.warning(0, "别的用户也能写这个文件夹,能删除或换掉记录:用chmod +t或chmod go-w防止");
}

// Gives each bank file of the folder to the group of the setgid exam, mode 0640, so that
// students sit exams on it through the exam, which opens it with its group, but cannot read its
// answers. Only the file's owner may do that; a link or anything but a regular file is refused,
// as the exam never opens a bank through one with its group. Returns 0 or USAGE (reported).
int protectbanks(gid_t group)
{
	int status = 0;
	for (int n = 1; n <= 2; n++) {
		const char *name = bankfile(n);
		Diagnostics d(name);
		int fd = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
		if (fd < 0 && errno == ENOENT)
			continue;
		struct stat st;
		int error = fd < 0 ? errno : fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : 0;
		if (error == 0 && st.st_uid != geteuid()) {
			d.error(0, "不是你的文件,只有它的主人能把它交给组" + groupname(group));
			status = USAGE;
		} else if (error != 0 || fchown(fd, (uid_t)-1, group) != 0 || fchmod(fd, 0640) != 0) {
			d.error(0, std::string("不能保护:") + errortext(error != 0 ? error : errno));
			status = USAGE;
		} else {
			printf("%s: 属于你和组%s,权限0640: 学生只能通过exam答题和列出题目,读不到答案\n",
			       name, groupname(group).c_str());
		}
		if (fd >= 0)
			close(fd);
	}
	return status;
}

const char recordusage[] =
	"用法: exambank record [--protect-banks]\n"
	"在当前文件夹建立答题记录examresults.txt: 此后在这个文件夹里的每次答题和对题库的\n"
	"每次改动都记在里面。已有的记录从不覆盖。exam以setgid安装(组exam)时, 记录属于你\n"
	"和这个组, 权限0620, 只有你能读, 学生只能通过exam追加; 否则权限0622, 所有用户都能\n"
	"追加写入, 只有你能读。已有的examresults.txt只在是这样的、exam能写的答题记录时留用,\n"
	"否则报错, 什么也不改。\n"
	"\n"
	"      --protect-banks  exam以setgid安装时, 把这个文件夹的两个题库也交给这个组, 权限\n"
	"                       0640: 学生只能通过exam答题和列出题目, 读不到答案\n"
	"  -h, --help           显示这段说明\n"
	"\n"
	"退出状态: 0 建立了或已经有了, 2 用法错误、文件建立不了或已有的不是这样的记录。\n";

// Makes the log as s has it, or finds it there so. Returns 0 or USAGE (reported).
int makelog(const Setup &s)
{
	Diagnostics d(RESULTLOG);
	int status;
	int fd = open(RESULTLOG, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (fd < 0 && errno == EEXIST) {
		status = existing(s, d);
	} else if (fd < 0) {
		d.error(0, std::string("不能建立:") + errortext(errno));
		return USAGE;
	} else {
		status = setup(fd, s, d);
		close(fd);
		if (status != 0)
			unlink(RESULTLOG);
	}
	if (status == 0)
		warnopenfolder(d);
	return status;
}

} // namespace

int recordcommand(int argc, char *argv[])
{
	static const option longopts[] = {
		{"protect-banks", no_argument, nullptr, 'p'},
		{"help", no_argument, nullptr, 'h'},
		{},
	};
	bool protect = false;
	Options options(argc, argv, "h", longopts);
	for (int c; (c = options.next()) != -1;) {
		if (c == 'h') {
			fputs(recordusage, stdout);
			return 0;
		}
		if (c != 'p')
			return USAGE;
		protect = true;
	}
	if (options.index() < argc)
		return usageerror(std::string(argv[0]) + "不带文件参数", argv[0]);
	Setup s = wanted();
	// Without the setgid exam, a bank that students may not read is one that their exam
	// cannot read either.
	if (protect && s.group == (gid_t)-1)
		return usageerror("exam没有以setgid安装:学生读不到的题库,他们的exam也读不到", argv[0]);
	int status = makelog(s);
	if (status == 0 && protect)
		status = protectbanks(s.group);
	return status;
}

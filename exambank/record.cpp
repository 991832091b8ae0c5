// exambank record: makes the attempt log, examresults.txt, in the current folder, for the
// setup that the installed exam is in.
#include "../bank/record.h"
#include "../log/resultlog.h"
#include "commands.h"
#include "diagnostics.h"
#include "installation.h"
#include "options.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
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

// Gives the new log its group and mode, and says what was made: with a setgid exam, the
// group's and 0620, which only the teacher may read and only through the exam anyone else
// may append to; otherwise 0622, which every user may append to and only the teacher read.
int setup(int fd, Diagnostics &d)
{
	gid_t group = examgroup();
	mode_t mode = group == (gid_t)-1 ? 0622 : 0620;
	if (group != (gid_t)-1 && fchown(fd, (uid_t)-1, group) != 0) {
		d.error(0, "不能把文件的组设为" + groupname(group) + ":" + errortext(errno) +
				   "(要是这个组的成员才行)");
		return USAGE;
	}
	// The mode is set whatever the umask, which would take the others' write away.
	if (fchmod(fd, mode) != 0 || fsync(fd) != 0) {
		d.error(0, std::string("写入失败:") + errortext(errno));
		return USAGE;
	}
	if (group != (gid_t)-1)
		printf("%s: 已建立,属于你和组%s,权限%04o: 只有你能读;别的用户只能通过以setgid安装的"
		       "exam追加答题记录,不能读、改或删除记录\n",
		       RESULTLOG, groupname(group).c_str(), mode);
	else
		printf("%s: 已建立,权限%04o: 只有你能读;所有用户都能追加写入(exam没有以setgid安装,"
		       "信得过的用户才这样用)\n",
		       RESULTLOG, mode);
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
	"追加写入, 只有你能读。\n"
	"\n"
	"      --protect-banks  exam以setgid安装时, 把这个文件夹的两个题库也交给这个组, 权限\n"
	"                       0640: 学生只能通过exam答题和列出题目, 读不到答案\n"
	"  -h, --help           显示这段说明\n"
	"\n"
	"退出状态: 0 建立了或已经有了, 2 用法错误或文件建立不了。\n";

// Makes the log, or finds it there. Returns 0 or USAGE (reported).
int makelog()
{
	Diagnostics d(RESULTLOG);
	int fd = open(RESULTLOG, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (fd < 0 && errno == EEXIST) {
		printf("%s 已经有了,没有改动\n", RESULTLOG);
		return 0;
	}
	if (fd < 0) {
		d.error(0, std::string("不能建立:") + errortext(errno));
		return USAGE;
	}
	int status = setup(fd, d);
	close(fd);
	if (status != 0)
		unlink(RESULTLOG);
	else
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
	gid_t group = examgroup();
	// Without the setgid exam, a bank that students may not read is one that their exam
	// cannot read either.
	if (protect && group == (gid_t)-1)
		return usageerror("exam没有以setgid安装:学生读不到的题库,他们的exam也读不到", argv[0]);
	int status = makelog();
	if (status == 0 && protect)
		status = protectbanks(group);
	return status;
}

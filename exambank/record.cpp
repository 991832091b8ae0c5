// exambank record: makes the attempt log, examresults.txt, in the current folder, for the
// setup that the installed exam is in.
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

const char recordusage[] =
	"用法: exambank record\n"
	"在当前文件夹建立答题记录examresults.txt: 此后在这个文件夹里的每次答题和对题库的\n"
	"每次改动都记在里面。已有的记录从不覆盖。exam以setgid安装(组exam)时, 记录属于你\n"
	"和这个组, 权限0620, 只有你能读, 学生只能通过exam追加; 否则权限0622, 所有用户都能\n"
	"追加写入, 只有你能读。\n"
	"\n"
	"  -h, --help  显示这段说明\n"
	"\n"
	"退出状态: 0 建立了或已经有了, 2 用法错误或文件建立不了。\n";

} // namespace

int recordcommand(int argc, char *argv[])
{
	if (int status = noarguments(argc, argv, recordusage); status >= 0)
		return status;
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

/*
 * Turns the status of a refused or failed write into one line of Chinese text in the caller's
 * buffer. changemessage words the statuses particular to a bank and hands the others to
 * replacemessage, which words those of any replaced file. Both write through snprintf, so a long
 * line is cut to fit size, its NUL included.
 */
#include "writemessage.h"

#include "errortext.h"

#include <cerrno>
#include <cstdio>

const char NOTSYNCED[] = "题库已改动,但未能确认已写入磁盘";
const char CONVERTED[] = "题库文件已转换为UTF-8编码";

void replacemessage(int status, int error, const char *what, char *text, size_t size)
{
	switch (status) {
	case DANGLING:
		snprintf(text, size, "%s是指向不存在的文件的符号链接,不能写入", what);
		break;
	case NOTREGULAR:
		snprintf(text, size, "%s不是普通文件,不能使用", what);
		break;
	case READONLY:
		snprintf(text, size, "没有写入%s的权限,不能写入", what);
		break;
	case NOFOLDER:
		snprintf(text, size, "%s所在的文件夹不存在,不能写入", what);
		break;
	case NOFOLDERWRITE:
		snprintf(text, size, "没有在%s所在的文件夹中新建文件的权限,不能写入", what);
		break;
	case FAILED:
		snprintf(text, size, "写入%s时出错: %s", what, errortext(error));
		break;
	// An empty line, so text is a valid string even for REPLACED or a status without a case here.
	default:
		snprintf(text, size, "%s", "");
	}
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
		// Either errno means the folder's path does not lead to a folder, so the user reads the
		// same line as for NOFOLDER.
		if (change->error == ENOENT || change->error == ENOTDIR)
			replacemessage(NOFOLDER, 0, "题库文件", text, size);
		else
			snprintf(text, size, "不能锁定题库文件所在的文件夹,不能写入");
		break;
	case READFAILED:
		snprintf(text, size, "读取题库文件时出错: %s", errortext(change->error));
		break;
	case UNREADABLE:
		snprintf(text, size, "不能打开题库文件: %s", errortext(change->error));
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
		replacemessage(change->status, change->error, "题库文件", text, size);
	}
}

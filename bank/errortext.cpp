#include "errortext.h"

#include <cerrno>
#include <cstdio>

const char *errortext(int error)
{
	switch (error) {
	case ENOENT:
		return "文件不存在";
	case EACCES:
	case EPERM:
		return "没有权限";
	case EISDIR:
		return "是文件夹";
	case EINVAL: // what the loader says of a bank that is not a regular file
		return "不是普通文件";
	case ENOTDIR:
		return "路径中有一部分不是文件夹";
	case ENOSPC:
	case EDQUOT:
		return "磁盘空间不足";
	case EIO:
		return "磁盘读写错误";
	case EROFS:
		return "文件系统只读";
	case ELOOP:
		return "符号链接太多或不允许符号链接";
	case ENAMETOOLONG:
		return "文件名太长";
	case EMFILE:
	case ENFILE:
		return "打开的文件太多";
	case EFBIG:
		return "文件太大";
	case ENXIO:
		return "设备或管道另一端不存在";
	case EPIPE:
		return "管道另一端已关闭";
	case EAGAIN:
		return "资源暂时不可用";
	case EBUSY:
		return "设备或资源忙";
	case EEXIST:
		return "文件已存在";
	case ETXTBSY:
		return "文件正被执行";
	case ESTALE:
		return "网络文件已失效";
	case ENOMEM:
		return "内存不足";
	case ENOLCK:
		return "不能给文件加锁";
	case EXDEV:
		return "不能移到另一个文件系统";
	case ENOTEMPTY:
		return "文件夹不是空的";
	case EMLINK:
		return "链接太多";
	case EOVERFLOW:
		return "文件太大,读不了";
	case ENODEV:
		return "没有这个设备";
	case ETIMEDOUT:
		return "超时";
	case EINTR:
		return "被信号打断";
	case EBADF:
		return "文件没有打开";
	case EOPNOTSUPP:
		return "文件系统不支持这个操作";
	default:
		// A rare one in its number, the same on every machine, rather than in English.
		static char text[32];
		snprintf(text, sizeof text, "系统错误%d", error);
		return text;
	}
}

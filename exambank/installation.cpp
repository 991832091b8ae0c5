/*
 * Finds the running binary's folder by resolving /proc/self/exe and cutting off its last
 * component.
 */
#include "installation.h"

#include <climits>
#include <unistd.h>

std::string programfolder()
{
	char exe[PATH_MAX];
	ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
	if (len <= 0)
		return "";
	std::string path(exe, len);
	return path.substr(0, path.rfind('/'));
}

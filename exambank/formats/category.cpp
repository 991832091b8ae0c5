// Category paths as Moodle writes them in GIFT's "$CATEGORY:" lines and Moodle XML's category
// questions: names joined by "/", a "/" inside a name doubled, a context such as "$course$"
// first.
#include "question.h"

#include <algorithm>
#include <string>

std::string categoryname(std::string_view path)
{
	size_t end = path.starts_with('$') ? path.find('$', 1) : std::string_view::npos;
	if (end != std::string_view::npos && (end + 1 == path.size() || path[end + 1] == '/'))
		path.remove_prefix(std::min(end + 2, path.size()));
	std::string name;
	for (size_t i = 0; i < path.size(); i++) {
		name += path[i];
		if (path.substr(i, 2) == "//")
			i++;
	}
	return name;
}

std::string categorypath(std::string_view name)
{
	std::string path;
	for (char c : name) {
		if (c == '/')
			path += '/';
		path += c;
	}
	return path;
}

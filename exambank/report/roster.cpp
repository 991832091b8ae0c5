/*
 * Reads a class table into a Roster and finds such a table beside a log. readroster picks the
 * reader by the path's extension, and both readers pass their rows through one callback to
 * RosterRows, which takes the first row with text as the header and makes students of later ones.
 * A bad row is reported to the shared Diagnostics and skipped; the error count at the end decides
 * the result, so a failed read may leave the Roster partly filled.
 */
#include "roster.h"

#include "../diagnostics.h"
#include "../formats/input.h"
#include "../formats/table.h"

#include <algorithm>
#include <initializer_list>
#include <span>
#include <strings.h>
#include <sys/stat.h>

namespace {

enum Column { LOGIN, NUMBER, NAME, GROUP, COLUMNS };

// The words a header may give each column, as teachers title them.
const std::initializer_list<const char *> HEADINGS[COLUMNS] = {
	{"用户名", "账号", "登录名"}, {"学号", "考号"}, {"姓名"}, {"班级", "班"}};

// The rows of a roster, header first.
class RosterRows {
public:
	RosterRows(Roster &roster, Diagnostics &d) : roster(roster), d(d) {}
	void row(std::span<const std::string> cells, long line);
	bool headed() const { return header; }

private:
	bool heads(std::span<const std::string> cells, long line);
	Roster &roster;
	Diagnostics &d;
	bool header = false;
	int columns[COLUMNS] = {-1, -1, -1, -1};
	std::unordered_map<std::string, long> lines; // the line of each login
};

bool RosterRows::heads(std::span<const std::string> cells, long line)
{
	for (size_t i = 0; i < cells.size(); i++)
		for (int c = 0; c < COLUMNS; c++)
			for (const char *word : HEADINGS[c]) {
				if (trimmed(cells[i]) != word)
					continue;
				// The words for one column share a slot, so a header with both 用户名 and 账号 is
				// refused, as is one word given twice.
				if (columns[c] >= 0) {
					d.error(line, std::string("表头有两列") + word);
					return false;
				}
				columns[c] = (int)i;
			}
	if (columns[LOGIN] < 0) {
		d.error(line, "表头没有用户名一列(可写作用户名、账号或登录名):"
			      "花名册的第一行应是表头,如学号、姓名、班级、用户名");
		return false;
	}
	return true;
}

void RosterRows::row(std::span<const std::string> cells, long line)
{
	bool blank = true;
	for (const std::string &cell : cells)
		blank = blank && trimmed(cell).empty();
	if (blank)
		return;
	if (!header) {
		// Set even when the header is bad, so that the next row is not tried as one; the -1 for
		// LOGIN then drops later rows without an error for each.
		header = true;
		if (!heads(cells, line))
			columns[LOGIN] = -1; // the rows are not read
		return;
	}
	if (columns[LOGIN] < 0)
		return;
	auto cell = [&](Column c) {
		// A column the header lacks, or a row too short to reach it, gives an empty string.
		return columns[c] >= 0 && (size_t)columns[c] < cells.size()
			       ? std::string(trimmed(cells[columns[c]]))
			       : std::string();
	};
	Student s{cell(NUMBER), cell(NAME), cell(GROUP), cell(LOGIN)};
	if (s.login.empty()) {
		d.error(line, "这一行没有用户名:报告按用户名找到学生");
		return;
	}
	if (auto [at, added] = lines.emplace(s.login, line); !added) {
		d.error(line, "用户名" + s.login + "已在第" + std::to_string(at->second) + "行");
		return;
	}
	if (!s.group.empty() && std::find(roster.groups.begin(), roster.groups.end(), s.group) ==
					roster.groups.end())
		roster.groups.push_back(s.group);
	// Must come before the push_back: the size is then the index s will have, which stays valid
	// when the vector grows.
	roster.bylogin.emplace(s.login, roster.students.size());
	roster.students.push_back(std::move(s));
}

bool regularfile(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

bool readroster(const std::string &path, Roster &roster)
{
	roster.file = path;
	Diagnostics d(path);
	RosterRows rows(roster, d);
	TableRow take = [&](std::span<const std::string> cells, long line) { rows.row(cells, line); };
	if (path.size() >= 5 && strcasecmp(path.c_str() + path.size() - 5, ".xlsx") == 0) {
		if (!readxlsxrows(path, "", d, take))
			return false;
	} else {
		Input in;
		if (!in.open(path, d))
			return false;
		readcsvrows(in, d, take);
		if (in.readfailed())
			return false;
	}
	if (!rows.headed())
		d.error(0, "花名册是空的:第一行应是表头,如学号、姓名、班级、用户名");
	return d.errors() == 0;
}

std::string folderroster(const std::string &log)
{
	if (log == "-")
		return "";
	// The slash is kept: logs/a.log gives logs/, and a bare name gives an empty prefix, the
	// current directory.
	size_t slash = log.rfind('/');
	std::string folder = slash == std::string::npos ? "" : log.substr(0, slash + 1);
	for (const char *name : {"students.csv", "students.xlsx"})
		if (regularfile(folder + name))
			return folder + name;
	return "";
}

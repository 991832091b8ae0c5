// A class list (花名册) beside the attempt logs: each student's 学号, 姓名 and 班级 by the login
// that the logs name, so that the report names people and ranks them within their class.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

struct Student {
	std::string number, name, group, login; // 学号, 姓名, 班级, 用户名
};

struct Roster {
	std::string file;
	std::vector<Student> students;   // in the order of the table
	std::vector<std::string> groups; // the 班级 named, in the order first named
	std::unordered_map<std::string, size_t> bylogin;
	// The student of a login; nullptr for one not on the roster.
	const Student *find(const std::string &login) const
	{
		auto it = bylogin.find(login);
		return it == bylogin.end() ? nullptr : &students[it->second];
	}
};

// Reads a roster from a CSV file (UTF-8 with or without a BOM, or GBK) or an Excel workbook
// (a name ending in .xlsx in either case: its first sheet). Its header, the first row that is not empty, names the columns in
// any order: 用户名, 账号 or 登录名 (which it must have), 学号 or 考号, 姓名, 班级 or 班; other
// columns are not read. Each error (a row without a login, a login on two rows) is reported
// at its line on standard error. Returns false when there was any.
bool readroster(const std::string &path, Roster &roster);

// The roster of the logs' folder when there is one: students.csv, else students.xlsx beside
// the first log; empty when there is neither (or the log is standard input).
std::string folderroster(const std::string &log);

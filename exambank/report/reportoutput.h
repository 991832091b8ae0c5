// The report's three outputs, and the figures and words they share, so that a figure reads
// the same in the text, the CSV tables and the HTML page.
#pragma once

#include "attemptlog.h"

#include <string>
#include <vector>

struct Report {
	const Results &results;
	const Selection &selection;
	double pass = 60, excellent = 85; // percentages
};

// One bank's class, as the report gives it.
struct ClassFigures {
	Summary scores;     // of the counted attempts
	long students = 0;  // who have a counted attempt
	long finished = 0;  // attempts finished, counted or not
	long unfinished = 0;
	double passrate, excellentrate; // shares of the counted attempts, NaN with none
	long bins[10] = {}; // counted scores in 0-9, 10-19, ... 90-100
};
ClassFigures classfigures(const Report &report, int bank);

// One student's attempts at one bank, in the order they began in the log.
struct StudentRow {
	int student;
	std::vector<size_t> attempts; // finished and unfinished
	long finished = 0, unfinished = 0;
	double first, best, last; // scores of the finished ones; NaN with none
};
std::vector<StudentRow> studentrows(const Report &report, int bank);
// The scores of a row's attempts in order, 未完成 for one unfinished, separated by blanks.
std::string attemptscores(const Report &report, const StudentRow &row);
// Whether any attempt at bank is among those selected.
bool bankused(const Results &results, int bank);

// A bank's questions in the report's order: the flagged ones first, then those too few to
// judge, then the rest, each part by its number in the bank (those no longer there last).
std::vector<const LoggedQuestion *> questionorder(const BankResults &bank);

// value with decimals digits after the point, or "-" for a figure that cannot be given.
std::string figure(double value, int decimals);
// A share as a percentage with one decimal and "%".
std::string percent(double share);
// The name of a bank, "题库1(数据结构)".
std::string bankname(int bank);
// The question's number in the bank, or that it is no longer there.
std::string numbername(const LoggedQuestion &q);
// The option names of the choices: "A" to "D", and "其他" for any other key.
extern const char *const CHOICENAMES[CHOICES];
// The question's flags, each with its threshold, or the note that it was drawn too few times.
std::vector<std::string> flagtexts(const LoggedQuestion &q);
// The flags joined with "; ".
std::string hints(const LoggedQuestion &q);
// The status of an attempt: "已完成" or "未完成".
const char *statusname(const Attempt &a);
// How the attempts that count were chosen: "每人第一次" and the like.
const char *whichname(Selection::Which which);
// The option text of the letter answer of record.
const char *optiontext(const Test &record, char answer);

// What the report says about the figures' definitions, line by line.
extern const char *const DEFINITIONS[];

std::string textreport(const Report &report);
enum Table { ATTEMPTS, QUESTIONS, STUDENTS };
std::string csvreport(const Report &report, Table table);
std::string htmlreport(const Report &report);

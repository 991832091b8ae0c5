// The report's outputs, and the figures and words they share, so that a figure reads
// the same in the text, the CSV tables and the HTML page.
#pragma once

#include "attemptlog.h"
#include "roster.h"

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct Report {
	const Results &results;
	const Selection &selection;
	double pass = 60, excellent = 85; // percentages
	enum Rank { NAME, RAW, FAIR } rank = NAME; // the order of the student table
	const Roster *roster = nullptr; // the 花名册, if any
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
	// The counted attempt's score and 等值分, the last one's with --attempt=all; NaN with none.
	double counted = NAN, fair = NAN;
	long timed = 0, rapid = 0; // the counted answers with a time, and the rapid guesses
	double effort() const { return timed > 0 ? 1 - (double)rapid / (double)timed : NAN; }
	// With a roster: the student, nullptr for a login not on it; the 名次 of the counted score
	// among all and within the class (ties share one, 1, 2, 2, 4), 0 for none.
	const Student *who = nullptr;
	long rank = 0, grouprank = 0;
};
// In the order report.rank asks: by name, or by the counted score or 等值分, highest first.
std::vector<StudentRow> studentrows(const Report &report, int bank);
// A row's student as the report names them: "学号 姓名" with a roster, else the login.
std::string studentname(const Report &report, const StudentRow &row);
std::string studentname(const Student &student);
// What a roster says of a login that is not on it.
inline constexpr const char NOTONROSTER[] = "不在花名册中";
// The students of the roster without a counted attempt at bank (缺考), in the roster's order.
std::vector<const Student *> absentees(const Report &report, int bank);
// One class's figures beside the others' (班级对比), of its counted attempts at a bank.
struct GroupFigures {
	std::string group; // its name, OTHERGROUP for the others
	long students = 0; // with a counted attempt
	Summary scores;
	double passrate, excellentrate;
};
inline constexpr const char OTHERGROUP[] = "其他(不在花名册中或没有班级)";
// Each class of the roster in its order, and the others when there are any; empty
// without a roster of two classes or more.
std::vector<GroupFigures> groupfigures(const Report &report, int bank);
// Whether an attempt has a score to show: it is finished, or counted unfinished.
bool scored(const Attempt &a);
// Why an attempt of the selection is not counted whatever --attempt says: "只要求了1题,本次考试
// 为20题"; empty when its count is the paper's.
std::string uncounted(const Report &report, const Attempt &a);
// What marks an attempt: "未完成", "超时2题", "不计入:..." joined with commas; empty for none.
std::string attemptmarks(const Report &report, const Attempt &a);
// An attempt's score, count answered of asked, time taken and marks: "35.0(7/20题,3分05秒)未完成";
// of one without a score, the marks first: "未完成(7/20题,3分05秒)".
std::string attemptsummary(const Report &report, const Attempt &a);
// The scores of a row's attempts in order, each with its marks in brackets, only the marks for
// one without a score, separated by blanks.
std::string attemptscores(const Report &report, const StudentRow &row);
// When the counted attempts at bank were asked for different counts and --count was not given,
// the line that says so; else empty.
std::string countnote(const Report &report, int bank);
// The seconds each of a row's attempts took, "-" for one without times, separated by blanks.
std::string attempttimes(const Report &report, const StudentRow &row);
// Whether any attempt at bank is among those selected.
bool bankused(const Results &results, int bank);

// A bank's questions in the report's order: the flagged ones first, then those too few to
// judge, then the rest, each part by its number in the bank (those no longer there last).
std::vector<const LoggedQuestion *> questionorder(const BankResults &bank);

// Response-time effort under this marks a student's counted answers as low in effort.
inline constexpr double LOWEFFORT = 0.90;
// What the report says of a bank's Rasch fit in one line: its figures, or why there are none.
std::string raschline(const BankResults &bank);
// Why a question is out of the fit, "全对" and the like; empty for a fitted one.
const char *unplacedwhy(RaschItem::Excluded excluded);
// The questions left out of the fit, each with why, "第3题(全对)、第7题(全错)"; empty for none.
std::string unplaced(const BankResults &bank);
// The students whose response-time effort is under LOWEFFORT, "li(快速作答5次)、..."; and the
// attempts whose answer lines have no time, by student and when they began.
std::string loweffort(const Report &report, int bank);
std::string untimed(const Report &report, int bank);
// Milliseconds as seconds with one decimal; "-" for NaN. The time an attempt took, "3分05秒",
// or "-" when its log has no times.
std::string seconds(double milliseconds);
std::string duration(const Attempt &a);
// A question by its number, "第3题", or by its text when the bank no longer holds it.
std::string questionname(const LoggedQuestion &q);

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
// How the attempts that count were chosen: "每人第一次开始的" and the like.
const char *whichname(Selection::Which which);
// What a bank's KR-20 is taken over: "10次答了题库全部21道题的答题", or over the places of papers of
// one count, "按位置:45次答完20题的答题,每个位置作一题"; or why there is none.
std::string kr20basis(const BankResults &b);
// Beside a question whose key was mended: "已按新答案C重新评分,原答案B"; empty for another.
std::string regradenote(const LoggedQuestion &q);
// Each question of bank regraded so, "第13题已按新答案C重新评分,原答案B;..."; empty for none.
std::string regraded(const BankResults &bank);
// The paper's rules that the teacher set, each after a comma: ",本次考试为20题,时限30分钟";
// empty for none.
std::string rulesnote(const Report &report);
// The option text of the letter answer of record.
const char *optiontext(const Test &record, char answer);
// The student of -u as the review names them: the login, and with a roster "学号 姓名" beside it.
std::string reviewedname(const Report &report);
// A key typed as the review shows it: a letter of an option with that option's text, "B: 栈",
// another key as it is shown.
std::string typedoption(const Test &record, const std::string &key);

// What the report says about the figures' definitions, line by line.
extern const char *const DEFINITIONS[];

// Where an output goes as it is made: a buffer of a few pages, written to file each time it
// fills, so that memory holds the figures and never the whole report.
class Output {
public:
	explicit Output(FILE *file) : file(file) {}
	Output(const Output &) = delete;
	Output &operator+=(std::string_view text)
	{
		buffer += text;
		if (buffer.size() >= 1 << 16)
			flush();
		return *this;
	}
	// Writes what is buffered. Returns false when any write failed.
	bool flush();

private:
	FILE *file;
	std::string buffer;
	bool failed = false;
};

void textreport(const Report &report, Output &out);
// The tables of --table in their order (KEYS is choices), and the class's figures as a table.
enum Table { ATTEMPTS, QUESTIONS, STUDENTS, MARKS, KEYS, CLASSES };
// A table's rows, header first, each cell as the CSV writes it: a figure as a number ("-" for
// one that cannot be given), a text guarded as ="TEXT" where a spreadsheet would read it as
// anything else.
using RowSink = std::function<void(const std::vector<std::string> &cells)>;
void tablerows(const Report &report, Table table, const RowSink &put);
void csvreport(const Report &report, Table table, Output &out);
// The report as an Excel workbook, into out; reports to d and returns false when it cannot
// be made.
bool xlsxreport(const Report &report, std::string &out, Diagnostics &d);
void htmlreport(const Report &report, Output &out);

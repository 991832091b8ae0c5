// The attempts that attempt logs hold, read back for the report and gathered into each
// question's figures. A log is read twice as a stream (standard input is spooled first), each
// time opened anew under its shared lock, so that the number of logs is not bounded by open
// descriptors: a first pass, up to the size the log had when it was opened, finds each
// attempt, its score and whether it counts; a second adds each counted answer to its question
// and checks that it read what the first did. Memory grows with the attempts, students and
// questions, never with the lines.
#pragma once

#include "../diagnostics.h"
#include "rasch.h"
#include "statistics.h"

#include "../../bank/record.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

// Which attempts are read, and which of a student's count in the statistics.
struct Selection {
	int bank = 0;     // 1 or 2; 0 for both
	std::string user; // one student's attempts only; empty for all
	time_t since = LONG_MIN, until = LONG_MAX; // when an attempt began, both ends in
	// Of each student's attempts: the first begun, finished or not; the last, the best or all
	// of the finished ones; or the first finished.
	enum Which { FIRST, LAST, BEST, ALL, FIRSTFINISHED } which = FIRST;
	bool droprapid = false; // rapid guesses are left out of the item statistics and the fit
	int count = 0;        // the paper's count: attempts asked for another do not count; 0 for any
	long timelimit = 0;   // seconds from the begin line after which an answer is wrong; 0: none
	bool regrade = true;  // a question whose key was mended is graded by the new key
};

struct Attempt {
	uint64_t id;
	int student;   // its index in Results::students
	int host;      // its index in Results::hosts
	int bank;      // 1 or 2
	time_t began;
	char time[32]; // when it began, as the log writes it
	int asked;     // the count the student asked for
	long beginat;  // the place of its begin line among all the logs' lines
	int answered = 0, right = 0; // right: as graded, a late answer wrong
	int loggedright = 0;    // right as the answer lines say, which the end line counts
	int late = 0;           // answers given past the time limit
	uint64_t places = 0;    // the places whose answer is counted, bit n - 1 for place n
	long repeatat = LONG_MAX; // the place of a repeated begin line: later answers are copies
	bool finished = false;
	bool selected = false; // the filters take it
	bool counted = false;  // it is in the statistics
	bool complete = false; // it answered each question of the current bank, and maybe questions
			       // since deleted: KR-20's set
	int8_t group = 0;      // 1 in the upper 27 %, -1 in the lower
	uint64_t drawn = 0;    // the current bank's questions answered in time, bit n - 1 for number n
	int rightnow = 0;      // of those, the right ones
	uint64_t intime = 0, rightat = 0; // places answered in time, and right: bit n - 1 for place n
	long long milliseconds = 0; // the time its answers took
	bool untimed = false;  // an answer line without its time, as older logs have
	int timed = 0, rapid = 0; // its counted answers with a time, and the rapid guesses
	long row = -1;         // counted: its row of BankResults::codes
	double wle = NAN, wlese = NAN, fair = NAN; // counted and fitted: its ability and 等值分
	// The percentage right of the questions it answered; of an unfinished one, of the count it
	// asked for, the questions left unanswered wrong, as a paper handed in unfinished.
	double score() const
	{
		int of = finished ? answered : asked;
		return of > 0 ? 100.0 * right / of : 0;
	}
	// Whether the paper's count lets it count.
	bool ofcount(const Selection &selection) const
	{
		return selection.count == 0 || asked == selection.count;
	}
};

// A question as the answers name it: by its identity, with its text as the log gives it.
struct LoggedQuestion {
	uint32_t id;
	int number = 0; // in the current bank, from 1; 0 when the bank holds it no longer
	Test record;
	Item item;
	RaschItem rasch;  // its place in the fit
	long timed = 0;   // counted answers with a time
	double meantime = 0, mediantime = 0; // of those, in milliseconds; NaN with none
	double rapidbelow = 0; // NT10: answers faster than this many milliseconds are rapid guesses
	long rapid = 0;   // rapid guesses among the counted answers
	char was = 0;     // the answer the log gives it, when its key was mended since and its
			  // answers graded by the current one
};

// A question that a student of -u answered wrong.
struct WrongAnswer {
	size_t attempt; // its index in Results::attempts
	int place;      // its place in the exam, from 1
	int number;     // in the current bank, 0 when no longer there
	std::string key; // what was typed, shown safely
	int question;    // its index in Results::reviewed
};

struct BankResults {
	bool present = false; // the bank file was found beside a log
	std::string file;     // the bank file that gives the questions' numbers
	int count = 0;        // its questions
	uint32_t ids[64];     // the identity of each
	std::vector<Test> records; // and its texts and answer
	// A question of the current bank whose key was mended, its logged answers graded anew.
	struct Regraded {
		int number;
		char was, now; // its answer in the log, and in the bank
	};
	std::vector<Regraded> regraded;
	std::vector<LoggedQuestion> questions; // in the order first answered
	std::unordered_map<uint32_t, int> byid;
	std::vector<double> scores; // of the counted attempts, in the order they began in the log
	// KR-20 and the standard error of measurement in percentage points, over the counted
	// attempts that answered every question of the current bank (WHOLEBANK); else, as papers
	// drawn from a larger bank have no such attempts, over the counted attempts of one count
	// that answered every place, each place 1 to kr20items an item (PLACES); NaN for neither.
	double kr20 = 0, sem = 0;
	long kr20attempts = 0;
	enum { NOKR20, WHOLEBANK, PLACES } kr20kind = NOKR20;
	int kr20items = 0;
	// Each counted attempt's answers in a row of its own, as Responses holds them, with the
	// milliseconds of each (UINT32_MAX for none, and a code of UINT32_MAX for a slot that no
	// answer filled); rows[n] is the attempt of row n.
	std::vector<size_t> rows, start;
	std::vector<uint32_t> codes, times;
	// Each counted attempt's answer to each question of the current bank, in rows of count as
	// rows has them: '1' right, '0' wrong (a late one too), '\0' not drawn; and the key typed.
	std::vector<char> marks;
	std::vector<std::string> typed;
	RaschFit rasch;        // over the counted answers, but rapid guesses with --drop-rapid
	double spearman = 0;   // of the counted attempts' scores and 等值分
	long rapid = 0;        // rapid guesses among the counted answers
	long dropped = 0;      // of them left out by --drop-rapid
};

struct Results {
	std::vector<std::string> students, hosts;
	std::vector<Attempt> attempts; // in the order their begin lines were read
	BankResults banks[2];
	std::vector<WrongAnswer> wrong;
	std::vector<Test> reviewed; // the questions of the wrong answers, each once
	std::unordered_map<uint32_t, int> reviewedbyid;
	std::unordered_map<uint64_t, size_t> byid;
};

// What readlogs adds once it has read the counted answers: each question's times and its NT10
// threshold, and each attempt's rapid guesses; then, once the item statistics are taken again
// without rapid guesses where asked, the Rasch fit and the 等值分 of each counted attempt.
void answertimes(Results &results);
void fairscores(Results &results, bool droprapid);

// Reads the logs ("-" for standard input) into results, reporting bad lines as warnings on
// standard error. Returns 0, or USAGE when a log cannot be read (reported).
int readlogs(const std::vector<std::string> &logs, const Selection &selection, Results &results);

// A time as the log writes it (2026-12-22T10:31:05+0800, or @SECONDS), or as a teacher
// gives one: YYYY-MM-DD, or YYYY-MM-DDTHH:MM[:SS] with an offset (+0800, +08:00, Z) or in
// local time. A date alone is its local midnight; *dateonly says it was one. Returns false
// when text is none of these, names a day that does not exist (2026-02-30), or a time before
// 1970 or after 9999, which no clock the exam reads gives.
bool parsetime(const char *text, time_t *when, bool *dateonly);

// A typed key as it can be shown: a printable character as it is, another byte as \xHH,
// nothing as "(空)".
std::string shownkey(const char *key);

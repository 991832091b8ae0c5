// exambank report: the class's scores, each question's item analysis and each student's
// attempts, from attempt logs, as text, CSV, HTML or an Excel workbook.
#include "../commands.h"
#include "../options.h"
#include "../output.h"
#include "reportoutput.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Some figures here repeat values set elsewhere and must change with them: 60 and 85 are the
// defaults in ReportOptions, 10% and 10 seconds the limits in nt10, 1440 minutes apart, which only
// the error message names.
const char USAGETEXT[] =
	"用法: exambank report [OPTIONS] [LOG...]\n"
	"按答题记录(默认为当前文件夹的examresults.txt)报告全班得分、每道题的难度与区分度和每个学生的答题。\n"
	"\n"
	"  -b, --bank=N          只看题库N(1或2)\n"
	"  -u, --user=USER       只看学生USER, 并列出他每次答错的题\n"
	"      --since=DATE      只看DATE以后开始的答题\n"
	"      --until=DATE      只看DATE以前开始的答题\n"
	"                        DATE为YYYY-MM-DD(当天的本地时间)或YYYY-MM-DDTHH:MM[:SS][+0800]\n"
	"      --attempt=WHICH   每个学生计入统计的答题: first(第一次开始的, 未完成也算, 未答的题算错,\n"
	"                        默认)、first-finished(第一次完成的)、last、best或all(都只算完成的)\n"
	"      --count=N         本次考试的题数: 只计入要求答N题的答题, 其余列为不计入\n"
	"      --time-limit=MINUTES  考试时限(分钟): 开始后超过时限才给的答案算错, 标为超时\n"
	"      --pass=PERCENT    及格线, 默认60\n"
	"      --excellent=PERCENT  优秀线, 默认85\n"
	"      --rank=ORDER      学生表的顺序: name(按名字, 默认)、raw(按计入的得分)或fair(按等值分)\n"
	"      --roster=FILE     花名册(CSV或xlsx, 表头有用户名及学号、姓名、班级), 按学号姓名列出学生,\n"
	"                        给出班级和全部的名次、缺考和班级对比; 默认用答题记录旁的\n"
	"                        students.csv或students.xlsx(若有)\n"
	"      --drop-rapid      试题统计和Rasch拟合不计快速作答(用时少于该题平均用时的10%, 至多10秒)\n"
	"      --no-regrade      题目和选项没变、只改了答案的题, 保留答题记录中的对错(默认按新答案重新评分)\n"
	"  -f, --format=FORMAT   text(默认)、csv、html或xlsx(工作簿: 班级、试题、学生、答题明细、答题)\n"
	"      --table=TABLE     csv的表: questions(每题一行, 默认)、attempts、students、\n"
	"                        matrix(答题明细: 每次计入的答题一行, 每题1对0错)或choices(所选的键)\n"
	"  -o, --output=OUTPUT   写到OUTPUT(整个替换), -为标准输出\n"
	"  -h, --help            显示这段说明\n"
	"\n"
	"LOG为-时读标准输入。校验不过的行作为警告列出, 不计入。\n"
	"退出状态: 0 写出了报告(可以有警告), 2 用法错误或文件读写不了。\n";

// Values for the options that have no short letter. They start at 256, above any character code,
// so that none can be taken for a short option in the switch of readoptions.
enum { SINCE = 256, UNTIL, ATTEMPT, PASS, EXCELLENT, TABLE, RANK, DROPRAPID, COUNT, TIMELIMIT,
       ROSTER, NOREGRADE };

// A percentage from 0 to 100 in text. Returns false when it is not one.
bool percentage(const char *text, double *value)
{
	char *end;
	double v = strtod(text, &end);
	// Empty text needs its own test, since strtod then stops at the terminator just as it does
	// after a good number. The range is written as a negated condition so that "nan", which strtod
	// accepts and which fails every comparison, is refused too.
	if (*text == '\0' || *end != '\0' || !(v >= 0 && v <= 100))
		return false;
	*value = v;
	return true;
}

// The choice of text among names, as its index; -1 when it is none of them.
int oneof(const char *text, std::initializer_list<const char *> names)
{
	// Callers cast the index straight to an enum or compare it with fixed numbers, so the order of
	// names in each call is part of its meaning.
	int i = 0;
	for (const char *name : names) {
		if (strcmp(text, name) == 0)
			return i;
		i++;
	}
	return -1;
}

// What the command line asks for.
struct ReportOptions {
	Selection selection;           // -b, -u, --since, --until, --attempt, --count, --time-limit
	double pass = 60;              // --pass
	double excellent = 85;         // --excellent
	Report::Rank rank = Report::NAME; // --rank
	// Tells an explicit --rank=name from the default, which are the same value in rank;
	// reportcommand changes the order for a roster only when this is false.
	bool rankgiven = false;
	const char *roster = nullptr;  // --roster
	int format = 0;                // -f: 0 text, 1 csv, 2 html, 3 xlsx
	int table = QUESTIONS;         // --table
	const char *output = nullptr;  // -o; nullptr or "-" for standard output
	std::vector<std::string> logs; // "-" for standard input
};

// Reads the command line into o. Returns -1 to go on, or the status to end with: 0 after
// printing usage on --help, USAGE after a usage error.
int readoptions(int argc, char *argv[], ReportOptions &o)
{
	static const option longopts[] = {
		{"bank", required_argument, nullptr, 'b'},
		{"user", required_argument, nullptr, 'u'},
		{"since", required_argument, nullptr, SINCE},
		{"until", required_argument, nullptr, UNTIL},
		{"attempt", required_argument, nullptr, ATTEMPT},
		{"pass", required_argument, nullptr, PASS},
		{"excellent", required_argument, nullptr, EXCELLENT},
		{"format", required_argument, nullptr, 'f'},
		{"table", required_argument, nullptr, TABLE},
		{"rank", required_argument, nullptr, RANK},
		{"drop-rapid", no_argument, nullptr, DROPRAPID},
		{"count", required_argument, nullptr, COUNT},
		{"time-limit", required_argument, nullptr, TIMELIMIT},
		{"roster", required_argument, nullptr, ROSTER},
		{"no-regrade", no_argument, nullptr, NOREGRADE},
		{"output", required_argument, nullptr, 'o'},
		{"help", no_argument, nullptr, 'h'},
		{},
	};
	Options opts(argc, argv, "b:u:f:o:h", longopts);
	Selection &selection = o.selection;
	bool tablegiven = false;
	// The text of -b, kept for setonce to notice a repeated option; the number itself goes into
	// selection.bank.
	const char *bank = nullptr;
	for (int c; (c = opts.next()) != -1;) {
		time_t when;
		bool dateonly;
		switch (c) {
		case 'b':
			if (bankoption(opts.arg()) == nullptr)
				return usageerror("-b后应是题库号1或2", "report");
			if (!setonce(&bank, opts.arg(), "题库(-b)", "report"))
				return USAGE;
			selection.bank = atoi(opts.arg());
			break;
		case 'u':
			selection.user = opts.arg();
			break;
		case SINCE:
		case UNTIL:
			if (!parsetime(opts.arg(), &when, &dateonly))
				return usageerror(std::string("不认识的时间") + opts.arg() +
							  "(应为YYYY-MM-DD或YYYY-MM-DDTHH:MM[:SS])",
						  "report");
			// A date alone takes in the whole of its day at either end.
			if (c == SINCE)
				selection.since = when;
			else
				selection.until = dateonly ? when + 24 * 3600 - 1 : when;
			break;
		case ATTEMPT: {
			// The order must be that of Selection::Which, because the index is cast to it. That is
			// why first-finished comes last here though the usage text lists it second.
			int which = oneof(opts.arg(), {"first", "last", "best", "all", "first-finished"});
			if (which < 0)
				return usageerror("--attempt后应是first、first-finished、last、best或all",
						  "report");
			selection.which = (Selection::Which)which;
			break;
		}
		case PASS:
		case EXCELLENT:
			if (!percentage(opts.arg(), c == PASS ? &o.pass : &o.excellent))
				return usageerror(std::string(c == PASS ? "--pass" : "--excellent") +
							  "后应是0到100的百分数",
						  "report");
			break;
		case 'f':
			// The index is the format number used from here on: 1 is what --table requires, 3 is
			// what may not go to a terminal, and write in reportcommand picks the writer by it.
			o.format = oneof(opts.arg(), {"text", "csv", "html", "xlsx"});
			if (o.format < 0)
				return usageerror(std::string("不认识的格式") + opts.arg() +
							  "(可用text、csv、html、xlsx)",
						  "report");
			break;
		case TABLE:
			// In the order of Table, to which reportcommand casts the index.
			o.table = oneof(opts.arg(), {"attempts", "questions", "students", "matrix", "choices"});
			if (o.table < 0)
				return usageerror("--table后应是attempts、questions、students、matrix或choices",
						  "report");
			tablegiven = true;
			break;
		case RANK: {
			// In the order of Report::Rank, to which the index is cast.
			int rank = oneof(opts.arg(), {"name", "raw", "fair"});
			if (rank < 0)
				return usageerror("--rank后应是name、raw或fair", "report");
			o.rank = (Report::Rank)rank;
			o.rankgiven = true;
			break;
		}
		case COUNT: {
			char *end;
			// A number too large for long comes back as LONG_MAX or LONG_MIN, so the range test
			// below turns it away without a look at errno.
			long n = strtol(opts.arg(), &end, 10);
			if (*opts.arg() == '\0' || *end != '\0' || n < 1 || n > BANKSIZE)
				return usageerror("--count后应是1到" + std::to_string(BANKSIZE) + "的题数",
						  "report");
			selection.count = (int)n;
			break;
		}
		case TIMELIMIT: {
			char *end;
			double minutes = strtod(opts.arg(), &end);
			if (*opts.arg() == '\0' || *end != '\0' || !(minutes > 0 && minutes <= 24 * 60))
				return usageerror("--time-limit后应是大于0、至多1440的分钟数", "report");
			// Kept in whole seconds: 1.5 minutes become 90. A tiny limit such as 0.005 minutes
			// rounds to 0 and is raised to 1 second, so a limit that was asked for never turns
			// into zero.
			selection.timelimit = std::max(1L, std::lround(minutes * 60));
			break;
		}
		case DROPRAPID:
			selection.droprapid = true;
			break;
		case ROSTER:
			if (!setonce(&o.roster, opts.arg(), "花名册(--roster)", "report"))
				return USAGE;
			break;
		case NOREGRADE:
			selection.regrade = false;
			break;
		case 'o':
			if (!setonce(&o.output, opts.arg(), "输出文件(-o)", "report"))
				return USAGE;
			break;
		case 'h':
			// Ends at once, so options after --help are not looked at. The flush brings out a
			// failed write while the status can still report it.
			fputs(USAGETEXT, stdout);
			return fflush(stdout) == 0 ? 0 : USAGE;
		default:
			return USAGE;
		}
	}
	// Checked only after the loop, because -f may come after --table on the command line.
	if (tablegiven && o.format != 1)
		return usageerror("--table只用于-f csv", "report");
	// A zip package on a terminal would only garble it.
	bool tostdout = o.output == nullptr || strcmp(o.output, "-") == 0;
	if (o.format == 3 && tostdout && isatty(STDOUT_FILENO))
		return usageerror("xlsx是zip文件,不能写到终端:请用-o指明输出文件", "report");
	// What remains after the options are the logs; the index is right only once the loop above has
	// run to its end.
	o.logs.assign(argv + opts.index(), argv + argc);
	if (o.logs.empty())
		o.logs.push_back("examresults.txt");
	return -1;
}

} // namespace

// The order of steps matters: the inputs are named and compared with the output before anything is
// read or written, then the roster and the logs are read, and the output is touched last. A
// failure in any earlier step therefore leaves an existing report as it was.
int reportcommand(int argc, char *argv[])
{
	ReportOptions o;
	if (int status = readoptions(argc, argv, o); status >= 0)
		return status;
	std::vector<ReadFile> read;
	for (const std::string &log : o.logs)
		read.push_back({log, "这个答题记录"});
	// A roster named by --roster wins; otherwise one is looked for by the first log alone,
	// whatever other logs are given. From here on an empty name means that there is no roster.
	std::string rosterfile = o.roster != nullptr ? o.roster : folderroster(o.logs[0]);
	if (!rosterfile.empty())
		read.push_back({rosterfile, "这个花名册"});
	if (replacesinput(o.output, read, "报告"))
		return USAGE;
	Roster roster;
	if (!rosterfile.empty()) {
		if (!readroster(rosterfile, roster))
			return USAGE;
		// Said only for a roster that was found, not named, since it changes the report without
		// having been asked for.
		if (o.roster == nullptr)
			Diagnostics(rosterfile).note(0, "用作花名册(--roster可以指定别的)");
	}
	Results results;
	if (readlogs(o.logs, o.selection, results) != 0)
		return USAGE;
	// With a roster the student table is a list of grades, best first.
	Report::Rank rank = !rosterfile.empty() && !o.rankgiven ? Report::RAW : o.rank;
	// The report points at the local roster, which must stay alive until writeoutput returns; a
	// null pointer stands for no roster.
	Report report{results, o.selection, o.pass, o.excellent, rank,
		      rosterfile.empty() ? nullptr : &roster};
	Diagnostics diagnostics(o.output != nullptr ? o.output : "-");
	// Run by writeoutput with the file to fill; false tells it that the report was not written in
	// full. The workbook is first built whole in book, so a failed one adds nothing to out.
	auto write = [&](FILE *file) {
		Output out(file);
		if (o.format == 0)
			textreport(report, out);
		else if (o.format == 1)
			csvreport(report, (Table)o.table, out);
		else if (o.format == 2)
			htmlreport(report, out);
		else if (std::string book; xlsxreport(report, book, diagnostics))
			out += book;
		else
			return false;
		return out.flush();
	};
	return writeoutput(o.output, write, "报告");
}

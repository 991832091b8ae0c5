/*
 * Works out the figures that the report's tables and texts show, and puts them into words: class
 * and group summaries, student rows, question order, flags, notes and times. The functions read a
 * const Report and join its parts by index: a StudentRow holds positions in results.attempts, and
 * an Attempt holds one in results.students. Banks are numbered from 1, while results.banks starts
 * at 0. A selected attempt is listed, but only a counted one enters the scores and rates. A figure
 * that can't be had travels as NaN until figure() prints it as "-". Output::flush stands apart and
 * writes the buffered text to its file.
 */
#include "reportoutput.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

// The order is that of the choice index used by keyrival, dead and Item::chosen. The fifth name
// takes in whatever is not A to D, so the loops of flagtexts stop at 4.
const char *const CHOICENAMES[CHOICES] = {"A", "B", "C", "D", "其他"};

// The closing nullptr marks the end. The limits are typed out here, while flagtexts builds its
// wording from constants such as FITLOW, so a changed constant needs an edit here too.
const char *const DEFINITIONS[] = {
	"得分:每次答题答对的题占所答题数的百分比;未完成的答题占要求的题数的百分比,未答的题算错,标为未完成。",
	"首次:每个学生第一次开始的答题,完成与否都算,所以中途退出再考得不到第二次机会;--attempt=first-finished只算完成的。",
	"超时:--time-limit给了时限时,答题开始后超过时限才给的答案算错;试题统计只用按时给的答案。",
	"标准差:样本标准差,除以n-1。",
	"难度:答对的人数占作答人数的比例,数值越高题越容易(有的表格用1减去它,方向相反)。",
	"区分度:本题的对错(1/0)与同一次答题其余各题得分率的相关系数(Pearson,即点二列相关)。",
	"高低分组区分度D: 高分组(得分最高的27%)的难度减去低分组(最低的27%)的难度。",
	"信度KR-20: 只用答了现在题库全部题目的答题,只按这些题算;没有这样的答题时(各人抽到的题不同),按位置算:用计入统计、答完同样题数(--count或最多的题数)的答题,第1到第N个位置各作一题;方差都除以n-1;测量标准误SEM = 标准差 * sqrt(1 - KR20)。",
	"Rasch难度b: 按条件极大似然(CML)估计,以各次答题所答的题和答对的题数为条件,所以各人抽到的题不同也能比较;单位logit,拟合的题合计为0,越高越难。",
	"能力θ: Warm加权似然估计(WLE),全对或全错也有有限值;等值分 = 100 * 在拟合的全部题上答对的概率的平均,即这个学生答整个题库预计的得分率。",
	"infit、outfit: 标准化残差平方的信息加权平均和平均(按极大似然能力,不计全对或全错的答题),期望为1,不在0.5-1.5之间标为拟合差。",
	"分离信度 = (θ的方差 - 标准误平方的平均) / θ的方差,抽题不同时也有意义。",
	"快速作答(NT10): 用时少于这道题平均用时的10%(至多10秒)的作答;作答努力 = 不是快速作答的作答所占比例。",
	nullptr,
};

// Finished and unfinished cover the selected attempts; the bins, the rates and the number of
// students cover only the counted ones.
ClassFigures classfigures(const Report &report, int bank)
{
	const Results &r = report.results;
	ClassFigures c;
	std::vector<bool> students(r.students.size());
	long passed = 0, excellent = 0;
	for (const Attempt &a : r.attempts) {
		if (!a.selected || a.bank != bank)
			continue;
		(a.finished ? c.finished : c.unfinished)++;
		if (!a.counted)
			continue;
		// A flag rather than a sum: a student with three counted attempts adds one to c.students.
		students[a.student] = true;
		double score = a.score();
		// The comparison adds 1 or 0, and a score equal to the limit passes.
		passed += score >= report.pass;
		excellent += score >= report.excellent;
		// Bins are ten points wide. 89.9 falls in bin 8 and 95 in bin 9; 100 would give 10, so min
		// puts it in the last bin as well.
		c.bins[std::min(9, (int)(score / 10))]++;
	}
	c.students = std::count(students.begin(), students.end(), true);
	c.scores = summarize(r.banks[bank - 1].scores);
	// The divisor comes from the bank's own scores, while passed was added up from the attempts,
	// so the rates hold only as long as both describe the same counted attempts.
	double n = (double)c.scores.count;
	// With no scores the rate is NaN, shown as "-", and not a misleading 0.
	c.passrate = n > 0 ? passed / n : std::nan("");
	c.excellentrate = n > 0 ? excellent / n : std::nan("");
	return c;
}

// Whether the score is shown: an unfinished attempt has one only if the statistics count it.
bool scored(const Attempt &a)
{
	return a.finished || a.counted;
}

// The reason an attempt asked for another number of questions than the exam's, or empty when
// ofcount accepts it.
std::string uncounted(const Report &report, const Attempt &a)
{
	if (a.ofcount(report.selection))
		return "";
	return "只要求了" + std::to_string(a.asked) + "题,本次考试为" +
	       std::to_string(report.selection.count) + "题";
}

// Joins what is unusual about an attempt with commas, as in 未完成,超时2题; an ordinary attempt gives an
// empty string.
std::string attemptmarks(const Report &report, const Attempt &a)
{
	std::string marks;
	if (!a.finished)
		marks += "未完成";
	// The std::string is needed because two plain literals can't be joined with +.
	if (a.late > 0)
		marks += (marks.empty() ? "" : ",") + std::string("超时") + std::to_string(a.late) + "题";
	if (std::string why = uncounted(report, a); !why.empty())
		marks += (marks.empty() ? "" : ",") + std::string("不计入:") + why;
	return marks;
}

// The score leads when there is one, as in 85.0(17/20题,5分03秒); otherwise the marks take its place.
// They can't be empty then, since an attempt without a score is unfinished.
std::string attemptsummary(const Report &report, const Attempt &a)
{
	std::string counts =
		"(" + std::to_string(a.answered) + "/" + std::to_string(a.asked) + "题," + duration(a) + ")";
	std::string marks = attemptmarks(report, a);
	return scored(a) ? figure(a.score(), 1) + counts + marks : marks + counts;
}

// One entry per attempt in the order of row.attempts, parted by spaces: 80.0 未完成 90.0(超时1题).
std::string attemptscores(const Report &report, const StudentRow &row)
{
	std::string each;
	for (size_t i : row.attempts) {
		const Attempt &a = report.results.attempts[i];
		if (!each.empty())
			each += ' ';
		std::string marks = attemptmarks(report, a);
		if (!scored(a))
			each += marks;
		else
			each += figure(a.score(), 1) + (marks.empty() ? "" : "(" + marks + ")");
	}
	return each;
}

// Warns when counted attempts at a bank were asked for different numbers of questions. A set
// selection.count or a single number in use gives an empty string.
std::string countnote(const Report &report, int bank)
{
	if (report.selection.count != 0)
		return "";
	std::vector<std::pair<int, long>> counts; // count asked, counted attempts
	for (const Attempt &a : report.results.attempts) {
		if (!a.counted || a.bank != bank)
			continue;
		auto same = std::find_if(counts.begin(), counts.end(),
					 [&](auto &c) { return c.first == a.asked; });
		if (same == counts.end())
			counts.push_back({a.asked, 1});
		else
			same->second++;
	}
	if (counts.size() < 2)
		return "";
	// The most frequent number comes first: five attempts of 10 questions and three of 20 read
	// 10题5次、20题3次. Equal ones stay in the order they were met.
	std::stable_sort(counts.begin(), counts.end(),
			 [](auto &x, auto &y) { return x.second > y.second; });
	std::string each;
	for (auto [asked, n] : counts)
		each += (each.empty() ? "" : "、") + std::to_string(asked) + "题" + std::to_string(n) + "次";
	return "计入统计的答题要求的题数不同(" + each + "),各人的得分不可比;用--count N只计入要求答N题的答题";
}

// Walks row.attempts as attemptscores does, and an untimed attempt still takes a place as "-", so
// the nth time belongs to the nth score.
std::string attempttimes(const Report &report, const StudentRow &row)
{
	std::string each;
	for (size_t i : row.attempts) {
		const Attempt &a = report.results.attempts[i];
		if (!each.empty())
			each += ' ';
		each += a.untimed ? std::string("-") : seconds((double)a.milliseconds);
	}
	return each;
}

// True as soon as one selected attempt exists, even if none is counted.
bool bankused(const Results &results, int bank)
{
	for (const Attempt &a : results.attempts)
		if (a.selected && a.bank == bank)
			return true;
	return false;
}

namespace {

// Finds each row's student on the roster and gives the row its 名次 among all and within its
// class: one more than the rows of a higher counted score.
void placeinroster(const Report &report, std::vector<StudentRow> &rows)
{
	// A loop of its own, because the ranking below reads other.who of rows before and after the
	// current one.
	for (StudentRow &s : rows)
		s.who = report.roster->find(report.results.students[s.student]);
	for (StudentRow &s : rows) {
		if (std::isnan(s.counted))
			continue;
		s.rank = 1;
		s.grouprank = s.who != nullptr && !s.who->group.empty() ? 1 : 0;
		for (const StudentRow &other : rows) {
			// Written as a negated > so that a NaN score never counts as higher. Scores 90, 80,
			// 80, 70 get ranks 1, 2, 2, 4.
			if (!(other.counted > s.counted))
				continue;
			s.rank++;
			if (s.grouprank > 0 && other.who != nullptr && other.who->group == s.who->group)
				s.grouprank++;
		}
	}
}

} // namespace

// With only a number or only a name, joining them gives the one present without a stray space;
// with neither, the login stands in.
std::string studentname(const Student &student)
{
	if (student.number.empty() || student.name.empty())
		return student.number.empty() && student.name.empty() ? student.login
								      : student.number + student.name;
	return student.number + " " + student.name;
}

std::string studentname(const Report &report, const StudentRow &row)
{
	return row.who != nullptr ? studentname(*row.who) : report.results.students[row.student];
}

// The roster's students without a counted attempt at this bank, in roster order. Someone whose
// attempts are all uncounted is included, so a caller that also lists studentrows must drop the
// repeats. The pointers lead into the roster and last only as long as its students stay in place.
std::vector<const Student *> absentees(const Report &report, int bank)
{
	std::vector<const Student *> absent;
	if (report.roster == nullptr)
		return absent;
	// Indexed like roster->students; bylogin gives the position there.
	std::vector<bool> counted(report.roster->students.size());
	for (const Attempt &a : report.results.attempts)
		if (a.counted && a.bank == bank) {
			auto it = report.roster->bylogin.find(report.results.students[a.student]);
			if (it != report.roster->bylogin.end())
				counted[it->second] = true;
		}
	for (size_t i = 0; i < counted.size(); i++)
		if (!counted[i])
			absent.push_back(&report.roster->students[i]);
	return absent;
}

// Empty without a roster or with fewer than two classes, as there is nothing to compare.
std::vector<GroupFigures> groupfigures(const Report &report, int bank)
{
	std::vector<GroupFigures> groups;
	const Roster *roster = report.roster;
	if (roster == nullptr || roster->groups.size() < 2)
		return groups;
	const Results &r = report.results;
	// The place of the logins not on the roster, and of its students of no class.
	size_t outside = roster->groups.size();
	std::vector<std::vector<double>> scores(outside + 1);
	std::vector<std::vector<bool>> students(outside + 1, std::vector<bool>(r.students.size()));
	for (const Attempt &a : r.attempts) {
		if (!a.counted || a.bank != bank)
			continue;
		const Student *who = roster->find(r.students[a.student]);
		// When find has no match it returns end, whose distance from begin is groups.size(), the
		// same slot as outside.
		size_t g = who == nullptr ? outside
					  : (size_t)(std::find(roster->groups.begin(), roster->groups.end(),
							      who->group) -
						     roster->groups.begin());
		scores[g].push_back(a.score());
		students[g][a.student] = true;
	}
	for (size_t g = 0; g <= outside; g++) {
		// The slot for the others is left out when it has no scores, while a class of the roster
		// without any keeps its row, with 0 students and NaN rates.
		if (g == outside && scores[g].empty())
			break;
		GroupFigures f;
		f.group = g < outside ? roster->groups[g] : OTHERGROUP;
		f.students = std::count(students[g].begin(), students[g].end(), true);
		long passed = 0, excellent = 0;
		for (double score : scores[g]) {
			passed += score >= report.pass;
			excellent += score >= report.excellent;
		}
		double n = (double)scores[g].size();
		f.passrate = n > 0 ? passed / n : std::nan("");
		f.excellentrate = n > 0 ? excellent / n : std::nan("");
		// The move empties scores[g], so it has to follow the loop and n, which read it.
		f.scores = summarize(std::move(scores[g]));
		groups.push_back(std::move(f));
	}
	return groups;
}

// Makes one row per student with a selected attempt at the bank, then adds the counted figures,
// the roster places and the order.
std::vector<StudentRow> studentrows(const Report &report, int bank)
{
	const Results &r = report.results;
	// The position in rows of each student, -1 before their first attempt is met.
	std::vector<int> row(r.students.size(), -1);
	std::vector<StudentRow> rows;
	// The first and last finished attempt of each row, by when they began, as the statistics
	// choose them.
	std::vector<const Attempt *> first, last;
	for (size_t i = 0; i < r.attempts.size(); i++) {
		const Attempt &a = r.attempts[i];
		if (!a.selected || a.bank != bank)
			continue;
		if (row[a.student] < 0) {
			row[a.student] = (int)rows.size();
			rows.push_back({a.student, {}, 0, 0, std::nan(""), std::nan(""), std::nan("")});
			// first and last grow together with rows, so one index serves all three.
			first.push_back(nullptr);
			last.push_back(nullptr);
		}
		int at = row[a.student];
		StudentRow &s = rows[at];
		s.attempts.push_back(i);
		(a.finished ? s.finished : s.unfinished)++;
		// An attempt of another length is already listed and tallied above, but must not affect
		// the first, last or best score.
		if (!a.ofcount(report.selection))
			continue;
		// The first begun is the first, finished or not, but with first-finished.
		bool firstfinished = report.selection.which == Selection::FIRSTFINISHED;
		if ((a.finished || !firstfinished) &&
		    (first[at] == nullptr || a.began < first[at]->began)) {
			first[at] = &a;
			s.first = a.score();
		}
		if (!a.finished)
			continue;
		if (last[at] == nullptr || a.began >= last[at]->began)
			last[at] = &a;
		s.last = last[at]->score();
		// best starts as NaN, which the first finished score must replace before max can compare.
		// Scores 60, 80, 70 in turn give first 60, best 80, last 70.
		s.best = std::isnan(s.best) ? a.score() : std::max(s.best, a.score());
	}
	for (StudentRow &s : rows)
		for (size_t i : s.attempts) {
			const Attempt &a = r.attempts[i];
			if (!a.counted)
				continue;
			// If several attempts of a student count, the score and fair are those of the last in
			// the list, while timed and rapid add up over them all.
			s.counted = a.score();
			s.fair = a.fair;
			s.timed += a.timed;
			s.rapid += a.rapid;
		}
	// Must follow the loop above, since the ranks compare s.counted.
	if (report.roster != nullptr)
		placeinroster(report, rows);
	// Highest first, a row without the figure last, equal ones by name.
	auto key = [&](const StudentRow &s) {
		double v = report.rank == Report::RAW ? s.counted : s.fair;
		return std::isnan(v) ? -INFINITY : -v;
	};
	std::sort(rows.begin(), rows.end(), [&](const StudentRow &a, const StudentRow &b) {
		if (report.rank != Report::NAME && key(a) != key(b))
			return key(a) < key(b);
		return r.students[a.student] < r.students[b.student];
	});
	return rows;
}

std::vector<const LoggedQuestion *> questionorder(const BankResults &bank)
{
	std::vector<const LoggedQuestion *> order;
	for (const LoggedQuestion &q : bank.questions)
		order.push_back(&q);
	// Questions with a flag or a misfit come first, then those with too few answers, then the
	// rest.
	auto rank = [](const LoggedQuestion *q) {
		Flags f = flagsof(q->item, q->record.answer);
		return f.any() || q->rasch.misfit() ? 0 : f.few ? 1 : 2;
	};
	// A question no longer in the bank sorts after the numbered ones of its rank.
	auto number = [](const LoggedQuestion *q) { return q->number > 0 ? q->number : BANKSIZE + 1; };
	std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) {
		return std::pair(rank(a), number(a)) < std::pair(rank(b), number(b));
	});
	return order;
}

// Text for a number with fixed decimals, "-" for NaN.
std::string figure(double value, int decimals)
{
	if (std::isnan(value))
		return "-";
	char text[64];
	snprintf(text, sizeof text, "%.*f", decimals, value);
	// No "-0.00": a figure that rounds to nothing has no sign.
	if (text[0] == '-' && strspn(text + 1, "0.") == strlen(text + 1))
		return text + 1;
	return text;
}

std::string percent(double share)
{
	std::string f = figure(100 * share, 1);
	// A missing share stays "-" and gets no percent sign.
	return f == "-" ? f : f + "%";
}

std::string bankname(int bank)
{
	return bank == 1 ? "题库1(数据结构)" : "题库2(c/c++)";
}

std::string numbername(const LoggedQuestion &q)
{
	return q.number > 0 ? std::to_string(q.number) : "不在题库中";
}

// The texts for what is notable about a question. Too few answers gives that text alone, since the
// other flags would rest on too little.
std::vector<std::string> flagtexts(const LoggedQuestion &q)
{
	Flags f = flagsof(q.item, q.record.answer);
	if (f.few)
		return {"作答不足" + std::to_string(FEWESTANSWERS) + "次,不作判断"};
	std::vector<std::string> said;
	if (f.hard)
		said.push_back("过难(难度<" + figure(TOOHARD, 1) + ")");
	if (f.easy)
		said.push_back("过易(难度>" + figure(TOOEASY, 1) + ")");
	if (f.weak)
		said.push_back("区分度低(区分度或D<" + figure(LOWDISCRIMINATION, 1) + ")");
	// Gathers each ground for doubting the key, for example 区分度<0, 高分组选B多于选答案.
	if (f.checkkey) {
		std::string why;
		if (q.item.discrimination() < 0)
			why = "区分度<0";
		for (int i = 0; i < 4; i++)
			if (f.keyrival[i])
				why += std::string(why.empty() ? "" : ", ") + "高分组选" + CHOICENAMES[i] +
				       "多于选答案";
		said.push_back("检查答案(" + why + ")");
	}
	if (q.rasch.misfit())
		said.push_back("拟合差(infit或outfit不在" + figure(FITLOW, 1) + "-" + figure(FITHIGH, 1) +
			       ")");
	std::string dead;
	for (int i = 0; i < 4; i++)
		if (f.dead[i])
			dead += CHOICENAMES[i];
	if (!dead.empty())
		said.push_back("无效干扰项" + dead + "(选的不足" + figure(100 * DEADDISTRACTOR, 0) +
			       "%,作答" + std::to_string(DEADANSWERS) + "次以上才判断)");
	return said;
}

std::string hints(const LoggedQuestion &q)
{
	std::string joined;
	for (const std::string &text : flagtexts(q))
		joined += (joined.empty() ? "" : "; ") + text;
	return joined;
}

const char *statusname(const Attempt &a)
{
	return a.finished ? "已完成" : "未完成";
}

const char *whichname(Selection::Which which)
{
	switch (which) {
	case Selection::FIRST:
		return "每人第一次开始的";
	case Selection::FIRSTFINISHED:
		return "每人第一次完成的";
	case Selection::LAST:
		return "每人最后一次完成的";
	case Selection::BEST:
		return "每人最好的一次完成的";
	default:
		return "所有已完成的";
	}
}

std::string kr20basis(const BankResults &b)
{
	std::string n = std::to_string(b.kr20attempts), p = std::to_string(b.kr20items);
	switch (b.kr20kind) {
	case BankResults::WHOLEBANK:
		return n + "次答了题库全部" + p + "道题的答题";
	case BankResults::PLACES:
		return "按位置:" + n + "次答完" + p + "题的答题,每个位置作一题";
	default:
		break;
	}
	std::string why = b.present ? "答了题库全部" + std::to_string(b.count) + "道题的答题不足2次"
				    : std::string("没有题库文件");
	return why + ",答完同样题数的答题也不足2次(或得分都一样)";
}

std::string regradenote(const LoggedQuestion &q)
{
	// A zero byte in was means that the question was not regraded.
	if (q.was == 0)
		return "";
	return std::string("已按新答案") + q.record.answer + "重新评分,原答案" + q.was;
}

std::string regraded(const BankResults &bank)
{
	std::string said;
	for (const BankResults::Regraded &g : bank.regraded)
		said += (said.empty() ? "" : ";") + std::string("第") + std::to_string(g.number) +
			"题已按新答案" + g.now + "重新评分,原答案" + g.was;
	return said;
}

// Each part begins with a comma, so the result is meant to follow other text; with no rules set it
// is empty.
std::string rulesnote(const Report &report)
{
	const Selection &sel = report.selection;
	std::string said;
	if (sel.count > 0)
		said += ",本次考试为" + std::to_string(sel.count) + "题";
	// The limit is in seconds: 5400 gives 90分钟 and 90 gives 1.5分钟, with a decimal only when the
	// minutes aren't whole.
	if (sel.timelimit > 0)
		said += ",时限" + figure(sel.timelimit / 60.0, sel.timelimit % 60 == 0 ? 0 : 1) + "分钟";
	return said;
}

std::string reviewedname(const Report &report)
{
	const std::string &user = report.selection.user;
	const Student *who = report.roster != nullptr ? report.roster->find(user) : nullptr;
	return who != nullptr ? user + "(" + studentname(*who) + ")" : user;
}

// Adds the option's text to a key from A to D, keeping the case as typed; an empty or longer key
// comes back unchanged.
std::string typedoption(const Test &record, const std::string &key)
{
	if (key.size() != 1 || !strchr("ABCDabcd", key[0]))
		return key;
	char letter = (char)toupper((unsigned char)key[0]);
	return key + ": " + optiontext(record, letter);
}

const char *optiontext(const Test &record, char answer)
{
	switch (answer) {
	case 'A':
		return record.optiona;
	case 'B':
		return record.optionb;
	case 'C':
		return record.optionc;
	// Every letter but A, B and C ends here, so the caller has to check the letter first.
	default:
		return record.optiond;
	}
}

// One line on the Rasch fit: either why there are no equated scores, or how many questions were
// fitted and how well the scores separate the students.
std::string raschline(const BankResults &bank)
{
	const RaschFit &fit = bank.rasch;
	std::string head = "等值分(Rasch)";
	switch (fit.status) {
	case RaschFit::FEWATTEMPTS:
		return head + ": 计入统计的答题不足" + std::to_string(RASCHATTEMPTS) + "次,不给出";
	// fit.fewest is an index into bank.questions, read only under this status.
	case RaschFit::FEWANSWERS:
		return head + ": " + questionname(bank.questions[fit.fewest]) + "作答不足" +
		       std::to_string(RASCHANSWERS) + "次,不给出";
	case RaschFit::NOITEMS:
		return head + ": 能定出难度的题不足2道,不给出";
	case RaschFit::DIVERGED:
		return head + ": 难度的估计不收敛(答题的对错不足以定出各题的难度),不给出";
	default:
		break;
	}
	std::string line = head + " 按" + std::to_string(fit.fitted()) + "道题拟合   分离信度 " +
			   figure(fit.separation, 2) + "   得分与等值分排名的相关(Spearman) " +
			   figure(bank.spearman, 2);
	if (bank.dropped > 0)
		line += "   未计快速作答" + std::to_string(bank.dropped) + "次";
	return line;
}

const char *unplacedwhy(RaschItem::Excluded excluded)
{
	// Indexed by the enum value, so the texts must keep the order of RaschItem::Excluded, and a
	// new value needs a text or the index runs past the end.
	static const char *const why[] = {"", "全对", "全错", "除全对全错的答题外全对",
					  "除全对全错的答题外全错", "只出现在全对或全错的答题中"};
	return why[excluded];
}

std::string unplaced(const BankResults &bank)
{
	std::string said;
	for (const LoggedQuestion *q : questionorder(bank))
		if (q->rasch.excluded != RaschItem::FITTED)
			said += (said.empty() ? "" : "、") + questionname(*q) + "(" +
				unplacedwhy(q->rasch.excluded) + ")";
	return said;
}

// Lists the students whose effort is below LOWEFFORT, in the order of studentrows.
std::string loweffort(const Report &report, int bank)
{
	std::string said;
	for (const StudentRow &s : studentrows(report, bank))
		if (s.effort() < LOWEFFORT)
			said += (said.empty() ? "" : "、") + report.results.students[s.student] +
				"(作答努力" + figure(s.effort(), 2) + ",快速作答" +
				std::to_string(s.rapid) + "次)";
	return said;
}

std::string untimed(const Report &report, int bank)
{
	const Results &r = report.results;
	std::string said;
	for (const Attempt &a : r.attempts)
		if (a.selected && a.bank == bank && a.untimed)
			said += (said.empty() ? "" : "、") + r.students[a.student] + "(" + a.time + ")";
	return said;
}

std::string seconds(double milliseconds)
{
	return figure(milliseconds / 1000, 1);
}

std::string duration(const Attempt &a)
{
	if (a.untimed)
		return "-";
	// Rounds to whole seconds before splitting off the minutes: 59600 ms becomes 60 and prints
	// 1分00秒, not 60秒.
	long long s = (a.milliseconds + 500) / 1000;
	char text[32];
	if (s >= 60)
		snprintf(text, sizeof text, "%lld分%02lld秒", s / 60, s % 60);
	else
		snprintf(text, sizeof text, "%lld秒", s);
	return text;
}

std::string questionname(const LoggedQuestion &q)
{
	if (q.number > 0)
		return "第" + std::to_string(q.number) + "题";
	return std::string("不在题库中的“") + q.record.question + "”";
}

bool Output::flush()
{
	// A short write sets failed, and |= keeps it set through later successful flushes, so checking
	// the last result is enough. The buffer is cleared even after a failure, so those bytes are
	// not tried again.
	failed |= fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size();
	buffer.clear();
	return !failed;
}

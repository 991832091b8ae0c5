#include "reportoutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

const char *const CHOICENAMES[CHOICES] = {"A", "B", "C", "D", "其他"};

const char *const DEFINITIONS[] = {
	"得分:每次答题答对的题占所答题数的百分比(各次题数可以不同)。",
	"标准差:样本标准差,除以n-1。",
	"难度:答对的人数占作答人数的比例,数值越高题越容易(有的表格用1减去它,方向相反)。",
	"区分度:本题的对错(1/0)与同一次答题其余各题得分率的相关系数(Pearson,即点二列相关)。",
	"高低分组区分度D: 高分组(得分最高的27%)的难度减去低分组(最低的27%)的难度。",
	"信度KR-20: 只用答了题库全部题目的答题,方差都除以n-1;测量标准误SEM = 标准差 * sqrt(1 - KR20)。",
	nullptr,
};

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
		students[a.student] = true;
		double score = a.score();
		passed += score >= report.pass;
		excellent += score >= report.excellent;
		c.bins[std::min(9, (int)(score / 10))]++;
	}
	c.students = std::count(students.begin(), students.end(), true);
	c.scores = summarize(r.banks[bank - 1].scores);
	double n = (double)c.scores.count;
	c.passrate = n > 0 ? passed / n : std::nan("");
	c.excellentrate = n > 0 ? excellent / n : std::nan("");
	return c;
}

std::string attemptscores(const Report &report, const StudentRow &row)
{
	std::string each;
	for (size_t i : row.attempts) {
		const Attempt &a = report.results.attempts[i];
		if (!each.empty())
			each += ' ';
		each += a.finished ? figure(a.score(), 1) : std::string("未完成");
	}
	return each;
}

bool bankused(const Results &results, int bank)
{
	for (const Attempt &a : results.attempts)
		if (a.selected && a.bank == bank)
			return true;
	return false;
}

std::vector<StudentRow> studentrows(const Report &report, int bank)
{
	const Results &r = report.results;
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
			first.push_back(nullptr);
			last.push_back(nullptr);
		}
		int at = row[a.student];
		StudentRow &s = rows[at];
		s.attempts.push_back(i);
		if (!a.finished) {
			s.unfinished++;
			continue;
		}
		s.finished++;
		if (first[at] == nullptr || a.began < first[at]->began)
			first[at] = &a;
		if (last[at] == nullptr || a.began >= last[at]->began)
			last[at] = &a;
		s.first = first[at]->score();
		s.last = last[at]->score();
		s.best = std::isnan(s.best) ? a.score() : std::max(s.best, a.score());
	}
	std::sort(rows.begin(), rows.end(), [&](const StudentRow &a, const StudentRow &b) {
		return r.students[a.student] < r.students[b.student];
	});
	return rows;
}

std::vector<const LoggedQuestion *> questionorder(const BankResults &bank)
{
	std::vector<const LoggedQuestion *> order;
	for (const LoggedQuestion &q : bank.questions)
		order.push_back(&q);
	auto rank = [](const LoggedQuestion *q) {
		Flags f = flagsof(q->item, q->record.answer);
		return f.any() ? 0 : f.few ? 1 : 2;
	};
	auto number = [](const LoggedQuestion *q) { return q->number > 0 ? q->number : BANKSIZE + 1; };
	std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) {
		return std::pair(rank(a), number(a)) < std::pair(rank(b), number(b));
	});
	return order;
}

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
	std::string dead;
	for (int i = 0; i < 4; i++)
		if (f.dead[i])
			dead += CHOICENAMES[i];
	if (!dead.empty())
		said.push_back("无效干扰项" + dead + "(选的不足" + figure(100 * DEADDISTRACTOR, 0) +
			       "%)");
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
		return "每人第一次";
	case Selection::LAST:
		return "每人最后一次";
	case Selection::BEST:
		return "每人最好的一次";
	default:
		return "所有已完成的";
	}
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
	default:
		return record.optiond;
	}
}

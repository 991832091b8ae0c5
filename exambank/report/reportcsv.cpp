// The report as one CSV table for a spreadsheet: UTF-8 with a BOM and CR LF line ends, as
// export writes, one row per attempt, per question or per student. A text cell that a
// spreadsheet would read as a formula or a number (a question typed as =HYPERLINK(…), a login
// of digits) is guarded as export guards it; the figures stay numbers.
#include "reportoutput.h"

#include "../formats/formats.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <unordered_set>

namespace {

void putcsvrow(Output &out, const std::vector<std::string> &fields)
{
	std::string row;
	for (size_t i = 0; i < fields.size(); i++) {
		if (i > 0)
			row += ',';
		putcsvfield(row, fields[i]);
	}
	out += row + "\r\n";
}

void attempts(const Report &report, const RowSink &put)
{
	const Results &r = report.results;
	put({"学生", "主机", "题库", "开始时间", "答题编号", "要求题数", "答题数", "答对",
		     "得分", "状态", "计入统计", "分组", "用时(秒)", "快速作答", "能力(WLE)",
		     "能力标准误", "等值分", "超时题数", "说明"});
	for (const Attempt &a : r.attempts) {
		if (!a.selected)
			continue;
		char id[17];
		snprintf(id, sizeof id, "%016llx", (unsigned long long)a.id);
		put({spreadsheettext(r.students[a.student]), spreadsheettext(r.hosts[a.host]),
			     std::to_string(a.bank), spreadsheettext(a.time), spreadsheettext(id),
			     std::to_string(a.asked), std::to_string(a.answered), std::to_string(a.right),
			     scored(a) ? figure(a.score(), 1) : "", statusname(a), a.counted ? "是" : "否",
			     a.group > 0 ? "高分组" : a.group < 0 ? "低分组" : "",
			     a.untimed ? "-" : seconds((double)a.milliseconds),
			     a.counted ? std::to_string(a.rapid) : "", figure(a.wle, 3),
			     figure(a.wlese, 3), figure(a.fair, 1), std::to_string(a.late),
			     attemptmarks(report, a)});
	}
}

void questions(const Report &report, const RowSink &put)
{
	std::vector<std::string> header = {"题库", "题号", "题目标识", "题目", "作答次数", "难度",
					   "区分度", "高低分组区分度"};
	const char *groups[GROUPS] = {"", "高分组", "低分组"};
	for (int g = ALL; g < GROUPS; g++)
		for (const char *choice : CHOICENAMES)
			header.push_back(std::string(groups[g]) + choice);
	header.insert(header.end(), {"答案", "提示", "Rasch难度", "Rasch标准误", "infit", "outfit",
				     "未参加拟合", "中位用时(秒)", "快速作答次数", "快速作答阈值(秒)",
				     "重新评分"});
	put(header);
	for (int bank = 1; bank <= 2; bank++)
		for (const LoggedQuestion *q : questionorder(report.results.banks[bank - 1])) {
			char id[9];
			snprintf(id, sizeof id, "%08x", q->id);
			const Item &item = q->item;
			std::vector<std::string> row = {std::to_string(bank), numbername(*q),
							spreadsheettext(id),
							spreadsheettext(q->record.question),
							std::to_string(item.drawn()),
							figure(item.facility(), 3),
							figure(item.discrimination(), 3),
							figure(item.upperlowerindex(), 3)};
			for (int g = ALL; g < GROUPS; g++)
				for (int i = 0; i < CHOICES; i++)
					row.push_back(std::to_string(item.chosen((Group)g, i)));
			row.push_back(std::string(1, q->record.answer));
			row.push_back(spreadsheettext(hints(*q)));
			const RaschItem &rasch = q->rasch;
			row.insert(row.end(), {figure(rasch.b, 3), figure(rasch.se, 3),
					       figure(rasch.infit, 3), figure(rasch.outfit, 3),
					       unplacedwhy(rasch.excluded), seconds(q->mediantime),
					       std::to_string(q->rapid),
					       q->timed > 0 ? seconds(q->rapidbelow) : "-",
					       regradenote(*q)});
			put(row);
		}
}

// A 名次 as a cell, empty for none.
std::string place(long rank)
{
	return rank > 0 ? std::to_string(rank) : "";
}

// With a roster each row has the student's 学号, 姓名, 班级 and 名次, and each student of the
// roster without a counted attempt (缺考) has a row, the only one when they have no attempt.
void students(const Report &report, const RowSink &put)
{
	const Results &r = report.results;
	bool roster = report.roster != nullptr;
	std::vector<std::string> header = {"学生", "题库", "完成次数", "未完成次数", "首次得分",
					   "最高得分", "最后得分", "各次得分", "计入得分", "等值分",
					   "作答努力", "快速作答", "各次用时"};
	if (roster)
		header.insert(header.begin() + 1, {"学号", "姓名", "班级", "班级名次", "总名次", "备注"});
	put(header);
	for (int bank = 1; bank <= 2; bank++) {
		std::unordered_set<const Student *> listed; // of the roster, with a row of their own
		for (const StudentRow &s : studentrows(report, bank)) {
			std::string each = attemptscores(report, s);
			std::vector<std::string> row = {
				spreadsheettext(r.students[s.student]), std::to_string(bank),
				std::to_string(s.finished), std::to_string(s.unfinished),
				figure(s.first, 1), figure(s.best, 1), figure(s.last, 1),
				spreadsheettext(each), figure(s.counted, 1), figure(s.fair, 1),
				figure(s.effort(), 3), std::to_string(s.rapid),
				spreadsheettext(attempttimes(report, s))};
			if (roster) {
				const Student *who = s.who;
				row.insert(row.begin() + 1,
					   {who ? spreadsheettext(who->number) : "",
					    who ? spreadsheettext(who->name) : "",
					    who ? spreadsheettext(who->group) : "", place(s.grouprank),
					    place(s.rank),
					    who == nullptr ? NOTONROSTER : std::isnan(s.counted) ? "缺考" : ""});
				listed.insert(who);
			}
			put(row);
		}
		if (!roster || !bankused(r, bank) || !report.selection.user.empty())
			continue;
		for (const Student *a : absentees(report, bank))
			if (!listed.contains(a))
				put({spreadsheettext(a->login), spreadsheettext(a->number),
				     spreadsheettext(a->name), spreadsheettext(a->group), "", "", "缺考",
				     std::to_string(bank), "0", "0", "", "", "", "", "", "", "", "", ""});
	}
}

// 答题明细: one row per counted attempt at each bank, best first, with who sat it, its score
// and its 名次 among them; then a cell per question of the bank as it is now, its mark (1 right,
// 0 wrong, empty not drawn) or with keys the key typed.
void matrix(const Report &report, bool keys, const RowSink &put)
{
	const Results &r = report.results;
	int most = 0;
	for (int bank = 1; bank <= 2; bank++)
		if (bankused(r, bank))
			most = std::max(most, r.banks[bank - 1].count);
	std::vector<std::string> header = {"学号", "姓名", "班级", "用户名", "题库", "得分", "名次"};
	for (int n = 1; n <= most; n++)
		header.push_back("第" + std::to_string(n) + "题");
	put(header);
	for (int bank = 1; bank <= 2; bank++) {
		const BankResults &b = r.banks[bank - 1];
		std::vector<double> scores = b.scores;
		std::sort(scores.begin(), scores.end(), std::greater<double>());
		std::vector<size_t> order(b.rows.size());
		std::iota(order.begin(), order.end(), 0);
		std::stable_sort(order.begin(), order.end(), [&](size_t i, size_t j) {
			if (b.scores[i] != b.scores[j])
				return b.scores[i] > b.scores[j];
			return r.students[r.attempts[b.rows[i]].student] <
			       r.students[r.attempts[b.rows[j]].student];
		});
		for (size_t row : order) {
			const std::string &login = r.students[r.attempts[b.rows[row]].student];
			const Student *who = report.roster != nullptr ? report.roster->find(login) : nullptr;
			// One more than the higher scores: ties share a 名次.
			long rank = 1 + (std::lower_bound(scores.begin(), scores.end(), b.scores[row],
							  std::greater<double>()) -
					 scores.begin());
			std::vector<std::string> cells = {
				who ? spreadsheettext(who->number) : "", who ? spreadsheettext(who->name) : "",
				who ? spreadsheettext(who->group) : "", spreadsheettext(login),
				std::to_string(bank), figure(b.scores[row], 1), std::to_string(rank)};
			for (int n = 0; n < b.count; n++) {
				size_t cell = row * b.count + n;
				char mark = b.marks[cell];
				cells.push_back(mark == '\0' ? "" : keys ? spreadsheettext(b.typed[cell])
									: std::string(1, mark));
			}
			put(cells);
		}
	}
}

// Each bank's class as a row, and each class of a roster beside it (班级对比): the figures of
// the text and the page that a spreadsheet can hold, shares as percentages.
void classes(const Report &report, const RowSink &put)
{
	put({"题库", "班级", "参考人数", "答题次数", "计入统计", "平均分", "中位数", "标准差", "最高分",
	     "最低分", "偏度", "峰度", "及格率(%)", "优秀率(%)", "信度KR-20", "测量标准误SEM",
	     "分离信度", "快速作答"});
	for (int bank = 1; bank <= 2; bank++) {
		if (!bankused(report.results, bank))
			continue;
		ClassFigures c = classfigures(report, bank);
		const BankResults &b = report.results.banks[bank - 1];
		const Summary &s = c.scores;
		put({std::to_string(bank), "全部", std::to_string(c.students),
		     std::to_string(c.finished + c.unfinished), std::to_string(s.count), figure(s.mean, 2),
		     figure(s.median, 2), figure(s.sd, 2), figure(s.highest, 1), figure(s.lowest, 1),
		     figure(s.skewness, 2), figure(s.kurtosis, 2), figure(100 * c.passrate, 1),
		     figure(100 * c.excellentrate, 1), figure(b.kr20, 3), figure(b.sem, 2),
		     figure(b.rasch.separation, 3), std::to_string(b.rapid)});
		for (const GroupFigures &g : groupfigures(report, bank))
			put({std::to_string(bank), spreadsheettext(g.group), std::to_string(g.students), "",
			     std::to_string(g.scores.count), figure(g.scores.mean, 2), "",
			     figure(g.scores.sd, 2), figure(g.scores.highest, 1),
			     figure(g.scores.lowest, 1), "", "", figure(100 * g.passrate, 1),
			     figure(100 * g.excellentrate, 1)});
	}
}

} // namespace

void tablerows(const Report &report, Table table, const RowSink &put)
{
	if (table == ATTEMPTS)
		attempts(report, put);
	else if (table == QUESTIONS)
		questions(report, put);
	else if (table == STUDENTS)
		students(report, put);
	else if (table == CLASSES)
		classes(report, put);
	else
		matrix(report, table == KEYS, put);
}

void csvreport(const Report &report, Table table, Output &out)
{
	out += "\xEF\xBB\xBF"; // so that Excel on Windows reads UTF-8, not GBK
	tablerows(report, table, [&](const std::vector<std::string> &row) { putcsvrow(out, row); });
}

// The report as text for a terminal: each bank's class, its questions with the flagged ones
// first, and its students, in lines that fit 100 columns. Columns are padded by widths that
// wcwidth measures, and the histogram is plain ASCII, so it lines up whatever width the
// terminal gives the characters of ambiguous width.
#include "reportoutput.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cwchar>
#include <locale.h>

namespace {

// The columns text takes on a terminal.
int width(std::string_view text)
{
	static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
	locale_t was = uselocale(utf8 != (locale_t)0 ? utf8 : LC_GLOBAL_LOCALE);
	int columns = 0;
	mbstate_t state = {};
	for (size_t i = 0; i < text.size();) {
		wchar_t c;
		size_t n = mbrtowc(&c, text.data() + i, text.size() - i, &state);
		if (n == 0 || n >= (size_t)-2) {
			n = 1;
			state = {};
			columns++;
			continue;
		}
		int w = wcwidth(c);
		columns += w < 0 ? 1 : w;
		i += n;
	}
	uselocale(was);
	return columns;
}

// Text from a log as it can be shown on a terminal: a control character (C0, DEL, C1) or a byte
// that is no part of whole UTF-8 as \xHH, as a typed key is shown, so that no escape sequence in
// a question or a name reaches the terminal.
std::string shown(std::string_view text)
{
	std::string out;
	for (size_t i = 0; i < text.size();) {
		unsigned char c = text[i];
		size_t n = c < 0x80		 ? 1
			   : (c & 0xE0) == 0xC0 ? 2
			   : (c & 0xF0) == 0xE0 ? 3
			   : (c & 0xF8) == 0xF0 ? 4
						: 0;
		bool whole = n > 0 && i + n <= text.size();
		for (size_t k = 1; whole && k < n; k++)
			whole = ((unsigned char)text[i + k] & 0xC0) == 0x80;
		// C1 controls are U+0080 to U+009F, C2 80 to C2 9F.
		bool control = n == 1 ? c < 0x20 || c == 0x7F
				      : n == 2 && c == 0xC2 && (unsigned char)text[i + 1] < 0xA0;
		if (whole && !control) {
			out.append(text.substr(i, n));
			i += n;
			continue;
		}
		size_t bytes = whole ? n : 1;
		for (size_t k = 0; k < bytes; k++) {
			char hex[5];
			snprintf(hex, sizeof hex, "\\x%02x", (unsigned char)text[i + k]);
			out += hex;
		}
		i += bytes;
	}
	return out;
}

// A line of text, shown as above, in lines of at most 100 columns, each after the first indented
// by indent blanks: broken at the last place past the indent where a line may break, a blank or
// between two characters that are not both letters or digits of a word in ASCII, else between
// any two characters.
std::string wrapped(std::string_view text, int indent)
{
	std::string safe = shown(text), out, line;
	int used = 0;
	size_t at = 0; // where line may be broken; 0 for nowhere
	auto word = [](unsigned char c) { return c < 0x80 && isalnum(c); };
	for (size_t i = 0; i < safe.size();) {
		unsigned char c = safe[i];
		size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
		std::string_view ch = std::string_view(safe).substr(i, n);
		i += n;
		int w = width(ch);
		if (used + w > 100 && used > indent) {
			size_t cut = at > 0 ? at : line.size();
			std::string rest = line.substr(cut);
			line.resize(cut);
			while (!line.empty() && line.back() == ' ')
				line.pop_back();
			out += line + "\n";
			rest.erase(0, rest.find_first_not_of(' ') == std::string::npos
					      ? rest.size()
					      : rest.find_first_not_of(' '));
			line = std::string(indent, ' ') + rest;
			used = width(line);
			at = 0;
		}
		if (used > indent && !line.empty() && (ch == " " || !word(line.back()) || !word(c)))
			at = line.size();
		line += ch;
		used += w;
	}
	return out + line + "\n";
}

// text padded with blanks to columns; right-aligned with right.
std::string pad(const std::string &text, int columns, bool right = false)
{
	std::string blanks(std::max(0, columns - width(text)), ' ');
	return right ? blanks + text : text + blanks;
}

std::string number(long n, int columns)
{
	return pad(std::to_string(n), columns, true);
}

// The fit's line and what it left out, and the rapid guesses and the attempts without times.
void raschsection(const Report &report, int bank, Output &out)
{
	const BankResults &b = report.results.banks[bank - 1];
	out += raschline(b) + "\n";
	if (std::string left = unplaced(b); !left.empty())
		out += wrapped("  未参加拟合的题:" + left, 4);
	std::string rapid = "快速作答(NT10) " + std::to_string(b.rapid) + "次";
	std::string low = loweffort(report, bank);
	out += wrapped(rapid + (low.empty() ? "   没有作答努力低于" + figure(LOWEFFORT, 2) + "的学生"
					    : "   作答努力低于" + figure(LOWEFFORT, 2) + "的学生:" + low),
		       2);
	if (std::string none = untimed(report, bank); !none.empty())
		out += wrapped("  没有作答时间的答题(较早的答题记录,照常计入):" + none, 4);
}

void classsection(const Report &report, int bank, Output &out)
{
	ClassFigures c = classfigures(report, bank);
	const BankResults &b = report.results.banks[bank - 1];
	const Summary &s = c.scores;
	out += bankname(bank) + "\n" + std::string(100, '=') + "\n";
	if (std::string mended = regraded(b); !mended.empty())
		out += wrapped(mended, 0);
	out += "参考人数 " + std::to_string(c.students) + "   答题次数 " +
	       std::to_string(c.finished + c.unfinished) + " (已完成 " + std::to_string(c.finished) +
	       ",未完成 " + std::to_string(c.unfinished) + ")   计入统计 " +
	       std::to_string(s.count) + " (" + whichname(report.selection.which) + rulesnote(report) +
	       ")\n";
	if (std::string note = countnote(report, bank); !note.empty())
		out += wrapped(note, 0);
	out += "平均分 " + figure(s.mean, 2) + "   中位数 " + figure(s.median, 2) + "   标准差 " +
	       figure(s.sd, 2) + "   最高分 " + figure(s.highest, 1) + "   最低分 " +
	       figure(s.lowest, 1) + "   偏度 " + figure(s.skewness, 2) + "   峰度 " +
	       figure(s.kurtosis, 2) + "\n";
	out += "及格率(得分>=" + figure(report.pass, 0) + "%) " + percent(c.passrate) +
	       "   优秀率(得分>=" + figure(report.excellent, 0) + "%) " + percent(c.excellentrate) +
	       "\n";
	if (b.kr20kind != BankResults::NOKR20)
		out += wrapped("信度KR-20 " + figure(b.kr20, 2) + " (" + kr20basis(b) + ")   测量标准误SEM " +
				       figure(b.sem, 2) + "分",
			       2);
	else
		out += wrapped("信度KR-20: " + kr20basis(b) + ",算不出", 2);
	if (s.count > 0)
		raschsection(report, bank, out);
	out += "\n分数段\n";
	long most = *std::max_element(c.bins, c.bins + 10);
	for (int i = 0; i < 10; i++) {
		std::string range = std::to_string(i * 10) + "-" + std::to_string(i == 9 ? 100 : i * 10 + 9);
		int bar = most > 0 ? (int)((c.bins[i] * 60 + most - 1) / most) : 0;
		out += "  " + pad(range, 7) + "| " + std::string(bar, '#') +
		       std::string(60 - bar, ' ') + number(c.bins[i], 6) + "\n";
	}
}

void questionsection(const Report &report, int bank, Output &out)
{
	const BankResults &b = report.results.banks[bank - 1];
	if (b.questions.empty())
		return;
	out += "\n试题(有提示的在前)\n" + std::string(100, '-') + "\n";
	for (const LoggedQuestion *q : questionorder(b)) {
		const Item &item = q->item;
		std::string name = q->number > 0 ? "第" + std::to_string(q->number) + "题" : "不在题库中";
		out += pad(name, 12) + "作答 " + number(item.drawn(), 5) + "   难度 " +
		       figure(item.facility(), 2) + "   区分度 " + figure(item.discrimination(), 2) +
		       "   D " + figure(item.upperlowerindex(), 2) + "   答案 " + q->record.answer +
		       "\n";
		out += wrapped("  " + std::string(q->record.question), 2);
		if (std::string note = regradenote(*q); !note.empty())
			out += "  " + note + "\n";
		const RaschItem &rasch = q->rasch;
		if (rasch.excluded == RaschItem::FITTED && !std::isnan(rasch.b))
			out += "  Rasch难度 " + figure(rasch.b, 2) + " (标准误 " + figure(rasch.se, 2) +
			       ")   infit " + figure(rasch.infit, 2) + "   outfit " +
			       figure(rasch.outfit, 2) + "\n";
		if (q->timed > 0)
			out += "  中位用时 " + seconds(q->mediantime) + "秒   快速作答 " +
			       std::to_string(q->rapid) + "次(用时<" + seconds(q->rapidbelow) + "秒)\n";
		std::string h = hints(*q);
		if (!h.empty())
			out += wrapped("  提示:" + h, 4);
		out += "  " + pad("", 8);
		for (int i = 0; i < CHOICES; i++)
			out += pad(std::string(CHOICENAMES[i]) + (i == q->record.answer - 'A' ? "*" : ""),
				   14, true);
		out += "\n";
		const char *groups[GROUPS] = {"全部", "高分组", "低分组"};
		for (int g = ALL; g < GROUPS; g++) {
			out += "  " + pad(groups[g], 8);
			long n = item.answered((Group)g);
			for (int i = 0; i < CHOICES; i++) {
				long k = item.chosen((Group)g, i);
				out += number(k, 6) + pad(n > 0 ? percent((double)k / n) : "-", 8, true);
			}
			out += "\n";
		}
	}
}

// The 名次 of a row, "-" for none.
std::string place(long rank)
{
	return rank > 0 ? std::to_string(rank) : "-";
}

void studentsection(const Report &report, int bank, Output &out)
{
	const Results &r = report.results;
	bool roster = report.roster != nullptr;
	// The 班级 column as wide as its widest name; a login not on the roster has none.
	int groupwidth = 6;
	for (const std::string &group : roster ? report.roster->groups : std::vector<std::string>())
		groupwidth = std::max(groupwidth, width(shown(group)) + 2);
	out += "\n学生" + std::string(roster ? "(按计入的得分)" : "") + "\n" + std::string(100, '-') +
	       "\n";
	// With a roster, a list of grades: the counted score and the 名次 in place of the counts
	// and the first, best and last scores, which the attempts beside them show.
	if (roster)
		out += pad("学生", 16) + pad("班级", groupwidth) + pad("班名次", 7, true) +
		       pad("总名次", 7, true) + pad("得分", 8, true) + pad("等值分", 8, true);
	else
		out += pad("学生", 16) + pad("完成", 6, true) + pad("未完成", 8, true) +
		       pad("首次", 8, true) + pad("最高", 8, true) + pad("最后", 8, true) +
		       pad("等值分", 8, true);
	out += "  各次得分(答题数/要求题数,用时)\n";
	std::vector<std::string> outside;
	for (const StudentRow &s : studentrows(report, bank)) {
		// A name too wide for its column has a line of its own.
		std::string name = shown(studentname(report, s));
		if (roster && s.who == nullptr)
			outside.push_back(name);
		if (width(name) > 15) {
			out += wrapped(name, 2);
			name.clear();
		}
		std::string line = pad(name, 16);
		if (roster)
			line += pad(s.who != nullptr ? shown(s.who->group) : "-", groupwidth) +
				pad(place(s.grouprank), 7, true) + pad(place(s.rank), 7, true) +
				pad(figure(s.counted, 1), 8, true);
		else
			line += number(s.finished, 6) + number(s.unfinished, 8) +
				pad(figure(s.first, 1), 8, true) + pad(figure(s.best, 1), 8, true) +
				pad(figure(s.last, 1), 8, true);
		line += pad(figure(s.fair, 1), 8, true) + " ";
		// The attempts go on beside the figures, in lines under them when a wide 班级 leaves
		// too little room.
		int used = width(line), indent = std::min(used, 63);
		for (size_t i : s.attempts) {
			const Attempt &a = r.attempts[i];
			std::string each = " " + attemptsummary(report, a);
			if (used + width(each) > 100) {
				line += "\n" + std::string(indent, ' ');
				used = indent;
			}
			line += each;
			used += width(each);
		}
		out += line + "\n";
	}
	if (!outside.empty()) {
		std::string list;
		for (const std::string &name : outside)
			list += (list.empty() ? "" : "、") + name;
		out += wrapped("不在花名册" + report.roster->file + "中的用户名:" + list, 2);
	}
	if (roster && report.selection.user.empty()) {
		std::string list;
		for (const Student *a : absentees(report, bank))
			list += (list.empty() ? "" : "、") + studentname(*a) +
				(a->group.empty() ? "" : "(" + a->group + ")");
		out += wrapped("缺考(花名册中没有计入的答题):" + (list.empty() ? std::string("无") : list), 2);
	}
}

// Each class's figures side by side.
void groupsection(const Report &report, int bank, Output &out)
{
	std::vector<GroupFigures> groups = groupfigures(report, bank);
	if (groups.empty())
		return;
	out += "\n班级对比\n" + std::string(100, '-') + "\n";
	out += pad("班级", 30) + pad("参考人数", 9, true) + pad("平均分", 9, true) + pad("标准差", 9, true) +
	       pad("及格率", 9, true) + pad("优秀率", 9, true) + pad("最高分", 9, true) +
	       pad("最低分", 9, true) + "\n";
	for (const GroupFigures &g : groups) {
		std::string name = shown(g.group);
		if (width(name) > 29) {
			out += wrapped(name, 2);
			name.clear();
		}
		out += pad(name, 30) + number(g.students, 9) + pad(figure(g.scores.mean, 2), 9, true) +
		       pad(figure(g.scores.sd, 2), 9, true) + pad(percent(g.passrate), 9, true) +
		       pad(percent(g.excellentrate), 9, true) + pad(figure(g.scores.highest, 1), 9, true) +
		       pad(figure(g.scores.lowest, 1), 9, true) + "\n";
	}
}

// Every attempt of the one student of -u, with each question answered wrong: what the student
// asked for, before the figures of a class of one.
void review(const Report &report, Output &out)
{
	const Results &r = report.results;
	out += wrapped(reviewedname(report) + "的每次答题和答错的题", 0) + std::string(100, '=') + "\n";
	for (size_t i = 0; i < r.attempts.size(); i++) {
		const Attempt &a = r.attempts[i];
		if (!a.selected)
			continue;
		out += wrapped(std::string(a.time) + "  " + bankname(a.bank) + "  " + r.hosts[a.host] +
				       "  答对" + std::to_string(a.right) + "题  得分 " +
				       attemptsummary(report, a),
			       2);
		for (const WrongAnswer &w : r.wrong) {
			if (w.attempt != i)
				continue;
			const Test &record = r.reviewed[w.question];
			out += wrapped("  第" + std::to_string(w.place) + "题(" +
					       (w.number > 0 ? "题库第" + std::to_string(w.number) + "题"
							     : "不在题库中") +
					       ") " + record.question,
				       4);
			out += wrapped("    答的是 " + typedoption(record, w.key), 6);
			out += wrapped("    正确答案 " + std::string(1, record.answer) + ": " +
					       optiontext(record, record.answer),
				       6);
		}
	}
}

} // namespace

void textreport(const Report &report, Output &out)
{
	const Results &r = report.results;
	if (!bankused(r, 1) && !bankused(r, 2)) {
		out += "没有符合条件的答题记录。\n";
		return;
	}
	bool any = !report.selection.user.empty();
	if (any)
		review(report, out);
	for (int bank = 1; bank <= 2; bank++) {
		if (!bankused(r, bank))
			continue;
		out += any ? "\n\n" : "";
		any = true;
		classsection(report, bank, out);
		groupsection(report, bank, out);
		questionsection(report, bank, out);
		studentsection(report, bank, out);
	}
	out += "\n说明\n";
	for (const char *const *line = DEFINITIONS; *line != nullptr; line++)
		out += wrapped(std::string("  ") + *line, 4);
}

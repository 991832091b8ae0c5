// The report as one self-contained HTML page: no script, font or image from elsewhere, the
// histogram and each question's choices drawn as inline SVG. Every figure sits in an element
// whose data-figure names it by the CSV table's column, so the page can be held against the
// tables.
#include "reportoutput.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

// Text as HTML: the markup characters as entities, and a U+00A0, which a bank may hold for a
// blank, as a plain blank, so that an English question wraps within its box.
std::string escaped(std::string_view text)
{
	// Callers hand in plain text and get back text fit for element content and for a double-quoted
	// attribute, which is why the quote is among the entities. Text that already holds markup must
	// not pass through here, or its tags would show as characters.
	std::string out;
	for (size_t i = 0; i < text.size(); i++) {
		char c = text[i];
		// U+00A0 is two bytes in UTF-8. The extra i++ together with the loop's own step passes
		// both, so no half of the character is left behind. The bytes of other multi-byte
		// characters fall to the default case and are copied one by one, so Chinese text comes
		// through unchanged.
		if (text.substr(i).starts_with("\u00A0")) {
			out += ' ';
			i++;
			continue;
		}
		switch (c) {
		case '&':
			out += "&amp;";
			break;
		case '<':
			out += "&lt;";
			break;
		case '>':
			out += "&gt;";
			break;
		case '"':
			out += "&quot;";
			break;
		default:
			out += c;
		}
	}
	return out;
}

// A cell that holds the figure named name.
std::string cell(const std::string &name, const std::string &value)
{
	// Name and value are both escaped here, so callers pass them plain. A cell that has to hold
	// markup, like a student's name with its note, is written out by the caller instead.
	return "<td data-figure=\"" + escaped(name) + "\">" + escaped(value) + "</td>";
}

// One string serves as the heading and as the data-figure name, so rewording a label also changes
// the name its figure is found by.
std::string row(const std::string &name, const std::string &value)
{
	return "<tr><th>" + escaped(name) + "</th>" + cell(name, value) + "</tr>\n";
}

// The class names used here are written out by the functions below, so renaming one means changing
// both places.
const char STYLE[] =
	// A word longer than its box (a login of 2,000 letters) breaks rather than widen the page.
	"body{font-family:sans-serif;margin:2em;max-width:60em;color:#222;overflow-wrap:anywhere}"
	"table{border-collapse:collapse;margin:.5em 0}"
	"th,td{border:1px solid #bbb;padding:.2em .6em;text-align:right}"
	"th{background:#eee}td.text,th.text{text-align:left}"
	".question{border:1px solid #ccc;border-radius:4px;padding:.5em 1em;margin:1em 0}"
	".flagged{border-color:#c8553d;background:#fff6f3}.hints{color:#a33}"
	".note{color:#666;font-size:90%}svg text{font-size:12px;fill:#222}"
	// The labels of a table's rows keep their line however long the options beside them are.
	"table.choices th.text{white-space:nowrap;overflow-wrap:normal}"
	"nav.contents li{margin:.2em 0}nav.contents a{margin-right:1em}";

// Indexed by Group, so the order must follow the enum: all answers, the upper group, the lower
// group, as in the label arrays below. The Wright map borrows the ALL colour for its ability bars
// and the LOWER colour for misfitting questions.
const char *const COLOURS[GROUPS] = {"#4a78b5", "#3a9a5b", "#c8553d"};

std::string histogram(const ClassFigures &c)
{
	// At least 1, so that a class without counted scores gives ten empty bars rather than a
	// division by zero.
	long most = std::max(1L, *std::max_element(c.bins, c.bins + 10));
	std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"560\" height=\"230\" "
			  "role=\"img\" aria-label=\"分数段\">\n";
	for (int i = 0; i < 10; i++) {
		// The fullest bin is 170 high and stands on the axis at y 190. With a most of 10, a bin of
		// 5 gives h = 85: the bar starts at y 105 and its count is written above it at y 100.
		int h = (int)std::lround(170.0 * c.bins[i] / most);
		int x = 30 + i * 52;
		svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(190 - h) +
		       "\" width=\"44\" height=\"" + std::to_string(h) + "\" fill=\"" + COLOURS[ALL] +
		       "\"/>";
		svg += "<text x=\"" + std::to_string(x + 22) + "\" y=\"" + std::to_string(185 - h) +
		       "\" text-anchor=\"middle\">" + std::to_string(c.bins[i]) + "</text>";
		// The last bin is one point wider than the others, since it takes in the full mark: 80-89,
		// then 90-100.
		svg += "<text x=\"" + std::to_string(x + 22) +
		       "\" y=\"208\" text-anchor=\"middle\">" + std::to_string(i * 10) + "-" +
		       std::to_string(i == 9 ? 100 : i * 10 + 9) + "</text>\n";
	}
	svg += "<line x1=\"26\" y1=\"190\" x2=\"550\" y2=\"190\" stroke=\"#222\"/></svg>\n";
	return svg;
}

// The questions' difficulties and the students' abilities on one axis of logits (a Wright map):
// the counted attempts' abilities as a histogram to the left, in bins of a quarter logit, and
// each fitted question by its name to the right, those of one bin side by side.
std::string wrightmap(const Report &report, const BankResults &bank)
{
	std::vector<double> abilities, difficulties;
	// The entries of rows are indexes into the results' attempts. Attempts without an ability hold
	// NaN, which compares false with everything and falls in no bin, so they are left out before
	// the range is taken; questions without a difficulty likewise.
	for (size_t i : bank.rows)
		if (!std::isnan(report.results.attempts[i].wle))
			abilities.push_back(report.results.attempts[i].wle);
	for (const LoggedQuestion &q : bank.questions)
		if (!std::isnan(q.rasch.b))
			difficulties.push_back(q.rasch.b);
	// Both lists must hold at least one value, as the minimum of an empty one would be read from
	// its end. The caller draws the map only for a bank whose fit has the status FITTED. Rounding
	// outwards to whole logits puts a tick at each end of the axis.
	double low = std::floor(std::min(*std::min_element(abilities.begin(), abilities.end()),
					 *std::min_element(difficulties.begin(), difficulties.end())));
	double high = std::ceil(std::max(*std::max_element(abilities.begin(), abilities.end()),
					 *std::max_element(difficulties.begin(), difficulties.end())));
	const double step = 0.25, rowheight = 14;
	// Values from -1.3 to 2.1 give low -2 and high 3, so 5 / 0.25 = 20 bins and a height of 20 *
	// 14 + 50 = 330. When all values are the same whole number, low equals high, and one bin is
	// still kept.
	int bins = std::max(1, (int)std::lround((high - low) / step));
	int height = (int)(bins * rowheight) + 50;
	// SVG's y grows downwards, so the highest logit is at the top, at y 30. With high 3, logit 2
	// lies four bins lower, at 30 + 4 * 14 = 86.
	auto y = [&](double logit) { return 30 + (high - logit) / step * rowheight; };
	// Bin 0 is the topmost. With high 3, a logit of 2.1 gives 0.9 / 0.25 = 3.6 and so bin 3. A
	// value exactly at low would give the index bins, one past the end, and is put in the last
	// bin.
	auto bin = [&](double logit) { return std::min(bins - 1, (int)((high - logit) / step)); };
	std::vector<long> count(bins);
	for (double a : abilities)
		count[bin(a)]++;
	long most = std::max(1L, *std::max_element(count.begin(), count.end()));
	std::vector<int> placed(bins);
	std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"720\" height=\"" +
			  std::to_string(height) + "\" role=\"img\" aria-label=\"Wright图\" class=\"wright\">\n";
	svg += "<text x=\"230\" y=\"16\" text-anchor=\"end\">学生能力θ</text><text x=\"290\" "
	       "y=\"16\">题目难度b</text>\n";
	// The casts lose nothing, as low and high are already whole. The label sits 4 lower than its
	// tick because y places a text's baseline, not its middle.
	for (int t = (int)low; t <= (int)high; t++) {
		int ty = (int)std::lround(y(t));
		svg += "<line x1=\"256\" y1=\"" + std::to_string(ty) + "\" x2=\"264\" y2=\"" +
		       std::to_string(ty) + "\" stroke=\"#222\"/><text x=\"252\" y=\"" +
		       std::to_string(ty + 4) + "\" text-anchor=\"end\">" + std::to_string(t) + "</text>";
	}
	svg += "<line x1=\"260\" y1=\"" + std::to_string((int)y(high)) + "\" x2=\"260\" y2=\"" +
	       std::to_string((int)y(low)) + "\" stroke=\"#222\"/>\n";
	for (int i = 0; i < bins; i++) {
		if (count[i] == 0)
			continue;
		// Bars grow leftwards from x 236: the width is scaled so that the fullest bin takes 200,
		// and x is moved back by that width.
		int w = (int)std::lround(200.0 * count[i] / most);
		svg += "<rect x=\"" + std::to_string(236 - w) + "\" y=\"" +
		       std::to_string((int)(30 + i * rowheight + 1)) + "\" width=\"" + std::to_string(w) +
		       "\" height=\"" + std::to_string((int)rowheight - 2) + "\" fill=\"" + COLOURS[ALL] +
		       "\" data-students=\"" + std::to_string(count[i]) + "\"/>";
	}
	for (const LoggedQuestion &q : bank.questions) {
		if (std::isnan(q.rasch.b))
			continue;
		// The same binning as for the abilities, so a question stands level with the students
		// whose ability matches its difficulty to within a bin.
		int i = bin(q.rasch.b);
		std::string name = q.number > 0 ? std::to_string(q.number) : "?";
		// placed counts the names already in this bin, and each one moves the next 30 to the
		// right: x 272, then 302, then 332. Within a bin the names therefore keep the order of
		// bank.questions, not that of their exact difficulty, which data-b gives.
		svg += "<text x=\"" + std::to_string(272 + placed[i]++ * 30) + "\" y=\"" +
		       std::to_string((int)(30 + (i + 1) * rowheight - 3)) + "\" fill=\"" +
		       (q.rasch.misfit() ? COLOURS[LOWER] : "#222") + "\" data-b=\"" +
		       figure(q.rasch.b, 3) + "\">" + escaped(name) + "</text>";
	}
	return svg + "\n</svg>\n";
}

// Each option's share among all answers and in the upper and lower groups, as bars.
std::string choicebars(const LoggedQuestion &q)
{
	const Item &item = q.item;
	std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"460\" height=\"" +
			  std::to_string(CHOICES * 40 + 24) + "\" role=\"img\" aria-label=\"选项\">\n";
	const char *names[GROUPS] = {"全部", "高分组", "低分组"};
	for (int g = ALL; g < GROUPS; g++)
		svg += "<rect x=\"" + std::to_string(60 + g * 110) + "\" y=\"4\" width=\"10\" "
		       "height=\"10\" fill=\"" + COLOURS[g] + "\"/><text x=\"" +
		       std::to_string(74 + g * 110) + "\" y=\"13\">" + names[g] + "</text>";
	for (int i = 0; i < CHOICES; i++) {
		// The legend takes the top 24, then each choice has a band of 40 with its three bars 11
		// apart.
		int y = 24 + i * 40;
		// The key's letter counted from A gives its index among the choices, so C is 2.
		bool key = i == q.record.answer - 'A';
		svg += std::string("<text x=\"4\" y=\"") + std::to_string(y + 20) + "\"" +
		       (key ? " font-weight=\"bold\"" : "") + ">" + CHOICENAMES[i] + (key ? "*" : "") +
		       "</text>";
		for (int g = ALL; g < GROUPS; g++) {
			long n = item.answered((Group)g);
			// A group without answers gets a bar of no width and the label "-", so that it is not
			// read as 0%. A share of 0.5 gives a bar 170 wide with its label at x 216.
			double share = n > 0 ? (double)item.chosen((Group)g, i) / n : 0;
			svg += "<rect x=\"40\" y=\"" + std::to_string(y + g * 11) + "\" width=\"" +
			       std::to_string((int)std::lround(340 * share)) + "\" height=\"10\" fill=\"" +
			       COLOURS[g] + "\"/>";
			svg += "<text x=\"" + std::to_string(46 + (int)std::lround(340 * share)) +
			       "\" y=\"" + std::to_string(y + g * 11 + 9) + "\" font-size=\"10\">" +
			       (n > 0 ? percent(share) : "-") + "</text>";
		}
		svg += "\n";
	}
	return svg + "</svg>\n";
}

void classsection(const Report &report, int bank, Output &out)
{
	ClassFigures c = classfigures(report, bank);
	// Banks are numbered from 1, their results are stored from 0.
	const BankResults &b = report.results.banks[bank - 1];
	const Summary &s = c.scores;
	out += "<table class=\"class\">\n";
	// These counts have different bases: students are those with a counted attempt, finished and
	// unfinished take in attempts that are not counted, and s.count is the number of scores behind
	// the averages below.
	out += row("参考人数", std::to_string(c.students));
	out += row("答题次数", std::to_string(c.finished + c.unfinished));
	out += row("已完成", std::to_string(c.finished));
	out += row("未完成", std::to_string(c.unfinished));
	out += row("计入统计", std::to_string(s.count));
	out += row("平均分", figure(s.mean, 2));
	out += row("中位数", figure(s.median, 2));
	out += row("标准差", figure(s.sd, 2));
	out += row("最高分", figure(s.highest, 1));
	out += row("最低分", figure(s.lowest, 1));
	out += row("偏度", figure(s.skewness, 2));
	out += row("峰度", figure(s.kurtosis, 2));
	out += row("及格率", percent(c.passrate));
	out += row("优秀率", percent(c.excellentrate));
	out += row("信度KR-20", figure(b.kr20, 3));
	out += row("测量标准误SEM", figure(b.sem, 2));
	out += row("分离信度", figure(b.rasch.separation, 3));
	out += row("得分与等值分排名的相关", figure(b.spearman, 3));
	out += row("快速作答", std::to_string(b.rapid));
	// This text goes out without escaped(), so its "greater than" signs are written as entities by
	// hand. Strings that come from the helpers in the lines after it are escaped one by one.
	out += "</table>\n<p class=\"note\">计入统计的是" + std::string(whichname(report.selection.which)) +
	       "答题" + rulesnote(report) + ";及格为得分&gt;=" + figure(report.pass, 0) + "%,优秀为得分&gt;=" +
	       figure(report.excellent, 0) + "%。";
	// kr20basis answers in both cases, with what the figure was taken over or with why there is
	// none; only the words leading into it differ.
	if (b.kr20kind != BankResults::NOKR20)
		out += " 信度KR-20的依据:" + escaped(kr20basis(b)) + "。";
	else
		out += " 信度KR-20算不出:" + escaped(kr20basis(b)) + "。";
	if (std::string note = countnote(report, bank); !note.empty())
		out += " " + escaped(note) + "。";
	if (std::string mended = regraded(b); !mended.empty())
		out += " " + escaped(mended) + "。";
	out += "</p>\n";
	// Without a counted score the lines on the fit, effort and missing times are left out
	// altogether. The histogram after them is still drawn, with empty bins.
	if (s.count > 0) {
		out += "<p class=\"note rasch\">" + escaped(raschline(b)) + "。";
		if (std::string left = unplaced(b); !left.empty())
			out += " 未参加拟合的题:" + escaped(left) + "。";
		std::string low = loweffort(report, bank);
		out += low.empty() ? " 没有作答努力低于" + figure(LOWEFFORT, 2) + "的学生。"
				   : " 作答努力低于" + figure(LOWEFFORT, 2) + "的学生:" + escaped(low) + "。";
		if (std::string none = untimed(report, bank); !none.empty())
			out += " 没有作答时间的答题(较早的答题记录,照常计入):" + escaped(none) + "。";
		out += "</p>\n";
	}
	out += "<h3>分数段</h3>\n" + histogram(c);
	if (b.rasch.status == RaschFit::FITTED)
		out += "<h3>题目难度与学生能力(Wright图,单位logit)</h3>\n" + wrightmap(report, b);
}

void question(const LoggedQuestion &q, int bank, Output &out)
{
	const Item &item = q.item;
	Flags f = flagsof(item, q.record.answer);
	// Eight hexadecimal digits and the closing zero. The leading zeros keep the width fixed:
	// 0x1a2b becomes 00001a2b.
	char id[9];
	snprintf(id, sizeof id, "%08x", q.id);
	out += std::string("<div class=\"question") + (f.any() ? " flagged" : "") + "\" data-bank=\"" +
	       std::to_string(bank) + "\" data-id=\"" + id + "\">\n";
	out += "<h4>" + escaped(q.number > 0 ? "第" + std::to_string(q.number) + "题" : "不在题库中") +
	       "</h4>\n<p class=\"text\">" + escaped(q.record.question) + "</p>\n";
	if (std::string note = regradenote(q); !note.empty())
		out += "<p class=\"regraded\">" + escaped(note) + "</p>\n";
	std::string h = hints(q);
	if (!h.empty())
		out += "<p class=\"hints\">提示:" + escaped(h) + "</p>\n";
	out += "<table class=\"figures\"><tr><th>作答次数</th><th>难度</th><th>区分度</th>"
	       "<th>高低分组区分度</th><th>答案</th><th>Rasch难度</th><th>Rasch标准误</th>"
	       "<th>infit</th><th>outfit</th><th>中位用时(秒)</th><th>快速作答次数</th></tr>\n<tr>" +
	       cell("作答次数", std::to_string(item.drawn())) + cell("难度", figure(item.facility(), 3)) +
	       cell("区分度", figure(item.discrimination(), 3)) +
	       cell("高低分组区分度", figure(item.upperlowerindex(), 3)) +
	       cell("答案", std::string(1, q.record.answer)) + cell("Rasch难度", figure(q.rasch.b, 3)) +
	       cell("Rasch标准误", figure(q.rasch.se, 3)) + cell("infit", figure(q.rasch.infit, 3)) +
	       cell("outfit", figure(q.rasch.outfit, 3)) + cell("中位用时(秒)", seconds(q.mediantime)) +
	       cell("快速作答次数", std::to_string(q.rapid)) + "</tr></table>\n";
	// Only the four lettered choices have a text. The choice for any other key comes after them,
	// which is why the header row tests i < 4 before it reads this array.
	const char *options[4] = {q.record.optiona, q.record.optionb, q.record.optionc,
				  q.record.optiond};
	out += "<table class=\"choices\"><tr><th class=\"text\">选项</th>";
	for (int i = 0; i < CHOICES; i++)
		out += std::string("<th>") + CHOICENAMES[i] + (i == q.record.answer - 'A' ? "*" : "") +
		       (i < 4 ? std::string(" ") + escaped(options[i]) : "") + "</th>";
	out += "</tr>\n";
	// Two sets of names: groups builds the data-figure, labels is what the reader sees. The figure
	// for all answers is named by the choice alone, "A", while the upper group's is "高分组A".
	const char *groups[GROUPS] = {"", "高分组", "低分组"};
	const char *labels[GROUPS] = {"全部", "高分组", "低分组"};
	for (int g = ALL; g < GROUPS; g++) {
		out += std::string("<tr><th class=\"text\">") + labels[g] + "</th>";
		long n = item.answered((Group)g);
		for (int i = 0; i < CHOICES; i++) {
			long k = item.chosen((Group)g, i);
			// The span holds just the count, so that the percentage beside it stays out of the
			// named figure.
			out += "<td><span data-figure=\"" + std::string(groups[g]) + CHOICENAMES[i] + "\">" +
			       std::to_string(k) + "</span> (" + (n > 0 ? percent((double)k / n) : "-") +
			       ")</td>";
		}
		out += "</tr>\n";
	}
	out += "</table>\n" + choicebars(q) + "</div>\n";
}

std::string place(long rank)
{
	// Ranks start at 1 and 0 stands for none, so a student without a counted score shows "-".
	return rank > 0 ? std::to_string(rank) : "-";
}

void studentsection(const Report &report, int bank, Output &out)
{
	// The roster decides on three extra columns. Header and rows test the same flag, and both must
	// change together or the cells slip under the wrong headings.
	bool roster = report.roster != nullptr;
	out += "<h3 id=\"bank" + std::to_string(bank) + "-students\">学生" +
	       (roster ? "(按计入的得分)" : "") +
	       "</h3>\n<table class=\"students\"><tr><th class=\"text\">学生</th>" +
	       (roster ? "<th class=\"text\">班级</th><th>班级名次</th><th>总名次</th>" : "") +
	       "<th>完成次数</th>"
	       "<th>未完成次数</th><th>首次得分</th><th>最高得分</th><th>最后得分</th>"
	       "<th class=\"text\">各次得分</th><th>计入得分</th><th>等值分</th><th>作答努力</th>"
	       "<th>快速作答</th><th class=\"text\">各次用时</th></tr>\n";
	for (const StudentRow &s : studentrows(report, bank)) {
		std::string each = attemptscores(report, s);
		// Escaped first, and only then given the span for a login not on the roster. The finished
		// string is markup, so it goes into its cell directly instead of through cell(), which
		// would escape it again.
		std::string name = escaped(studentname(report, s));
		if (roster && s.who == nullptr)
			name += " <span class=\"note\">(" + std::string(NOTONROSTER) + ")</span>";
		out += "<tr data-bank=\"" + std::to_string(bank) + "\">" +
		       "<td class=\"text\" data-figure=\"学生\">" + name + "</td>";
		if (roster)
			out += "<td class=\"text\" data-figure=\"班级\">" +
			       escaped(s.who != nullptr ? s.who->group : "") + "</td>" +
			       cell("班级名次", place(s.grouprank)) + cell("总名次", place(s.rank));
		// Figures a student lacks are NaN and come out as "-". The effort is the share of timed
		// counted answers that were not rapid: 3 rapid ones of 20 give 0.850, which is under
		// LOWEFFORT and so also puts the student in the class section's list.
		out += cell("完成次数", std::to_string(s.finished)) +
		       cell("未完成次数", std::to_string(s.unfinished)) +
		       cell("首次得分", figure(s.first, 1)) + cell("最高得分", figure(s.best, 1)) +
		       cell("最后得分", figure(s.last, 1)) +
		       "<td class=\"text\" data-figure=\"各次得分\">" + escaped(each) + "</td>" +
		       cell("计入得分", figure(s.counted, 1)) + cell("等值分", figure(s.fair, 1)) +
		       cell("作答努力", figure(s.effort(), 3)) + cell("快速作答", std::to_string(s.rapid)) +
		       "<td class=\"text\" data-figure=\"各次用时\">" + escaped(attempttimes(report, s)) +
		       "</td></tr>\n";
	}
	out += "</table>\n";
	// Left out when the report is on one student, because the rest of the roster would then be
	// listed as absent.
	if (roster && report.selection.user.empty()) {
		std::string list;
		for (const Student *a : absentees(report, bank))
			list += (list.empty() ? "" : "、") + studentname(*a) +
				(a->group.empty() ? "" : "(" + a->group + ")");
		out += "<p class=\"absent\">缺考(花名册中没有计入的答题):" +
		       escaped(list.empty() ? "无" : list) + "</p>\n";
	}
}

// Each class's figures side by side.
void groupsection(const Report &report, int bank, Output &out)
{
	// Empty without a roster of at least two classes, and then neither heading nor anchor is
	// written. header() makes the same call before it links to this section, so the two agree.
	std::vector<GroupFigures> groups = groupfigures(report, bank);
	if (groups.empty())
		return;
	out += "<h3 id=\"bank" + std::to_string(bank) + "-groups\">班级对比</h3>\n<table class=\"groups\"><tr><th class=\"text\">班级</th>"
	       "<th>参考人数</th><th>平均分</th><th>标准差</th><th>及格率</th><th>优秀率</th>"
	       "<th>最高分</th><th>最低分</th></tr>\n";
	for (const GroupFigures &g : groups)
		out += "<tr><td class=\"text\" data-figure=\"班级\">" + escaped(g.group) + "</td>" +
		       cell("参考人数", std::to_string(g.students)) + cell("平均分", figure(g.scores.mean, 2)) +
		       cell("标准差", figure(g.scores.sd, 2)) + cell("及格率", percent(g.passrate)) +
		       cell("优秀率", percent(g.excellentrate)) + cell("最高分", figure(g.scores.highest, 1)) +
		       cell("最低分", figure(g.scores.lowest, 1)) + "</tr>\n";
	out += "</table>\n";
}

// Every attempt of the one student of -u, with each question answered wrong: the question, the
// key typed with its option's text, and the answer with its own.
void review(const Report &report, Output &out)
{
	const Results &r = report.results;
	out += "<section class=\"review\" id=\"review\">\n<h2>" +
	       escaped(reviewedname(report) + "的每次答题和答错的题") + "</h2>\n";
	for (size_t i = 0; i < r.attempts.size(); i++) {
		const Attempt &a = r.attempts[i];
		// The test is on selected, not counted, so an attempt that the statistics leave out is
		// still reviewed, with its marks in the summary.
		if (!a.selected)
			continue;
		out += "<div class=\"attempt\">\n<h3>" +
		       escaped(std::string(a.time) + " " + bankname(a.bank) + " " + r.hosts[a.host]) +
		       "</h3>\n<p>答对" + std::to_string(a.right) + "题,得分 <span data-figure=\"得分\">" +
		       escaped(attemptsummary(report, a)) + "</span></p>\n";
		bool none = true;
		// The wrong answers of all attempts lie in one list, each with the index of its attempt,
		// so i must remain the index into r.attempts. w.question is in turn an index into
		// r.reviewed.
		for (const WrongAnswer &w : r.wrong) {
			if (w.attempt != i)
				continue;
			none = false;
			const Test &record = r.reviewed[w.question];
			// place is the question's position in the paper, number its position in the bank:
			// "第3题(题库第17题)". A number of 0 means that the bank does not hold it.
			out += "<div class=\"wrong\">\n<h4>" +
			       escaped("第" + std::to_string(w.place) + "题(" +
				       (w.number > 0 ? "题库第" + std::to_string(w.number) + "题" : "不在题库中") +
				       ")") +
			       "</h4>\n<p class=\"text\">" + escaped(record.question) + "</p>\n" +
			       "<table class=\"answers\"><tr><th class=\"text\">答的是</th>"
			       "<td class=\"text\" data-figure=\"答的是\">" +
			       escaped(typedoption(record, w.key)) +
			       "</td></tr>\n<tr><th class=\"text\">正确答案</th><td class=\"text\" "
			       "data-figure=\"正确答案\">" +
			       escaped(std::string(1, record.answer) + ": " + optiontext(record, record.answer)) +
			       "</td></tr></table>\n</div>\n";
		}
		if (none)
			out += "<p class=\"note\">没有答错的题。</p>\n";
		out += "</div>\n";
	}
	out += "</section>\n";
}

// The page's header: the banks, when the counted attempts began, when the report was made and
// the rules it counted by; then a table of contents.
void header(const Report &report, Output &out)
{
	const Results &r = report.results;
	const Selection &sel = report.selection;
	std::string banks;
	const Attempt *first = nullptr, *last = nullptr;
	for (int bank = 1; bank <= 2; bank++)
		if (bankused(r, bank))
			banks += (banks.empty() ? "" : "、") + bankname(bank);
	for (const Attempt &a : r.attempts) {
		if (!a.counted)
			continue;
		// Compared by when they began, not taken from the ends of the list, so the attempts need
		// not be sorted. Among equal times the first in the list is kept here, and the last in the
		// list below. Both stay null when nothing is counted, and the cell then shows "-".
		first = first == nullptr || a.began < first->began ? &a : first;
		last = last == nullptr || a.began >= last->began ? &a : last;
	}
	char made[64];
	time_t now = time(nullptr);
	struct tm local;
	// Local time with its offset from UTC, so the moment stays clear when the page is read in
	// another time zone.
	strftime(made, sizeof made, "%Y-%m-%dT%H:%M:%S%z", localtime_r(&now, &local));
	out += "<header>\n<table class=\"summary\">\n";
	out += "<tr><th class=\"text\">题库</th><td class=\"text\">" +
	       escaped(banks) + "</td></tr>\n";
	out += "<tr><th class=\"text\">计入的答题开始于</th><td class=\"text\">" +
	       (first != nullptr ? escaped(std::string(first->time) + " 至 " + last->time) : "-") +
	       "</td></tr>\n";
	out += "<tr><th class=\"text\">报告生成于</th><td class=\"text\">" +
	       std::string(made) + "</td></tr>\n";
	// A count of 0 means no limit on the questions and a time limit of 0 means none. The limit is
	// in seconds and is shown in minutes only when it divides evenly: 1800 reads as 30分钟, 90 as
	// 90秒.
	std::string rules = std::string("计入") + whichname(sel.which) + ";题数" +
			    (sel.count > 0 ? std::to_string(sel.count) + "题" : std::string("不限")) +
			    ";时限" +
			    (sel.timelimit == 0	       ? std::string("无")
			     : sel.timelimit % 60 == 0 ? std::to_string(sel.timelimit / 60) + "分钟"
						       : std::to_string(sel.timelimit) + "秒") +
			    ";及格线" + figure(report.pass, 0) + "%,优秀线" + figure(report.excellent, 0) +
			    "%";
	out += "<tr><th class=\"text\">规则</th><td class=\"text\">" +
	       escaped(rules) + "</td></tr>\n";
	if (report.roster != nullptr)
		out += "<tr><th class=\"text\">花名册</th><td class=\"text\">" +
		       escaped(report.roster->file) + "</td></tr>\n";
	out += "</table>\n</header>\n<nav class=\"contents\">\n<h2>目录</h2>\n<ul>\n";
	if (!sel.user.empty())
		out += "<li><a href=\"#review\">" + escaped(reviewedname(report)) + "的每次答题和答错的题</a></li>\n";
	for (int bank = 1; bank <= 2; bank++) {
		if (!bankused(r, bank))
			continue;
		// The links must match the ids written elsewhere: -class and -questions in htmlreport,
		// -groups in groupsection and -students in studentsection.
		std::string id = "#bank" + std::to_string(bank);
		out += "<li>" + escaped(bankname(bank)) + ": <a href=\"" + id + "-class\">全班</a>";
		if (!groupfigures(report, bank).empty())
			out += "<a href=\"" + id + "-groups\">班级对比</a>";
		out += "<a href=\"" + id + "-questions\">试题</a><a href=\"" + id + "-students\">学生</a></li>\n";
	}
	out += "</ul>\n</nav>\n";
}

} // namespace

void htmlreport(const Report &report, Output &out)
{
	const Results &r = report.results;
	out += std::string("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta "
			   "charset=\"utf-8\">\n<title>答题报告</title>\n<style>") +
	       STYLE + "</style>\n</head>\n<body>\n<h1>答题报告</h1>\n";
	bool any = false;
	if (bankused(r, 1) || bankused(r, 2))
		header(report, out);
	// The review covers the attempts at both banks, so it stands once, ahead of the sections by
	// bank.
	if (!report.selection.user.empty() && (bankused(r, 1) || bankused(r, 2)))
		review(report, out);
	for (int bank = 1; bank <= 2; bank++) {
		if (!bankused(r, bank))
			continue;
		any = true;
		std::string id = "bank" + std::to_string(bank);
		out += "<section class=\"bank\" data-bank=\"" + std::to_string(bank) + "\" id=\"" + id +
		       "\">\n<h2>" + escaped(bankname(bank)) + "</h2>\n<h3 id=\"" + id +
		       "-class\">全班</h3>\n";
		classsection(report, bank, out);
		groupsection(report, bank, out);
		out += "<h3 id=\"" + id + "-questions\">试题(有提示的在前)</h3>\n";
		// The order comes from questionorder, flagged questions first, as the heading above
		// promises.
		for (const LoggedQuestion *q : questionorder(r.banks[bank - 1]))
			question(*q, bank, out);
		studentsection(report, bank, out);
		out += "</section>\n";
	}
	// With no bank used there is neither header nor contents, and this line stands in for the
	// sections. The definitions below are written in either case.
	if (!any)
		out += "<p>没有符合条件的答题记录。</p>\n";
	out += "<h2>说明</h2>\n<ul class=\"note\">\n";
	// The list ends with a null pointer, which this loop relies on in place of a count.
	for (const char *const *line = DEFINITIONS; *line != nullptr; line++)
		out += "<li>" + escaped(*line) + "</li>\n";
	// The last part of the page may still be in out's buffer, which is written by itself only once
	// it reaches 65,536 bytes. Nothing here flushes it, so the caller has to call flush(), whose
	// result also tells whether a write failed.
	out += "</ul>\n</body>\n</html>\n";
}

// Word documents (.docx). word/document.xml is streamed a node at a time and each paragraph
// becomes a line: its runs joined, a tab as a tab, a line break as the end of a line, and
// Word's automatic numbering (word/numbering.xml, of a paragraph or of its style in
// word/styles.xml) written out as if it were typed. The lines
// are then read as numbered text, by the text format's reader. A table whose first row is a
// header that CSV import knows is read as table rows, as CSV rows are, a row being one line; a
// table of the answer key (题号 and 答案) as lines of the key, a row being one line.
//
// A line's number counts the lines so made: each paragraph, each line break inside one, and
// each row of a table read as table rows.
#include "package.h"
#include "table.h"

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

enum {
	LEVELS = 9,         // the levels of a Word list
	DEFINITIONS = 4096, // lists that numbering.xml may define at most; honest ones have few
	CELLS = 1024,       // cells of a table row read as a table row, at most
};

// One level of a list definition.
struct Level {
	long start = 1;
	std::string format = "decimal"; // w:numFmt
	std::string text;               // w:lvlText, "%1." and the like
	std::string suffix = "\t";      // what follows the number: a tab, a blank or nothing
};

struct Definition {
	Level levels[LEVELS];
};

// A list as paragraphs name it by w:numId: a definition, and where it starts over.
struct List {
	std::string definition;
	long restart[LEVELS] = {};
	bool restarts[LEVELS] = {};
};

// n in Chinese counting: 一 … 十, 十一 … 二十, 一百零一, for 1 to 9999.
std::string chinese(long n)
{
	static const char *const digits[] = {"零", "一", "二", "三", "四",
					     "五", "六", "七", "八", "九"};
	static const char *const units[] = {"", "十", "百", "千"};
	if (n <= 0 || n >= 10000)
		return std::to_string(n);
	const int place[4] = {(int)(n / 1000), (int)(n / 100 % 10), (int)(n / 10 % 10), (int)(n % 10)};
	std::string s;
	bool zero = false;
	for (int i = 0; i < 4; i++) {
		int unit = 3 - i;
		if (place[i] == 0) {
			zero = !s.empty();
			continue;
		}
		if (zero)
			s += digits[0];
		zero = false;
		if (!(place[i] == 1 && unit == 1 && s.empty()))
			s += digits[place[i]];
		s += units[unit];
	}
	return s;
}

// n in Roman numerals, upper or lower case, for 1 to 3999.
std::string roman(long n, bool upper)
{
	static const struct {
		int value;
		const char *digits;
	} numerals[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"},
			{90, "XC"},  {50, "L"},   {40, "XL"}, {10, "X"},  {9, "IX"},
			{5, "V"},    {4, "IV"},   {1, "I"}};
	if (n <= 0 || n >= 4000)
		return std::to_string(n);
	std::string s;
	for (const auto &numeral : numerals)
		for (; n >= numeral.value; n -= numeral.value)
			s += numeral.digits;
	if (!upper)
		for (char &c : s)
			c = (char)(c - 'A' + 'a');
	return s;
}

// n as Word shows it in a list's number format; a format not known here as a decimal.
std::string formatted(long n, const std::string &format)
{
	if (format == "upperRoman" || format == "lowerRoman")
		return roman(n, format == "upperRoman");
	if (format == "decimalZero" && n >= 0 && n < 10)
		return {'0', (char)('0' + n)};
	if ((format == "upperLetter" || format == "lowerLetter") && n > 0) {
		char c = (char)((format == "upperLetter" ? 'A' : 'a') + (n - 1) % 26);
		return std::string((size_t)((n - 1) / 26 + 1), c);
	}
	// LibreOffice writes its 一, 二, 三 as taiwaneseCountingThousand.
	if (format.starts_with("chineseCounting") || format.starts_with("taiwaneseCounting") ||
	    format.starts_with("japaneseCounting"))
		return chinese(n);
	if (format == "ideographTraditional" && n >= 1 && n <= 10) {
		static const char *const stems[] = {"甲", "乙", "丙", "丁", "戊",
						    "己", "庚", "辛", "壬", "癸"};
		return stems[n - 1];
	}
	if (format == "decimalEnclosedCircle" && n >= 1 && n <= 20) {
		// ① is U+2460.
		unsigned c = 0x2460 + (unsigned)n - 1;
		return {(char)(0xE0 | (c >> 12)), (char)(0x80 | ((c >> 6) & 0x3F)),
			(char)(0x80 | (c & 0x3F))};
	}
	if (format == "decimalFullWidth") {
		std::string s;
		for (char c : std::to_string(n))
			s += c == '-' ? std::string("－") : std::string("\xEF\xBC") + (char)(0x90 + c - '0');
		return s;
	}
	return std::to_string(n);
}

// What a paragraph style says of lists: its own list and level, or those of the style that it
// is based on.
struct Style {
	std::string based;
	std::string list;
	long level = 0;
};

// Word's lists: their definitions, the lists of paragraph styles, and the count of each level
// as the document goes.
class Numbering {
public:
	// Reads word/numbering.xml. Returns false when it cannot be read.
	bool load(Package &p);
	// Reads word/styles.xml for the lists that paragraph styles set (Word's 编号 styles and
	// numbered headings). Returns false when it cannot be read.
	bool loadstyles(Package &p);
	// The list and level that a paragraph of style has; false when it has none.
	bool ofstyle(const std::string &style, std::string &list, long &level) const;
	// The number of a paragraph of list id at level, counted, with what follows it; empty
	// for a list or level not defined, or a bullet.
	std::string label(const std::string &id, long level);

private:
	std::map<std::string, Definition> definitions;
	std::map<std::string, List> lists;
	std::map<std::string, Style> styles;
	// The count of each level of a definition, 0 for one that starts afresh; the lists that
	// share a definition count on together, as Word counts them.
	std::map<std::string, std::vector<long>> counts;
	std::set<std::pair<std::string, long>> restarted; // lists' levels already started over
};

bool Numbering::load(Package &p)
{
	Part part(p, "word/numbering.xml");
	Definition *definition = nullptr;
	List *list = nullptr;
	Level *level = nullptr;
	long override = -1;
	while (part.next()) {
		if (part.starts("abstractNum")) {
			list = nullptr;
			definition = definitions.size() < DEFINITIONS
					     ? &definitions[part.attribute("abstractNumId")]
					     : nullptr;
		} else if (part.starts("num")) {
			definition = nullptr;
			list = lists.size() < DEFINITIONS ? &lists[part.attribute("numId")] : nullptr;
		} else if (part.starts("lvl")) {
			long i = part.attributenumber("ilvl", -1);
			level = definition && i >= 0 && i < LEVELS ? &definition->levels[i] : nullptr;
		} else if (level && part.starts("start")) {
			level->start = part.attributenumber("val", 1);
		} else if (level && part.starts("numFmt")) {
			level->format = part.attribute("val");
		} else if (level && part.starts("lvlText")) {
			level->text = part.attribute("val");
		} else if (level && part.starts("suff")) {
			std::string s = part.attribute("val");
			level->suffix = s == "space" ? ' ' : '\t';
			if (s == "nothing")
				level->suffix.clear();
		} else if (list && part.starts("abstractNumId")) {
			list->definition = part.attribute("val");
		} else if (list && part.starts("lvlOverride")) {
			override = part.attributenumber("ilvl", -1);
		} else if (list && part.starts("startOverride") && override >= 0 && override < LEVELS) {
			list->restart[override] = part.attributenumber("val", 1);
			list->restarts[override] = true;
		} else if (part.ends("lvl")) {
			level = nullptr;
		}
	}
	return part.ok();
}

bool Numbering::loadstyles(Package &p)
{
	Part part(p, "word/styles.xml");
	Style *style = nullptr;
	while (part.next()) {
		if (part.starts("style"))
			style = part.attribute("type") == "paragraph" && styles.size() < DEFINITIONS
					? &styles[part.attribute("styleId")]
					: nullptr;
		else if (style && part.starts("basedOn"))
			style->based = part.attribute("val");
		else if (style && part.starts("numId"))
			style->list = part.attribute("val");
		else if (style && part.starts("ilvl"))
			style->level = part.attributenumber("val", 0);
		else if (part.ends("style"))
			style = nullptr;
	}
	return part.ok();
}

bool Numbering::ofstyle(const std::string &style, std::string &list, long &level) const
{
	std::string name = style;
	// A style based on itself, or in a longer loop, ends the search as Word does.
	for (int depth = 0; depth < 16; depth++) {
		auto s = styles.find(name);
		if (s == styles.end())
			return false;
		if (!s->second.list.empty()) {
			list = s->second.list;
			level = s->second.level;
			return true;
		}
		name = s->second.based;
	}
	return false;
}

std::string Numbering::label(const std::string &id, long level)
{
	auto l = lists.find(id);
	if (l == lists.end() || level < 0 || level >= LEVELS)
		return "";
	auto def = definitions.find(l->second.definition);
	if (def == definitions.end())
		return "";
	const Level *levels = def->second.levels;
	if (levels[level].format == "bullet" || levels[level].format == "none")
		return "";
	std::vector<long> &count = counts[def->first];
	count.resize(LEVELS);
	if (l->second.restarts[level] && restarted.insert({id, level}).second)
		count[level] = l->second.restart[level];
	else if (count[level] == 0)
		count[level] = levels[level].start;
	else
		count[level]++;
	for (long deeper = level + 1; deeper < LEVELS; deeper++)
		count[deeper] = 0;
	// %1 to %9 stand for the count of levels 0 to 8, each in its own format.
	const std::string &text = levels[level].text;
	std::string s;
	for (size_t i = 0; i < text.size(); i++) {
		if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
			int at = text[i + 1] - '1';
			long n = count[at] != 0 ? count[at] : levels[at].start;
			s += formatted(n, levels[at].format);
			i++;
		} else {
			s += text[i];
		}
	}
	return s + levels[level].suffix;
}

// Whether cell i of a row heads the numbers of a table of the answer key (题号), or its
// answers (答案).
bool keycell(const std::vector<std::string> &cells, size_t i, bool answers)
{
	if (i >= cells.size() || cells.size() < 2)
		return false;
	std::string_view t = trimmed(cells[i]);
	if (answers)
		return t == "答案" || t == "参考答案" || t == "正确答案";
	return t == "题号" || t == "序号";
}

// The document as lines, made as the text reader asks for them.
class Document {
public:
	Document(Package &p, Numbering &numbering, Diagnostics &d, const Take &take)
		: part(p, "word/document.xml"), numbering(numbering), d(d), take(take)
	{
	}
	bool next(std::string &line, long &number);
	Part part;

private:
	void node();
	void endparagraph();
	void append(std::string_view s);
	void emit(const std::string &text);
	void endrow();
	std::string keyline();
	void flush();
	Numbering &numbering;
	Diagnostics &d;
	const Take &take;
	std::deque<std::pair<std::string, long>> pending; // lines made, not yet read
	long lines = 0;         // lines made so far
	// The paragraph being read.
	std::string text;
	std::string style;      // its w:pStyle
	std::string list;       // its w:numId
	long level = 0;         // its w:ilvl
	bool longer = false;    // it passed Input::LONGESTLINE, and the rest is dropped
	bool run = false;       // in a run, where a tab or a break is text
	bool hidden = false;    // the run is hidden text
	bool intext = false;    // in a w:t
	// The table whose rows are looked at, at tables deep; 0 for none. Its first row is held
	// until it is known whether it is a header; rows after a header are table rows.
	int tables = 0;
	int table = 0;
	// A table of the answer key (题号 and 答案, in rows or in columns) is KEY: each row
	// becomes a line of the key ("1.B 2.A 3.C"), after a line that heads the key.
	enum { FIRSTROW, ROWS, KEY, LINES } mode = LINES;
	bool keycolumns = false;          // the key's numbers and answers are columns
	std::vector<std::string> numbers; // the key's last row of numbers
	std::vector<std::string> cells;   // the row's cells so far
	size_t rowbytes = 0;              // the bytes of their text
	bool longrow = false;             // the row passed CELLS or Input::LONGESTLINE
	long span = 1;                    // the columns that the cell being read spans
	std::vector<std::string> held;    // the first row's lines, while it is held
	size_t heldbytes = 0;
	std::optional<TableRows> rows;
};

bool Document::next(std::string &line, long &number)
{
	while (pending.empty() && part.next())
		node();
	if (pending.empty())
		return false;
	line = std::move(pending.front().first);
	number = pending.front().second;
	pending.pop_front();
	return true;
}

void Document::node()
{
	if (part.istext()) {
		if (intext && !hidden)
			append(part.text());
		return;
	}
	// What Word does not show: the other choice of mc:AlternateContent, text boxes, the old
	// formatting and the moved text of tracked changes.
	for (const char *skipped : {"Fallback", "txbxContent", "pPrChange", "rPrChange", "moveFrom"})
		if (part.starts(skipped)) {
			part.skip();
			return;
		}
	if (part.starts("p")) {
		text.clear();
		style.clear();
		list.clear();
		level = 0;
		longer = false;
		if (part.empty())
			endparagraph();
	} else if (part.ends("p")) {
		endparagraph();
	} else if (part.starts("pStyle")) {
		style = part.attribute("val");
	} else if (part.starts("numId")) {
		list = part.attribute("val");
	} else if (part.starts("ilvl")) {
		level = part.attributenumber("val", 0);
	} else if (part.starts("r") && !part.empty()) {
		run = true;
		hidden = false;
	} else if (part.ends("r")) {
		run = false;
	} else if (run && part.starts("vanish")) {
		std::string v = part.attribute("val");
		hidden = v != "0" && v != "false" && v != "off";
	} else if (part.starts("t") && !part.empty()) {
		intext = true;
	} else if (part.ends("t")) {
		intext = false;
	} else if (run && !hidden && (part.starts("tab") || part.starts("ptab"))) {
		append("\t");
	} else if (run && !hidden && (part.starts("br") || part.starts("cr"))) {
		append("\n");
	} else if (part.starts("tbl") && !part.empty()) {
		if (++tables, table == 0) {
			table = tables;
			mode = FIRSTROW;
		}
	} else if (part.ends("tbl")) {
		if (tables-- == table) {
			flush();
			table = 0;
			mode = LINES;
			rows.reset();
		}
	} else if (tables == table && part.starts("tr")) {
		cells.clear();
		rowbytes = 0;
		longrow = false;
	} else if (tables == table && part.starts("tc")) {
		longrow |= cells.size() >= CELLS;
		if (!longrow)
			cells.emplace_back();
		span = 1;
	} else if (tables == table && part.starts("gridSpan")) {
		span = part.attributenumber("val", 1);
	} else if (tables == table && part.ends("tc")) {
		// A cell merged across columns stands for each of them, the others empty.
		for (long i = 1; i < span && cells.size() < CELLS; i++)
			cells.emplace_back();
	} else if (tables == table && part.ends("tr")) {
		endrow();
	}
}

void Document::append(std::string_view s)
{
	size_t keep = std::min(s.size(), Input::LONGESTLINE - std::min(Input::LONGESTLINE, text.size()));
	longer |= keep < s.size();
	text.append(s.substr(0, keep));
}

// A paragraph ends: its number is counted, and its lines are made, or it goes into its cell.
void Document::endparagraph()
{
	if (longer)
		d.error(lines + 1, "这一段长于" + std::to_string(Input::LONGESTLINE) +
					   "字节,其余部分没有读");
	if (list.empty())
		numbering.ofstyle(style, list, level);
	std::string line = list.empty() || list == "0" ? text : numbering.label(list, level) + text;
	if (table != 0 && mode != LINES && !cells.empty()) {
		std::string &cell = cells.back();
		rowbytes += line.size() + 1;
		longrow |= rowbytes > Input::LONGESTLINE;
		if (!longrow)
			cell += (cell.empty() ? "" : "\n") + line;
		if (mode == ROWS || mode == KEY)
			return;
	}
	if (mode == FIRSTROW && table != 0) {
		held.push_back(line);
		heldbytes += line.size();
		// A header is short: a first row this long is not one, and is not held.
		if (heldbytes > Input::LONGESTLINE) {
			flush();
			mode = LINES;
		}
		return;
	}
	emit(line);
}

// Makes the lines of a paragraph, one for each line break in it.
void Document::emit(const std::string &line)
{
	size_t start = 0;
	for (size_t end; (end = line.find('\n', start)) != std::string::npos; start = end + 1)
		pending.emplace_back(line.substr(start, end - start), ++lines);
	pending.emplace_back(line.substr(start), ++lines);
}

void Document::endrow()
{
	if (mode == FIRSTROW && keycell(cells, 0, false)) {
		held.clear();
		heldbytes = 0;
		mode = KEY;
		keycolumns = cells.size() == 2 && keycell(cells, 1, true);
		emit("参考答案");
		if (!keycolumns)
			numbers.assign(cells.begin() + 1, cells.end());
		return;
	}
	if (mode == KEY) {
		emit(keyline());
		return;
	}
	if (mode == FIRSTROW) {
		if (TableRows::heads(cells)) {
			held.clear();
			heldbytes = 0;
			mode = ROWS;
			rows.emplace(d, take);
		} else {
			flush();
			mode = LINES;
			return;
		}
	}
	if (mode == ROWS && longrow)
		d.error(++lines, "这一行长于" + std::to_string(Input::LONGESTLINE) + "字节,没有读");
	else if (mode == ROWS)
		rows->row(cells, ++lines);
}

// A row of a table of the answer key as a line of the key: its numbers with their answers.
std::string Document::keyline()
{
	std::string line;
	if (keycolumns) {
		if (!cells.empty() && !trimmed(cells[0]).empty())
			line = std::string(trimmed(cells[0])) + "." +
			       std::string(trimmed(cells.size() > 1 ? cells[1] : ""));
	} else if (keycell(cells, 0, false)) {
		numbers.assign(cells.begin() + 1, cells.end());
	} else if (keycell(cells, 0, true)) {
		for (size_t i = 1; i < cells.size() && i <= numbers.size(); i++)
			if (!trimmed(numbers[i - 1]).empty())
				line += std::string(trimmed(numbers[i - 1])) + "." +
					std::string(trimmed(cells[i])) + " ";
	} else {
		for (const std::string &cell : cells)
			line += cell + " ";
	}
	return line;
}

// Makes the lines of the held first row.
void Document::flush()
{
	for (const std::string &line : held)
		emit(line);
	held.clear();
	heldbytes = 0;
}

} // namespace

bool readdocx(const std::string &path, const std::string &, Diagnostics &d, const Take &take)
{
	Package p(d, "docx");
	if (!p.open(path))
		return false;
	Numbering numbering;
	if ((p.has("word/numbering.xml") && !numbering.load(p)) ||
	    (p.has("word/styles.xml") && !numbering.loadstyles(p)))
		return false;
	Document document(p, numbering, d, take);
	if (!document.part.ok())
		return false;
	readtextlines([&](std::string &line, long &number) { return document.next(line, number); },
		      d, take, true);
	return document.part.ok();
}

// A table's rows as questions, whatever file holds the table. Teachers head their columns in
// many ways (题干,选项A or A, 正确答案, with a column of 解析 or 难度 beside them) and Excel
// saves the empty cells right of a table and the empty rows below it; both are read as meant.
#include "table.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

// The words that head each column, after name() has made them plain: the question, the four
// options by their letters, the answer.
const std::string_view QUESTIONWORDS[] = {"题目", "题干", "试题", "问题", "题目内容", "试题内容", "题干内容"};
const std::string_view ANSWERWORDS[] = {"答案", "正确答案", "标准答案", "参考答案"};

// A heading as it is compared: without blanks anywhere, its Latin letters half-width and
// uppercase, so that "选项 a", "选项Ａ" and "选项A" are one name.
std::string name(std::string_view cell)
{
	std::string out;
	for (size_t i = 0; i < cell.size(); i++) {
		unsigned char c = cell[i];
		std::string_view rest = cell.substr(i);
		if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
			continue;
		if (rest.starts_with("\u3000") || rest.starts_with("\u00A0")) {
			i += rest.starts_with("\u3000") ? 2 : 1;
			continue;
		}
		// Ａ to Ｚ are EF BC A1 to EF BC BA; ａ to ｚ are EF BD 81 to EF BD 9A.
		if (rest.size() >= 3 && c == 0xEF) {
			unsigned char c1 = rest[1], c2 = rest[2];
			if (c1 == 0xBC && c2 >= 0xA1 && c2 <= 0xBA) {
				out += (char)('A' + c2 - 0xA1);
				i += 2;
				continue;
			}
			if (c1 == 0xBD && c2 >= 0x81 && c2 <= 0x9A) {
				out += (char)('A' + c2 - 0x81);
				i += 2;
				continue;
			}
		}
		out += c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : (char)c;
	}
	return out;
}

// The column that a heading names, 0 for the question, 1 to 4 for the options, 5 for the
// answer; -1 for any other heading.
int column(std::string_view cell)
{
	std::string n = name(cell);
	for (std::string_view w : QUESTIONWORDS)
		if (n == w)
			return 0;
	for (std::string_view w : ANSWERWORDS)
		if (n == w)
			return 5;
	for (int i = 0; i < 4; i++) {
		std::string letter(1, (char)('A' + i));
		if (n == letter || n == "选项" + letter || n == letter + "选项")
			return i + 1;
	}
	return -1;
}

// The answer a cell names, 'A' to 'D', in either case, half- or full-width; 0 for any other.
char answerletter(std::string_view s)
{
	s = trimmed(s);
	if (s.size() == 1 && s[0] >= 'A' && s[0] <= 'D')
		return s[0];
	if (s.size() == 1 && s[0] >= 'a' && s[0] <= 'd')
		return (char)(s[0] - 'a' + 'A');
	// U+FF21 to U+FF24 and U+FF41 to U+FF44 in UTF-8.
	if (s.size() == 3 && s[0] == '\xEF' && s[1] == '\xBC' && s[2] >= '\xA1' && s[2] <= '\xA4')
		return (char)(s[2] - '\xA1' + 'A');
	if (s.size() == 3 && s[0] == '\xEF' && s[1] == '\xBD' && s[2] >= '\x81' && s[2] <= '\x84')
		return (char)(s[2] - '\x81' + 'A');
	return 0;
}

// The number of cells of a row up to its last one that is not blank.
size_t width(std::span<const std::string> cells)
{
	size_t n = cells.size();
	while (n > 0 && trimmed(cells[n - 1]).empty())
		n--;
	return n;
}

// Finds the cell that heads each of the six columns, and the other headings: false unless
// cells name each column once.
bool headings(std::span<const std::string> cells, int (&found)[6], std::vector<size_t> &others)
{
	for (size_t i = 0; i < cells.size(); i++) {
		int c = column(cells[i]);
		if (c < 0 && !trimmed(cells[i]).empty())
			others.push_back(i);
		else if (c >= 0 && found[c] >= 0)
			return false;
		else if (c >= 0)
			found[c] = (int)i;
	}
	for (int f : found)
		if (f < 0)
			return false;
	return true;
}

} // namespace

const char *const TableRows::COLUMNNAMES[6] = {"题目", "选项A", "选项B", "选项C", "选项D", "答案"};

TableRows::TableRows(Diagnostics &d, const Take &take) : d(d), take(take)
{
	for (int i = 0; i < 6; i++)
		columns[i] = i;
}

bool TableRows::heads(std::span<const std::string> cells)
{
	int found[6] = {-1, -1, -1, -1, -1, -1};
	std::vector<size_t> others;
	return headings(cells, found, others);
}

// Whether the first row heads the table: it names each of the six columns once. Other headings
// name columns that are not read, which a note says.
bool TableRows::header(std::span<const std::string> cells, long line)
{
	int found[6] = {-1, -1, -1, -1, -1, -1};
	std::vector<size_t> others;
	if (!headings(cells, found, others))
		return false;
	for (int i = 0; i < 6; i++)
		columns[i] = found[i];
	headed = true;
	headerwidth = width(cells);
	for (size_t i : others)
		d.note(line, "第" + std::to_string(i + 1) + "列“" + std::string(trimmed(cells[i])) +
				     "”不导入");
	return true;
}

// Stores the option that the answer names, which must not be empty.
bool TableRows::answered(std::string_view cell, int option, char *field, long line)
{
	if (!trimmed(cell).empty())
		return storetext(cell, field, OPTIONSIZE, COLUMNNAMES[option], line, d);
	d.error(line, std::string("答案") + (char)('A' + option - 1) + "所指的" +
			      COLUMNNAMES[option] + "为空");
	return false;
}

// Turns the six cells of a question into one, reporting each in error.
void TableRows::question(const std::string_view (&cells)[6], long line)
{
	Question q;
	q.line = line;
	char answer = answerletter(cells[5]);
	if (trimmed(cells[5]).empty())
		d.error(line, "答案为空");
	else if (answer == 0)
		d.error(line, "答案应是A、B、C、D中的一个字母,这里是“" +
				      std::string(trimmed(cells[5])) + "”");
	bool ok = storetext(cells[0], q.record.question, QUESTIONSIZE, COLUMNNAMES[0], line, d);
	char *options[] = {q.record.optiona, q.record.optionb, q.record.optionc,
			   q.record.optiond};
	for (int i = 1; i <= 4; i++) {
		if (answer == 'A' + i - 1)
			ok &= answered(cells[i], i, options[i - 1], line);
		else
			ok &= storetext(cells[i], options[i - 1], OPTIONSIZE, COLUMNNAMES[i], line, d);
	}
	q.record.answer = answer;
	if (ok && answer != 0)
		take(q);
}

// Whether a row before the table is its title, as the platforms' templates have one above the
// header (a merged cell across the columns): a row of one cell, which no question is. A note
// says that it is left out.
bool TableRows::titled(std::span<const std::string> cells, long line)
{
	size_t filled = 0, at = 0;
	for (size_t i = 0; i < cells.size(); i++)
		if (!trimmed(cells[i]).empty())
			filled++, at = i;
	if (filled != 1)
		return false;
	std::string_view title = trimmed(cells[at]);
	size_t cut = 0;
	for (int shown = 0; cut < title.size() && shown < 30; shown++)
		do
			cut++;
		while (cut < title.size() && ((unsigned char)title[cut] & 0xC0) == 0x80);
	d.note(line, "“" + std::string(title.substr(0, cut)) + (cut < title.size() ? "…" : "") +
			     "”只占一格,是表头之上的标题,不是题,没有导入");
	return true;
}

void TableRows::row(std::span<const std::string> cells, long line)
{
	if (width(cells) == 0)
		return; // an empty row, such as Excel saves below a table
	bool first = !begun;
	if (first && titled(cells, line))
		return;
	begun = true;
	if (first && header(cells, line))
		return;
	// Empty cells count up to the table's width, so that a question without its answer says
	// so; those right of it are dropped.
	size_t want = headed ? headerwidth : 6;
	size_t n = std::max(width(cells), std::min(cells.size(), want));
	if (n != want && (n > want || !headed)) {
		d.error(line, "有" + std::to_string(n) + "列,应为" + std::to_string(want) +
				      (headed ? "列,与表头一样" : "列:题目、选项A、选项B、选项C、选项D、答案"));
		return;
	}
	std::string_view six[6];
	for (int i = 0; i < 6; i++)
		six[i] = (size_t)columns[i] < cells.size() ? std::string_view(cells[columns[i]])
							    : std::string_view();
	question(six, line);
}

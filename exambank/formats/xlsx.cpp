// Excel workbooks (.xlsx). A worksheet is streamed a row at a time and each row is read as a
// table row, as CSV rows are, its number in the sheet as the line; a cell gives what Excel
// shows in it: its text, or a number in the number format of its style (xl/styles.xml). The shared strings that
// cells refer to are copied to a temporary file as they are read, so that memory does not grow
// with them. The writer makes a workbook of text cells through libxlsxwriter.
#include "numberformat.h"
#include "package.h"
#include "table.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

enum {
	MAXSTYLES = 65536, // cell styles and number formats read, at most; Excel has 64000
	COLUMNS = 16384,   // columns of a worksheet, as Excel has them: A to XFD
	ROWS = 1048576,    // and its rows
	WINDOW = 1 << 16,  // bytes of a spilled file read at a time
};

// A temporary file written once, then read through a window.
class Spill {
public:
	Spill() = default;
	Spill(const Spill &) = delete;
	Spill &operator=(const Spill &) = delete;
	~Spill()
	{
		if (file != nullptr)
			fclose(file);
	}
	bool write(const void *data, size_t n)
	{
		if (file == nullptr && (file = tmpfile()) == nullptr)
			return false;
		size += n;
		return fwrite(data, 1, n, file) == n;
	}
	// Reads n bytes at offset into out.
	bool read(uint64_t offset, size_t n, char *out)
	{
		if (file == nullptr || offset + n > size)
			return false;
		if (offset < at || offset + n > at + window.size()) {
			if (!flushed && fflush(file) != 0)
				return false;
			flushed = true;
			if (n > WINDOW)
				return pread(fileno(file), out, n, (off_t)offset) == (ssize_t)n;
			window.resize(WINDOW);
			ssize_t got = pread(fileno(file), window.data(), WINDOW, (off_t)offset);
			window.resize(got > 0 ? (size_t)got : 0);
			at = offset;
			if (window.size() < n)
				return false;
		}
		memcpy(out, window.data() + (offset - at), n);
		return true;
	}
	uint64_t size = 0;

private:
	FILE *file = nullptr;
	bool flushed = false;
	std::string window;
	uint64_t at = 0;
};

// The shared strings of a workbook: their text in one file, the end of each in another.
class Strings {
public:
	// Adds s; a failure shows in written().
	void add(const std::string &s)
	{
		uint64_t end = text.size + s.size();
		failed |= !text.write(s.data(), s.size()) || !ends.write(&end, sizeof end);
	}
	bool written() const { return !failed; }
	size_t count() const { return (size_t)(ends.size / sizeof(uint64_t)); }
	bool get(size_t i, std::string &s)
	{
		uint64_t bounds[2] = {0, 0};
		bool ok = i == 0 ? ends.read(0, sizeof(uint64_t), (char *)&bounds[1])
				 : ends.read((i - 1) * sizeof(uint64_t), sizeof bounds, (char *)bounds);
		if (!ok || bounds[1] < bounds[0])
			return false;
		s.resize((size_t)(bounds[1] - bounds[0]));
		return s.empty() || text.read(bounds[0], s.size(), s.data());
	}

private:
	Spill text, ends;
	bool failed = false;
};

// Whether s holds, at i, the escape "_xHHHH_" by which a workbook's text holds a character that
// XML cannot; sets code to the character's code.
bool escapeat(const std::string &s, size_t i, unsigned &code)
{
	if (s.compare(i, 2, "_x") != 0 || i + 7 > s.size() || s[i + 6] != '_')
		return false;
	code = 0;
	for (size_t k = i + 2; k < i + 6; k++) {
		char c = s[k];
		int digit = c >= '0' && c <= '9' ? c - '0'
			    : c >= 'A' && c <= 'F' ? c - 'A' + 10
			    : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
		if (digit < 0)
			return false;
		code = code * 16 + (unsigned)digit;
	}
	return true;
}

// A workbook's text as Excel shows it: each "_xHHHH_" the character it stands for.
std::string unescaped(const std::string &s)
{
	std::string out;
	unsigned code;
	for (size_t i = 0; i < s.size(); i++) {
		if (!escapeat(s, i, code) || (code >= 0xD800 && code <= 0xDFFF)) {
			out += s[i];
			continue;
		}
		if (code < 0x80) {
			out += (char)code;
		} else if (code < 0x800) {
			out += (char)(0xC0 | (code >> 6));
			out += (char)(0x80 | (code & 0x3F));
		} else {
			out += (char)(0xE0 | (code >> 12));
			out += (char)(0x80 | ((code >> 6) & 0x3F));
			out += (char)(0x80 | (code & 0x3F));
		}
		i += 6;
	}
	return out;
}

// The column of a cell reference ("C7" is 2), or -1.
long column(const std::string &ref)
{
	long c = 0;
	size_t i = 0;
	for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && c <= COLUMNS; i++)
		c = c * 26 + (ref[i] - 'A' + 1);
	return i == 0 || c > COLUMNS ? -1 : c - 1;
}

// The relationships of a part: the target of each, resolved, by its id.
struct Relationship {
	std::string id, type, target;
};

bool relationships(Package &p, const std::string &source, std::vector<Relationship> &found)
{
	std::string rels = source.substr(0, source.rfind('/') + 1) + "_rels/" +
			   source.substr(source.rfind('/') + 1) + ".rels";
	Part part(p, rels);
	while (part.next()) {
		if (!part.starts("Relationship") || part.attribute("TargetMode") == "External")
			continue;
		Relationship r{part.attribute("Id"), part.attribute("Type"), ""};
		if (!p.resolve(source, part.attribute("Target"), r.target))
			return false;
		if (found.size() < 4096)
			found.push_back(r);
	}
	return part.ok();
}

// The parts of a workbook that a worksheet's cells need.
struct Workbook {
	std::string sheet;    // the worksheet's part
	std::string name;     // its name, as a cell's reference in a message has it
	std::string strings;  // the shared strings' part, if any
	std::string styles;   // the styles' part, if any
	bool date1904 = false; // dates count from 1904 rather than 1900
};

// The worksheet named sheet, or the first, and the parts beside it.
bool findparts(Package &p, const std::string &sheet, Workbook &book)
{
	const std::string workbook = "xl/workbook.xml";
	std::string id, names;
	{
		Part part(p, workbook);
		while (id.empty() && part.next()) {
			if (part.starts("workbookPr")) {
				std::string v = part.attribute("date1904");
				book.date1904 = v == "1" || v == "true";
			}
			if (!part.starts("sheet"))
				continue;
			std::string name = part.attribute("name");
			if (sheet.empty() || name == sheet) {
				id = part.attribute("id");
				book.name = name;
			} else if (names.size() < 4096) {
				names += (names.empty() ? "" : "、") + name;
			}
		}
		if (!part.ok())
			return false;
	}
	if (id.empty()) {
		p.fail(sheet.empty() ? std::string("工作簿里没有工作表")
				     : "工作簿里没有名为“" + sheet + "”的工作表,有:" + names);
		return false;
	}
	std::vector<Relationship> rels;
	if (!relationships(p, workbook, rels))
		return false;
	for (const Relationship &r : rels) {
		if (r.id == id)
			book.sheet = r.target;
		if (r.type.ends_with("/sharedStrings"))
			book.strings = r.target;
		if (r.type.ends_with("/styles"))
			book.styles = r.target;
	}
	if (book.sheet.empty()) {
		p.fail(workbook + "所说的工作表不在zip包里:文件已损坏");
		return false;
	}
	return true;
}

// The number format of each cell style of a workbook, by the index that a cell's s names.
class Styles {
public:
	// Reads the styles part: its own formats (numFmts), then the cell styles (cellXfs).
	bool load(Package &p, const std::string &name)
	{
		Part part(p, name);
		std::map<long, std::string> own;
		bool incells = false;
		while (part.next()) {
			if (part.starts("numFmt") && own.size() < MAXSTYLES) {
				own[part.attributenumber("numFmtId", -1)] = part.attribute("formatCode");
			} else if (part.starts("cellXfs")) {
				incells = !part.empty();
			} else if (part.ends("cellXfs")) {
				incells = false;
			} else if (incells && part.starts("xf") && codes.size() < MAXSTYLES) {
				long id = part.attributenumber("numFmtId", 0);
				auto f = own.find(id);
				codes.push_back(f != own.end() ? f->second : builtinformat(id));
			}
		}
		return part.ok();
	}
	// The format code of a style; empty for General, and for a style not defined.
	const std::string &code(long style) const
	{
		static const std::string general;
		return style >= 0 && (size_t)style < codes.size() ? codes[(size_t)style] : general;
	}

private:
	std::vector<std::string> codes;
};

// Reads the shared strings: each <si>, its runs' text joined, without the phonetic guides.
bool loadstrings(Package &p, const std::string &name, Strings &strings)
{
	Part part(p, name);
	std::string s;
	bool intext = false;
	while (part.next()) {
		if (part.starts("si")) {
			s.clear();
			if (part.empty())
				strings.add(s);
		} else if (part.starts("rPh")) {
			part.skip();
		} else if (part.starts("t") && !part.empty()) {
			intext = true;
		} else if (part.ends("t")) {
			intext = false;
		} else if (intext && part.istext()) {
			if (s.size() < Input::LONGESTLINE)
				s += part.text();
		} else if (part.ends("si")) {
			strings.add(unescaped(s));
		}
	}
	if (part.ok() && !strings.written())
		part.fail("的副本写不进临时文件:" + std::string(errortext(errno)));
	return part.ok();
}

// Reads the worksheet, a row at a time, as table rows.
class Sheet {
public:
	Sheet(Package &p, const Workbook &book, Strings &strings, const Styles &styles,
	      Diagnostics &d, const TableRow &take)
		: part(p, book.sheet), book(book), strings(strings), styles(styles), d(d),
		  take(take)
	{
	}
	void read();
	Part part;

private:
	void endcell();
	std::string number() const;
	void endrow();
	const Workbook &book;
	Strings &strings;
	const Styles &styles;
	Diagnostics &d;
	const TableRow &take;
	std::vector<std::string> cells;
	long row = 0;       // the row's number, from 1
	long col = -1;      // the cell's column, from 0
	std::string ref;    // the cell's reference, its r attribute
	std::string type;   // the cell's type, its t attribute
	long style = 0;     // its style, its s attribute
	std::string value;  // its <v> or its inline text
	bool invalue = false, intext = false;
	size_t rowbytes = 0; // the bytes of the row's cells
	bool broken = false; // the row was reported: a shared string it refers to was missing, or
			     // its cells passed Input::LONGESTLINE
};

void Sheet::read()
{
	while (part.next()) {
		if (part.starts("row")) {
			std::string r = part.attribute("r");
			row = r.empty() ? row + 1 : part.attributenumber("r", 0);
			if (row < 1 || row > ROWS) {
				part.fail("里的行号“" + (r.empty() ? std::to_string(row) : r) +
					  "”不在1到" + std::to_string(ROWS) + "之间:文件已损坏");
				return;
			}
			cells.clear();
			rowbytes = 0;
			col = -1;
			if (part.empty())
				endrow();
		} else if (part.ends("row")) {
			endrow();
		} else if (part.starts("c")) {
			ref = part.attribute("r");
			col = ref.empty() ? col + 1 : column(ref);
			if (col < 0 || col >= COLUMNS) {
				part.fail("里的单元格“" +
					  (ref.empty() ? "第" + std::to_string(row) + "行第" +
								 std::to_string(col + 1) + "列"
						       : ref) +
					  "”不在A到XFD列之间:文件已损坏");
				return;
			}
			type = part.attribute("t");
			style = part.attributenumber("s", 0);
			value.clear();
			if (part.empty())
				endcell();
		} else if (part.ends("c")) {
			endcell();
		} else if (part.starts("rPh")) {
			part.skip();
		} else if ((part.starts("v") || part.starts("t")) && !part.empty()) {
			(part.starts("v") ? invalue : intext) = true;
		} else if (part.ends("v") || part.ends("t")) {
			invalue = intext = false;
		} else if ((invalue || intext) && part.istext()) {
			if (value.size() < Input::LONGESTLINE)
				value += part.text();
		}
	}
}

// Stores the cell's text as Excel shows it.
void Sheet::endcell()
{
	std::string text;
	if (type == "s") {
		char *end;
		unsigned long i = strtoul(value.c_str(), &end, 10);
		if (value.empty() || *end != '\0' || i >= strings.count() || !strings.get(i, text)) {
			if (!broken)
				d.error(row, "单元格引用的共享字符串不在工作簿里:文件已损坏");
			broken = true;
			return;
		}
	} else if (type == "b") {
		text = value == "1" ? "TRUE" : "FALSE";
	} else if (type == "n" || type.empty()) {
		text = number();
	} else {
		// A formula's text (str), an error (e), a date (d).
		text = type == "inlineStr" ? unescaped(value) : value;
	}
	if (text.empty() || broken)
		return;
	rowbytes += text.size();
	if (rowbytes > Input::LONGESTLINE) {
		d.error(row, "这一行长于" + std::to_string(Input::LONGESTLINE) + "字节,没有读");
		broken = true;
		return;
	}
	if ((size_t)col >= cells.size())
		cells.resize(col + 1);
	cells[col] = std::move(text);
}

// The cell's number as its style's number format shows it; a format beyond what is known here
// as General shows it, with a warning that names the cell.
std::string Sheet::number() const
{
	const std::string &code = styles.code(style);
	std::string general = generalnumber(value), shown;
	char *end;
	double x = strtod(value.c_str(), &end);
	if (code.empty() || value.empty() || *end != '\0')
		return general;
	if (formatnumber(x, code, book.date1904, shown))
		return shown;
	std::string cell = ref;
	if (cell.empty()) {
		for (long c = col + 1; c > 0; c = (c - 1) / 26)
			cell.insert(cell.begin(), (char)('A' + (c - 1) % 26));
		cell += std::to_string(row);
	}
	d.warning(row, "单元格" + book.name + "!" + cell + "的数字格式“" + code +
			       "”这里读不出Excel显示的样子,按常规格式读作“" + general + "”,请核对");
	return general;
}

void Sheet::endrow()
{
	if (!broken)
		take(cells, row);
	broken = false;
}

// A sheet's name that Excel takes: none of []:*?/\, no ' at its ends, at most 31 characters.
std::string sheetname(const std::string &category)
{
	std::string name;
	int characters = 0;
	for (size_t i = 0; i < category.size() && characters < 31; characters++) {
		size_t n = 1;
		while (i + n < category.size() && ((unsigned char)category[i + n] & 0xC0) == 0x80)
			n++;
		std::string c = category.substr(i, n);
		name += strchr("[]:*?/\\", c[0]) && n == 1 ? "_" : c;
		i += n;
	}
	if (name.starts_with('\''))
		name[0] = '_';
	if (name.ends_with('\''))
		name.back() = '_';
	return name.empty() ? "题库" : name;
}

// Whether record t, the number-th, reads back from a workbook as it is; reports why not.
bool exportable(const Test &t, long number, Diagnostics &d)
{
	bool ok = t.answer >= 'A' && t.answer <= 'D';
	if (!ok)
		d.error(number, "答案应是A、B、C、D中的一个字母");
	// A workbook's parts are XML, which libxlsxwriter writes such a character into as it is,
	// and no program then reads the cell.
	const char *fields[] = {t.question, t.optiona, t.optionb, t.optionc, t.optiond};
	for (int i = 0; i < 5; i++)
		if (long c = notxml(fields[i]); c >= 0) {
			char code[24];
			snprintf(code, sizeof code, "U+%04lX", c);
			d.error(number, std::string(TableRows::COLUMNNAMES[i]) + "中有XML不能表示的字符" +
						code + ":工作簿写不进它");
			ok = false;
		}
	return keepsfields(t, TableRows::COLUMNNAMES + 1, number, d) && ok;
}

// Writes the workbook to the file path.
bool writeworkbook(const char *path, const Test records[], int count, const std::string &category)
{
	lxw_workbook *book = workbook_new(path);
	if (book == nullptr)
		return false;
	lxw_worksheet *sheet = workbook_add_worksheet(book, sheetname(category).c_str());
	lxw_format *header = workbook_add_format(book);
	format_set_bold(header);
	format_set_num_format(header, "@");
	lxw_format *text = workbook_add_format(book);
	format_set_num_format(text, "@");
	format_set_text_wrap(text);
	format_set_align(text, LXW_ALIGN_VERTICAL_TOP);
	bool ok = sheet != nullptr;
	double widths[6];
	for (int c = 0; ok && c < 6; c++) {
		ok = worksheet_write_string(sheet, 0, c, TableRows::COLUMNNAMES[c], header) == LXW_NO_ERROR;
		widths[c] = textwidth(TableRows::COLUMNNAMES[c]);
	}
	for (int i = 0; ok && i < count; i++) {
		const Test &t = records[i];
		std::string fields[6] = {plaintext(t.question), plaintext(t.optiona),
					 plaintext(t.optionb),  plaintext(t.optionc),
					 plaintext(t.optiond),  std::string(1, t.answer)};
		for (int c = 0; ok && c < 6; c++) {
			ok = worksheet_write_string(sheet, i + 1, c, workbooktext(fields[c]).c_str(), text) ==
			     LXW_NO_ERROR;
			widths[c] = std::max(widths[c], textwidth(fields[c]));
		}
	}
	// Wide enough for the longest text, up to a width past which a question wraps.
	for (int c = 0; ok && c < 6; c++)
		ok = worksheet_set_column(sheet, c, c, std::min(widths[c] + 2, c == 0 ? 80.0 : 40.0),
					  nullptr) == LXW_NO_ERROR;
	if (ok)
		worksheet_freeze_panes(sheet, 1, 0);
	return workbook_close(book) == LXW_NO_ERROR && ok;
}

} // namespace

bool readxlsxrows(const std::string &path, const std::string &part, Diagnostics &d,
		  const TableRow &take)
{
	Package p(d, "xlsx");
	Workbook book;
	if (!p.open(path) || !findparts(p, part, book))
		return false;
	Strings strings;
	if (!book.strings.empty() && p.has(book.strings) && !loadstrings(p, book.strings, strings))
		return false;
	Styles styles;
	if (!book.styles.empty() && p.has(book.styles) && !styles.load(p, book.styles))
		return false;
	Sheet sheet(p, book, strings, styles, d, take);
	if (!sheet.part.ok())
		return false;
	sheet.read();
	return sheet.part.ok();
}

bool readxlsx(const std::string &path, const std::string &part, Diagnostics &d, const Take &take)
{
	TableRows rows(d, take);
	return readxlsxrows(path, part, d,
			    [&](std::span<const std::string> cells, long line) { rows.row(cells, line); });
}

bool writexlsx(const Test records[], int count, const std::string &category, std::string &out,
	       Diagnostics &d)
{
	bool ok = true;
	for (int i = 0; i < count; i++)
		ok &= exportable(records[i], i + 1, d);
	return ok && workbookbytes(
			     [&](const char *path) {
				     return writeworkbook(path, records, count, category);
			     },
			     out, d);
}

std::string workbooktext(const std::string &s)
{
	std::string out;
	unsigned code;
	for (size_t i = 0; i < s.size(); i++)
		out += escapeat(s, i, code) ? std::string("_x005F_") : std::string(1, s[i]);
	return out;
}

double textwidth(const std::string &text)
{
	double width = 0;
	for (size_t i = 0; i < text.size(); i++) {
		unsigned char c = text[i];
		if ((c & 0xC0) == 0x80)
			continue;
		width += c >= 0xE1 ? 2 : 1; // U+1000 and above: CJK, full-width forms, kana
	}
	return width;
}

bool workbookbytes(const std::function<bool(const char *path)> &make, std::string &out,
		   Diagnostics &d)
{
	// libxlsxwriter writes to a file by its name: a temporary one, read back and removed.
	const char *tmp = getenv("TMPDIR");
	std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/exambank.XXXXXX";
	int fd = mkstemp(path.data());
	if (fd < 0) {
		d.error(0, "不能建立临时文件:" + std::string(errortext(errno)));
		return false;
	}
	close(fd);
	bool ok = make(path.c_str());
	if (ok) {
		std::ifstream in(path, std::ios::binary);
		out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
		ok = !in.bad();
	}
	if (!ok)
		d.error(0, "不能写出xlsx:临时文件" + path + "写不了");
	unlink(path.c_str());
	return ok;
}

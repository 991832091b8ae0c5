// The report as one Excel workbook, written with libxlsxwriter as export writes one: a sheet for
// the classes and one for each of the CSV's tables, their cells as the CSV's are read back, so
// that a figure is a number and a text (a question's identity, a 学号 of leading zeros) a text;
// each sheet's header bold and frozen, each column as wide as its widest text, CJK counted twice.
#include "reportoutput.h"

#include "../formats/formats.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The sheets in their order, each with the table it holds.
const struct {
	const char *name;
	Table table;
} SHEETS[] = {{"班级", CLASSES}, {"试题", QUESTIONS}, {"学生", STUDENTS}, {"答题明细", MARKS},
	      {"答题", ATTEMPTS}};

// Whether a cell of the CSV is a figure, and which.
bool figurecell(const std::string &cell, double &value)
{
	char *end;
	value = strtod(cell.c_str(), &end);
	return !cell.empty() && *end == '\0' && std::isfinite(value) &&
	       cell.find_first_of("xXpP") == std::string::npos;
}

class Sheet {
public:
	Sheet(lxw_workbook *book, const char *name, lxw_format *header, lxw_format *text)
		: sheet(workbook_add_worksheet(book, name)), header(header), text(text)
	{
		ok = sheet != nullptr;
	}
	// Writes the next row, the header first: a text guarded as ="TEXT" as the text TEXT, a
	// figure as a number, anything else as the text it is.
	void put(const std::vector<std::string> &cells)
	{
		widths.resize(std::max(widths.size(), cells.size()), 0);
		for (size_t c = 0; ok && c < cells.size(); c++) {
			std::string shown;
			bool guarded = row > 0 && guardedtext(cells[c], shown);
			if (!guarded)
				shown = cells[c];
			double value;
			lxw_error e = LXW_NO_ERROR;
			if (row > 0 && !guarded && figurecell(shown, value))
				e = worksheet_write_number(sheet, row, (lxw_col_t)c, value, nullptr);
			else if (!shown.empty())
				e = worksheet_write_string(sheet, row, (lxw_col_t)c,
							   workbooktext(shown).c_str(),
							   row == 0 ? header : text);
			ok = e == LXW_NO_ERROR;
			widths[c] = std::max(widths[c], textwidth(shown));
		}
		row++;
	}
	// Sizes the columns and freezes the header. Returns whether every write went in.
	bool finish()
	{
		// Wide enough for the longest text, up to a width past which a question shows cut.
		for (size_t c = 0; ok && c < widths.size(); c++)
			ok = worksheet_set_column(sheet, (lxw_col_t)c, (lxw_col_t)c,
						  std::min(widths[c] + 2, 60.0), nullptr) == LXW_NO_ERROR;
		if (ok)
			worksheet_freeze_panes(sheet, 1, 0);
		return ok;
	}

private:
	lxw_worksheet *sheet;
	lxw_format *header, *text;
	std::vector<double> widths;
	lxw_row_t row = 0;
	bool ok;
};

bool writebook(const Report &report, const char *path)
{
	lxw_workbook *book = workbook_new(path);
	if (book == nullptr)
		return false;
	lxw_format *header = workbook_add_format(book);
	format_set_bold(header);
	format_set_num_format(header, "@");
	lxw_format *text = workbook_add_format(book);
	format_set_num_format(text, "@");
	bool ok = true;
	for (const auto &s : SHEETS) {
		Sheet sheet(book, s.name, header, text);
		tablerows(report, s.table, [&](const std::vector<std::string> &row) { sheet.put(row); });
		ok = sheet.finish() && ok;
	}
	return workbook_close(book) == LXW_NO_ERROR && ok;
}

} // namespace

bool xlsxreport(const Report &report, std::string &out, Diagnostics &d)
{
	return workbookbytes([&](const char *path) { return writebook(report, path); }, out, d);
}

// Questions read from the rows of a table, whatever holds it.
#pragma once

#include "input.h"
#include "question.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>

// The rows of a table read as questions, whatever holds the table: a CSV file, a worksheet, a
// table of a document. Rows of one cell before it are its title, which a note says is left out.
// The first row after them that is not empty is the header when it names each of the
// six columns once, in any order, in the words teachers use: 题目, 题干 or 试题; 选项A or A (a
// letter of either width and case); 答案, 正确答案, 标准答案 or 参考答案. Its other columns (解析,
// 难度...) are not read, which a note says. Without a header the columns are 题目, 选项A to 选项D
// and 答案. A row of blank cells is skipped; blank cells right of the table's width are
// dropped. Each question goes to take, each error of a row to d at the row's line.
class TableRows {
public:
	TableRows(Diagnostics &d, const Take &take);
	// Reads the cells of one row (a vector of them, or a part of one), which starts at line.
	void row(std::span<const std::string> cells, long line);
	// Whether cells, as the first row of a table, are its header.
	static bool heads(std::span<const std::string> cells);
	// The names of the six columns in messages, and in the header that the writers give.
	static const char *const COLUMNNAMES[6];

private:
	bool titled(std::span<const std::string> cells, long line);
	bool header(std::span<const std::string> cells, long line);
	void question(const std::string_view (&cells)[6], long line);
	bool answered(std::string_view cell, int option, char *field, long line);
	Diagnostics &d;
	const Take &take;
	int columns[6];          // the cell that holds each column
	bool begun = false;      // a row that is not empty was read
	bool headed = false;     // that row was the header
	size_t headerwidth = 6;  // its cells up to the last one that is not blank
};

// Takes the cells of one row of a table and the line (or row of a sheet) where it starts.
using TableRow = std::function<void(std::span<const std::string> cells, long line)>;
// The rows of a CSV file, and of a workbook's worksheet (part names it, empty for the first),
// each to take as it is read, before they are read as questions; for tables of other things.
// The errors of the file's syntax go to d; readxlsxrows returns false when the package
// cannot be read, as readxlsx does.
void readcsvrows(Input &in, Diagnostics &d, const TableRow &take);
bool readxlsxrows(const std::string &path, const std::string &part, Diagnostics &d,
		  const TableRow &take);

// A number as a spreadsheet shows it in a cell's number format: what a teacher saw in Excel
// when typing 50% or 1/2, rather than the number stored.
#pragma once

#include <string>
#include <string_view>

// A number as Excel's General format shows it in a column of the standard width: at most
// eleven characters, in scientific notation when it is very large or small. value is the text
// of the number as a workbook stores it; a text that is not a number comes back as it is.
std::string generalnumber(const std::string &value);

// The format code of a built-in number format that a workbook names by its id alone: those of
// every locale (0 to 22, 37 to 49) and those of Chinese Excel (27 to 36, 50 to 58), the dates
// of 14 and 22 as Chinese Excel shows them. Empty for an id that is not built in.
std::string builtinformat(long id);

// Sets text to value as the format code shows it: General, percentages, fixed decimals,
// thousands separators, scientific notation, fractions, dates and times (year, month, day,
// weekday, hour, minute, second, AM/PM or 上午/下午, elapsed hours), literal text, a section for
// negative numbers and one for zero. date1904 is the workbook's date system. Returns false,
// text unset, for a code beyond that (conditions, scaling by thousands, digits split by text,
// a date out of range, ...).
bool formatnumber(double value, std::string_view code, bool date1904, std::string &text);

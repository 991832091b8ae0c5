// The check of a bank file: read by its lines, as a person sees it, against what the exam
// loads from it. fix uses the checks of single fields on what it would write.
#pragma once

#include "../bank/lines.h"
#include "diagnostics.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Checks the bank file at path, reporting every problem to d with its line, and gives the
// number of records in *records. Returns 0 when the file has no errors (warnings allowed), 1
// when it has, 2 when it cannot be read (also reported to d).
int checkfile(const std::string &path, Diagnostics &d, long *records = nullptr);
// Checks a bank open in file, from its start; it must be seekable, since telling UTF-8 from
// GB18030 reads it twice. Returns as checkfile does.
int checkbank(FILE *file, Diagnostics &d, long *records = nullptr);

// Reports what is wrong with a field at line, naming it name: errors for an empty field, a
// separator, NUL or control character inside, or more bytes than a field of size keeps (size
// 0: no limit); a warning for separators at its ends.
void checkfield(const LineField &field, const std::string &name, int size, long line,
		Diagnostics &d);
// The letter A to D that a full-width answer (Ａ to Ｄ, ａ to ｄ) stands for, or 0.
char widthletter(std::string_view answer);
// Reports an answer that is not one of A, B, C and D, showing it, as well as what checkfield
// reports.
void checkanswer(const LineField &field, long line, Diagnostics &d);
// "选项A" to "选项D" for the options 0 to 3, and a name by number for any after them.
std::string optionname(size_t i);
// Reports a line of a GB18030 file whose fields do not decode; returns whether it did.
bool checkundecoded(const std::vector<LineField> &fields, long line, Diagnostics &d);
// Reports the first record after the BANKSIZE that the exam loads; records counts it in.
void checkcount(long records, long line, Diagnostics &d);
// Reports a line longer than LINEKEEP, whose fields are not read.
void checklong(const BankLine &line, Diagnostics &d);
// Reports a record whose question line is the last line of the file.
void checkincomplete(const BankLine &question, Diagnostics &d);

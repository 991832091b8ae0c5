// The check of a bank file: read by its lines, as a person sees it, against what the exam
// loads from it.
#pragma once

#include "diagnostics.h"

#include <cstdio>
#include <string>

// Checks the bank file at path, reporting every problem to d with its line. Returns 0 when
// the file has no errors (warnings allowed), 1 when it has, 2 when it cannot be read (also
// reported to d).
int checkfile(const std::string &path, Diagnostics &d);
// Checks a bank open in file, from its start; it must be seekable, since telling UTF-8 from
// GB18030 reads it twice. Returns as checkfile does.
int checkbank(FILE *file, Diagnostics &d);

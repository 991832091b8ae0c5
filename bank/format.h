// The bank file format.
//
// A bank file is the records one after another, each two lines written with
// "%s\t%c\n%s\t%s\t%s\t%s\n": the question, a tab and the answer letter; then the four options
// separated by tabs. It is read back by splitting at whitespace, so no field may hold a blank.
// A NUL byte is no separator: it is read as if it were not there, and the load is then not whole.
#pragma once

#include "record.h"

#include <cstdio>

// Whether the loader splits fields at byte c: ASCII whitespace (blank, tab, newline, vertical
// tab, form feed, carriage return).
bool isseparator(int c);

// Reads up to BANKSIZE records from file, decoded from GB18030 when they are not UTF-8. Sets
// *whole to 0 when the file held more than was kept: more records, a field cut to fit its
// width, a NUL byte, or a record left incomplete. A read that failed leaves ferror(file) set
// and errno its error: the records are then not the bank's, only those read before it.
int readbank(FILE *file, Test records[BANKSIZE], int *whole);
// The format of one record's two lines, for fprintf with the question, the answer and the four
// options.
extern const char RECORDFORMAT[];
// Writes one record in the bank format; returns 0 when the write failed.
int writerecord(FILE *file, const Test *record);
// Whether two records hold the same fields.
bool samerecord(const Test *a, const Test *b);

// Opens the bank file name for reading only, holding the bank lock shared until closebank.
// Returns nullptr, with errno set, when it cannot be opened or is not a regular file (a FIFO
// is never waited on). One bank is open this way at a time.
FILE *openbank(const char *name);
// Closes a file that openbank opened and releases its lock.
void closebank(FILE *file);

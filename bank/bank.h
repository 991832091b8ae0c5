// The exam's side of the banks: the bank open for the command that follows its choice,
// loading it, showing a record and choosing a bank on the terminal.
#pragma once

#include "format.h"
#include "record.h"

#include <cstdio>

// The bank file that changeopenfile opened for reading.
extern FILE *fp;

// Reads the bank open in fp and closes it; gives the number of records and sets *whole as
// readbank does. When no bank file is open, says so, waits for a key and ends the process
// with status 255.
int loadbank(Test records[BANKSIZE], int *whole);
// Shows one record numbered index + 1.
void readfile(int index, Test record);
// Tells, once in the process and in one line, that the folder's attempt log cannot be written
// and why, when that is so and has not been told (resultlog.h).
void tellunrecorded(void);

// The question-type screen.
void changeface(void);
// Reads a bank number until it is 1 or 2 and returns it.
int readbanknumber(void);
// Reads a bank number until it is 1 or 2, opens that bank file for reading into fp (left
// empty when it cannot be opened or is not a regular file), clears the screen and returns the
// number.
int changeopenfile(void);

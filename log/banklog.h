// The lines that record a change of a bank in the folder's attempt log: who inserted which
// questions, who deleted which one with all of its record, and who rewrote a bank. They are
// written after the change is made, and only for a change that was made. A line that cannot be
// written is the log's failure, which untoldfailure (resultlog.h) gives to be told.
#pragma once

#include "../bank/record.h"

// The number of the bank that the file name is in the current folder, 1 or 2; 0 for any
// other file, whose changes the log of this folder does not record.
int banknumber(const char *name);
// Appends a line of kind "insert" or "delete" for each of the count records of bank, changed
// by program ("exam", "exambank import").
void logrecords(const char *kind, int bank, const char *program, const Test records[], int count);
// Appends the line that says program rewrote bank, from the records before to those after.
void logrewrite(int bank, const char *program, const Test before[], int beforecount,
		const Test after[], int aftercount);

// The bank files that the installed exam opens with its group, for a folder whose teacher keeps
// the banks from students (group of the exam, mode 0640): students sit exams on them and list
// their questions, but cannot read the files, so the answers stay the teacher's.
//
// They are opened at start, beside the attempt log and before the group is dropped, and read
// from those descriptors whenever the user cannot open a bank by its name. A user who can (the
// teacher) always reads the bank as it is now; a student reads it as it was when the exam
// started. Not installed setgid, the exam holds nothing here.
#pragma once

#include <cstdio>

// Opens both bank files of the current folder for reading, when the process holds a group
// other than its real one; a missing bank, a link or anything but a regular file is not held.
// Only the first call does anything.
void holdbanks(void);
// A stream over the held bank file of bank number bank (1 or 2), from its start, for readbank
// and closebank; nullptr with errno EACCES when none is held.
FILE *openheldbank(int bank);

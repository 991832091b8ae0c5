// The attempt log of the current folder, examresults.txt: the exam and exambank append their
// lines (logline.h) to it where a teacher made it, and do nothing at all where it is missing.
//
// The log is opened once per process, before anything else where the exam is installed
// setgid, so that nothing but that open runs with the group. Every line goes out whole in one
// write(2) with O_APPEND, under an exclusive flock on the log, so that the lines of many
// copies never interleave. The first failure, at the open or at a write, ends the log for the
// process: what was not written is never claimed, and the failure is told once.
#pragma once

#include "logline.h"

extern const char RESULTLOG[]; // "examresults.txt"

// Opens the log of the current folder for appending; a missing log is no log. A link, a FIFO
// or anything else but a regular file is refused, and so is a log that may not be written:
// that is the failure that untoldfailure tells later. Only the first call does anything.
void openresultlog(void);
// Whether lines are being recorded: the log is open and nothing has failed.
int recording(void);
// Finishes line and appends it to the log. Returns 1 when it was written; 0 when there is no
// log or it failed, now or before.
int appendresult(LogLine *line);
// Syncs what was appended to the disk. Returns 1 when it is there, or when there is no log.
int syncresults(void);
// The error number of a failure not told yet, which is marked told; 0 when there is none.
int untoldfailure(void);
// A new attempt's identity: 16 hex digits drawn at random.
void attemptid(char id[17]);
// The login name of the real user, or its number where it has none, as lines name the user;
// looked up once in the process, as every line of it names the same user.
const char *username(void);
// The host name, as lines name it; looked up once.
const char *hostname(void);

// One line of the attempt log, examresults.txt: what the exam and exambank append, and what a
// report reads back.
//
// A line is fields separated by tabs, ending with the CRC-32 (zlib's) of every byte before the
// tab that precedes it, as 8 lowercase hex digits, and a newline:
//
//	KIND\tFIELD\t...\tFIELD\tCRC\n
//
// so a torn line (a full disk, a crash) or one edited by hand fails its check and is never
// counted. In a field a backslash, a tab, a newline and a carriage return are written \\, \t, \n
// and \r; any other control byte (C0, DEL, C1) and any byte that is not part of whole UTF-8
// is written \xHH, so a line is always readable UTF-8 text that grep can search.
//
// The kinds and their fields, in order (TIME is local time with its offset,
// 2026-12-22T10:31:05+0800; ATTEMPT is 16 hex digits drawn at random when an attempt begins;
// QUESTIONID and BANKID are questionid and bankid below; BANK is 1 or 2; RIGHT is 1 or 0):
//
//	begin   ATTEMPT TIME USER HOST BANK BANKID COUNT
//	answer  ATTEMPT TIME PLACE QUESTIONID KEY ANSWER RIGHT MILLISECONDS QUESTION A B C D
//	end     ATTEMPT TIME SCORE ANSWERED
//	insert  TIME USER HOST BANK PROGRAM QUESTIONID QUESTION A B C D ANSWER
//	delete  TIME USER HOST BANK PROGRAM QUESTIONID QUESTION A B C D ANSWER
//	rewrite TIME USER HOST BANK PROGRAM BANKID-BEFORE BANKID-AFTER
//
// An attempt's lines share its ATTEMPT; other attempts' lines may come between them. An attempt
// with no end line was left unfinished. PLACE counts from 1, as the exam numbers the question;
// KEY is the byte typed as the answer; PROGRAM is "exam", "exambank import" or "exambank fix".
// Readers ignore fields past those they know, so a later version may add some at the end.
#pragma once

#include "../bank/record.h"

#include <cstddef>
#include <ctime>

enum {
	LOGLINESIZE = 4096, // bytes of a line with its newline; an answer line of full fields fits
	LOGFIELDS = 16,     // most fields a line has, its kind among them and its CRC not
};

struct LogLine {
	char text[LOGLINESIZE];
	size_t length;
	int overflow; // a field did not fit: the line is not to be written
};

// Starts line with its kind.
void logstart(LogLine *line, const char *kind);
// Adds a field of text, escaped; logbytes adds len bytes that may hold a NUL.
void logtext(LogLine *line, const char *text);
void logbytes(LogLine *line, const char *text, size_t len);
// Adds a field that is a number.
void lognumber(LogLine *line, long number);
// Adds a field that is the local time when, with its offset from UTC.
void logtime(LogLine *line, time_t when);
// Ends line with its check and newline. Returns 0, with nothing to write, when it overflowed.
int logfinish(LogLine *line);

// Splits a line of length bytes (its newline left out) into its fields, checks its CRC and
// undoes the escapes in place, but for \x00 (a NUL would end the field); fields[0] is the
// kind. Returns how many fields there are, the CRC not counted, or -1 when the line fails its check. A line that fails holds no fields
// unless its end is a whole line, which a line torn by a failed write leaves when the next
// write appends after it: then *torn is set to 1 and the fields are that line's.
int parselogline(char *line, size_t length, char *fields[LOGFIELDS], int *torn);

// The identity of a record: the CRC-32 of its two lines in the bank format, as 8 hex digits.
void questionid(const Test *record, char id[9]);
// The same identity, as a number, of a record given by its texts and its answer.
unsigned long questionidof(const char *question, const char *const options[4], char answer);
// The identity of a bank's contents: the CRC-32 of its records' lines, in order.
void bankid(const Test records[], int count, char id[9]);

// The one way a bank file is changed. Under the exclusive bank lock, the writer reads the bank
// as it is now and writes the new bank, which replaces the old one whole (see replacefile.h).
#pragma once

#include "record.h"
#include "replacefile.h"

#include <cstdio>

// The statuses of replacefile (DANGLING, NOTREGULAR, READONLY, NOFOLDER, NOFOLDERWRITE,
// FAILED) and these of a bank's own.
enum ChangeStatus {
	CHANGED = REPLACED,  // the new bank is in place
	BUSY = WRITERSTATUS, // another copy held the lock for too long, changing the bank
	READING,        // other copies held the lock shared for too long, reading the bank
	NOLOCK,         // the bank's folder cannot be locked (error holds errno)
	UNREADABLE,     // the bank cannot be opened (error holds errno)
	READFAILED,     // a read or a seek of the bank failed (error holds errno)
	NOTCONVERTIBLE, // the bank is neither UTF-8 nor GB18030
	FULL,           // the records do not fit the bank (room holds how many would)
	STALE,          // the bank no longer holds what the command showed
	REFUSED,        // the writer's own check refused the change
	UNCHANGED,      // the writer found the bank already as it would write it
};

struct Change {
	int status;    // a ChangeStatus
	int error;     // errno of a FAILED, READFAILED, UNREADABLE or NOLOCK change
	int synced;    // 0 when the folder could not be synced after the rename: the change is made
	int converted; // 1 when a GB18030 bank was converted to UTF-8 on the way
	int room;      // records that would still fit, for FULL
};

// Writes the new bank to out. bank is the bank file as it is now, open for reading, or nullptr
// when there is none yet. Returns CHANGED to put the new bank in place, or the status that
// says why not; nothing is then changed.
typedef int (*BankWriter)(FILE *bank, FILE *out, void *context, Change *change);

// Changes the bank file name through writer. Returns 1 when the change is made.
int changebank(const char *name, BankWriter writer, void *context, Change *change);

// For writers: reads the bank as it is now with readbank. Returns CHANGED, or READFAILED when a
// read failed, so that a bank that could not be read is never taken for a short one.
int readnow(FILE *bank, Test records[BANKSIZE], int *count, int *whole, Change *change);
// For writers: copies the rest of in to out as it is. Returns CHANGED, FAILED when a write
// failed or READFAILED when a read did.
int copyrest(FILE *in, FILE *out);
// For writers: writes the bank as it is, decoded to UTF-8 when it is GB18030 (then setting
// change->converted), and count records after it; bank is nullptr when there is none. Every
// read and seek of the bank is checked: one that fails writes nothing. Returns CHANGED, or
// the status that says why not.
int writeappended(FILE *bank, FILE *out, const Test records[], int count, Change *change);

// Adds count records at the end of the bank file name, which is created when missing, if the
// bank then holds no more than BANKSIZE records. The bank's bytes are kept as they are (decoded
// to UTF-8 when they are GB18030).
int appendbank(const char *name, const Test records[], int count, Change *change);
// Rewrites the bank file name with records, leaving out the one at position skip, if the file
// still holds exactly the count records given, loaded whole.
int replacebank(const char *name, const Test records[], int count, int skip, Change *change);

// How many more records appendbank could add to the bank file name, read under the shared
// lock; nothing is written. Returns -1, with change->status saying why, when the bank cannot
// be changed at all: not a regular file, unreadable, in neither encoding, or the file or its
// folder not to be written or locked.
int bankroom(const char *name, Change *change);

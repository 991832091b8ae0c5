// The question record, the bank files and the choice of a bank.
//
// A bank file is the records one after another, each two lines written with
// "%s\t%c\n%s\t%s\t%s\t%s\n": the question, a tab and the answer letter; then the four options
// separated by tabs. It is read back by splitting at whitespace, so no field may hold a blank.
#pragma once

#include <cstdio>

enum {
	QUESTIONSIZE = 200, // bytes of a question with its NUL
	OPTIONSIZE = 100,   // bytes of an option with its NUL
	BANKSIZE = 50,      // records a bank holds in memory
};

struct Test {
	char question[QUESTIONSIZE];
	char optiona[OPTIONSIZE];
	char optionb[OPTIONSIZE];
	char optionc[OPTIONSIZE];
	char optiond[OPTIONSIZE];
	char answer;
};

// The bank file that changeopenfile opened for reading, and the file a deletion rewrites.
extern FILE *fp;

// "questionbank1.txt" for bank 1, "questionbank2.txt" for bank 2.
const char *bankfile(int bank);

// Reads up to BANKSIZE records from file, decoded from GB18030 when they are not UTF-8. Sets
// *whole to 0 when the file held more than was kept: more records, a field cut to fit its
// width, or a record left incomplete.
int readbank(FILE *file, Test records[BANKSIZE], int *whole);
// Reads the bank open in fp and closes it; gives the number of records. When no bank file is
// open, says so, waits for a key and ends the process with status 255.
int loadbank(Test records[BANKSIZE], int *whole);
// Writes one record in the bank format; returns 0 when the write failed.
int writerecord(FILE *file, const Test *record);
// Shows one record numbered index + 1.
void readfile(int index, Test record);

// Appends records to the file of bank, open in file, makes them durable and closes the file.
// On any failure the file is cut back to what it held before and 0 is returned.
int appendbank(FILE *file, int bank, const Test records[], int count);
// Replaces the file of bank with records, leaving out the one at position skip, so that at
// any moment the bank file is either the old one or the new one. Returns 0 on failure, with
// the old file in place.
int replacebank(int bank, const Test records[], int count, int skip);

// Rewrites the file of bank as UTF-8 when it is not, decoding it from GB18030 (the GBK of a
// Chinese Windows console), in one atomic replacement; converts the file's bytes, so nothing is
// cut. Returns 1 when it converted the file, 0 when there was nothing to convert, and -1 when
// the file is in neither encoding or the rewrite failed: then it must not be written to.
int convertbank(int bank);

// The question-type screen.
void changeface(void);
// Reads a bank number until it is 1 or 2 and returns it.
int readbanknumber(void);
// Reads a bank number until it is 1 or 2, opens that bank file for reading into fp (left
// empty when the open fails), clears the screen and returns the number.
int changeopenfile(void);

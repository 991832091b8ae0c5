// The question record and the two bank files of the current folder.
#pragma once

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

// "questionbank1.txt" for bank 1, "questionbank2.txt" for bank 2.
const char *bankfile(int bank);

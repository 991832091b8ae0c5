// A record as the exam shows it, numbered: the question, then the options two to a line.
// The exam prints it before each question it asks; exambank shows the questions an import
// would add the same way.
#pragma once

#include "record.h"

#include <cstddef>

// Room for any record so shown, its number included.
enum { SHOWNSIZE = 1024 };

// Writes record as the exam shows it, numbered number, into out (at most size bytes, ended by
// a NUL). Returns its length.
int showrecord(char *out, size_t size, int number, const Test *record);

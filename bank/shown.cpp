/*
 * Lays out a record as text, returning the untruncated length even when size cuts it.
 */
#include "shown.h"

#include <cstdio>

int showrecord(char *out, size_t size, int number, const Test *record)
{
	return snprintf(out, size, "%d.%s\nA.%s\tB.%s\nC.%s\tD.%s\n", number, record->question,
			record->optiona, record->optionb, record->optionc, record->optiond);
}

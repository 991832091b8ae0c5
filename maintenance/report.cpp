/*
 * Prints a failed change's message unless it is empty; a made change may get both warnings,
 * conversion first.
 */
#include "maintenance.h"

#include "../bank/writemessage.h"
#include "../console/console.h"

int reportchange(int made, const Change *change)
{
	if (!made) {
		char text[256];
		changemessage(change, text, sizeof text);
		if (text[0] != '\0')
			printline(text);
		return 0;
	}
	if (change->converted)
		printline(CONVERTED);
	if (!change->synced)
		printline(NOTSYNCED);
	return 1;
}

// The temporary files that changes of a bank left behind when they were killed (SIGKILL, a
// power loss) between making the file and renaming it over the bank.
#pragma once

// Calls found with the name of each temporary file beside the bank file name. Looks under the
// bank lock, so that no running change's file is among them: shared to list them, exclusive
// when remove, which removes each (telling found whether it could). Returns how many it found,
// or -1 when the folder cannot be locked or read.
typedef void (*LeftOver)(const char *entry, int removed, void *context);
int leftovers(const char *name, bool remove, LeftOver found, void *context);

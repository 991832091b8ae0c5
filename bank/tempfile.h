// The temporary file that a replacement writes beside the file it replaces, named ".NAME.XXXXXX"
// after it. While it exists, a signal that ends the process (hangup, Ctrl-C, Ctrl-\, kill's
// TERM) removes it first and then ends the process as the signal would have, through the
// handler the program had for it (the exam's terminal restoration) or the default, so the
// parent sees the signal; a signal ignored before stays ignored. SIGKILL leaves it, for check
// and fix to find by its name. One temporary file exists at a time.
#pragma once

#include <climits>

// Makes the temporary file beside the file target, open for writing, and gives its name in
// temp. Returns its descriptor, or -1 with errno saying why.
int opentemporary(const char *target, char temp[PATH_MAX]);
// Renames the temporary file over target, or removes it when that fails. Returns 0, or -1 with
// errno saying why.
int committemporary(const char *target);
// Removes the temporary file.
void discardtemporary(void);

// The folder that holds the file path: what its name has before the last slash, or ".".
void folderof(const char *path, char folder[PATH_MAX]);
// Whether entry, a name in a folder, is one that opentemporary gives a temporary file beside
// the file named base in that folder.
bool istemporaryof(const char *base, const char *entry);

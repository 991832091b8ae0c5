// The one way a file is written: whole or not at all. The new content goes into a temporary
// file beside the file (see tempfile.h), which is synced and renamed over it, and then the
// folder is synced. A kill at any moment leaves the old file or the new one, whole. A symbolic
// link is followed: the file it points to is replaced, and keeps its mode and, where the user
// may give it, its group. Banks, exports and reports are all written so.
#pragma once

#include <climits>
#include <cstdio>

enum ReplaceStatus {
	REPLACED,      // the new file is in place
	DANGLING,      // the file is a symbolic link to nothing
	NOTREGULAR,    // the file is a FIFO, a device or a folder
	READONLY,      // the file may not be written
	NOFOLDER,      // the folder that would hold the file does not exist
	NOFOLDERWRITE, // no new file may be made in the file's folder
	FAILED,        // a write, sync or rename failed (error holds errno)
	WRITERSTATUS,  // the first status that a writer may give of its own
};

struct Replace {
	int status; // a ReplaceStatus, or a writer's own
	int error;  // errno of a FAILED replacement, or what the writer gave
	int synced; // 0 when the folder could not be synced after the rename: the file is replaced
};

// Writes the new content to out. Returns REPLACED to put it in place, or the status that says
// why not, with *error set where an errno tells more (it is taken from errno for a FAILED
// write that leaves it 0).
typedef int (*FileWriter)(FILE *out, void *context, int *error);

// Replaces the file name with what writer writes. Returns 1 when it is replaced; nothing is
// changed otherwise, and result->status says why.
int replacefile(const char *name, FileWriter writer, void *context, Replace *result);
// Whether the file name could be replaced, without writing anything: result->status is
// REPLACED, or the status that replacefile would give before it writes. Returns 1 when it could.
int replaceable(const char *name, Replace *result);

// The file that name is or links to, into target. A file that does not exist yet is name
// itself; a link to nothing is refused, as the file it names cannot be told. Returns REPLACED,
// DANGLING, or FAILED with *error set.
int resolvetarget(const char *name, char target[PATH_MAX], int *error);

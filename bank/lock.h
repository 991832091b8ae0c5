// The bank lock: the kernel's advisory lock (flock) on the folder that holds a bank file.
// Every change of a bank takes it exclusive; a load takes it shared while it reads. The folder
// is never renamed, so the lock means the same across a replacement of the file, and the
// kernel drops it when its holder dies, so a crash leaves no stale lock.
#pragma once

enum {
	LOCKSECONDS = 5, // longest wait for another copy's lock
	LOCKBUSY = -1,   // another copy held the lock for longer than LOCKSECONDS
	LOCKNONE = -2,   // the folder cannot be opened to be locked (errno says why)
	LOCKREAD = -3,   // for an exclusive lock: copies that read held it for that long
};

// Locks the folder of the file that name is, or that it links to. Returns the descriptor that
// holds the lock, or LOCKBUSY, LOCKREAD or LOCKNONE.
int lockbank(const char *name, bool exclusive);
// Releases a lock that lockbank gave; a negative value is ignored.
void unlockbank(int lock);

// What a write that was not made says, in a line for the user: each names the file by what it
// is to the user, so that an export's output is never called a bank.
#pragma once

#include "change.h"

#include <cstddef>

// Says why the file, which is what to the user ("题库文件", "输出文件", "报告"), was not
// replaced, for a status of replacefile and its errno (for REPLACED, nothing).
void replacemessage(int status, int error, const char *what, char *text, size_t size);
// Says why a change of a bank was not made (for CHANGED, nothing).
void changemessage(const Change *change, char *text, size_t size);
// The line that says a change was made but the folder could not be synced.
extern const char NOTSYNCED[];
// The line that says a GB18030 bank was converted on the way.
extern const char CONVERTED[];

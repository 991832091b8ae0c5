// Where a command's made text goes: standard output, or a file replaced whole.
#pragma once

#include <string>

// Writes text to standard output when output is nullptr or "-", else replaces the file output
// the way a bank is replaced: a file of its own beside it, synced and renamed over it, so that
// it is never left half written (a link stays a link, the mode is kept). Reports a failure on
// standard error and returns the exit status: 0, or USAGE.
int writeoutput(const char *output, const std::string &text);

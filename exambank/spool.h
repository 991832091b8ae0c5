// Standard input that is read more than once: a pipe cannot be, so it is copied first.
#pragma once

#include <cstdio>
#include <string>

// Copies the rest of in to a new temporary file in $TMPDIR (else /tmp), removed from its
// folder at once so nothing is left behind, and gives it open at its start. Returns nullptr,
// with error saying why in a line, when the copy cannot be made.
FILE *spool(FILE *in, std::string &error);

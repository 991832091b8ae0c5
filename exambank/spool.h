// Input that is read more than once: a pipe cannot be, so it is copied first.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Copies the rest of in, up to limit bytes, to a new temporary file in $TMPDIR (else /tmp),
// removed from its folder at once so nothing is left behind, and gives it open at its start.
// Returns nullptr when the copy cannot be made, with error saying why in a line, or when in
// holds more than limit bytes, with error left empty.
FILE *spool(FILE *in, size_t limit, std::string &error);

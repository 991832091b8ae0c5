// What the formats of lines, Aiken and the numbered text, share at the end of a question: on
// import, the checks that finish one at its answer line; on export, the check of a record.
#pragma once

#include "question.h"

#include <string>
#include <string_view>

// Whether a question that starts at line start, with count options, has the four of the bank's
// single-choice questions; when not, warns at start that it is skipped.
bool fouroptions(int count, long start, Diagnostics &d);

// Hands a question of four options with its answer ('A' to 'D') to take, its fields stored as
// storequestion stores them: the question reported at start, each option at its line.
void takeanswered(long start, char answer, std::string_view question,
		  const std::string (&options)[4], const long (&lines)[4], Diagnostics &d,
		  const Take &take);

// Whether record r, the number-th, has an answer of A to D and fields that come back from
// their text (keepsfields); reports why not.
bool exportablefields(const Test &r, long number, Diagnostics &d);

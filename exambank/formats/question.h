// One question as the readers give it and the writers take it, and how a text becomes a field
// that the exam shows as it was written.
#pragma once

#include "../../bank/record.h"
#include "../diagnostics.h"

#include <functional>
#include <string>
#include <string_view>

// One question read from an input, ready for the bank.
struct Question {
	Test record;          // its fields as the bank stores them, the answer 'A' to 'D'
	long line = 0;        // the line where it starts
	std::string name;     // its name or title in the input, when it has one
	std::string category; // its category in the input; empty where the format has none
};

// Handed each question, in input order, that a reader could import.
using Take = std::function<void(const Question &)>;

// Stores text as a field of size bytes (QUESTIONSIZE or OPTIONSIZE) so that the exam shows it
// as it was written: blanks and line breaks at either end go (U+00A0 and U+3000 too, as
// bank/blanks.h has it), each blank, tab or line break
// inside becomes one U+00A0 (a CR LF is one line break), every other character stays. Reports
// an error at line, naming the field by what, and returns false, the field left empty, when
// the text is then empty, holds another control character, or is longer than size - 1 bytes
// as stored.
bool storetext(std::string_view text, char *field, int size, std::string_view what, long line,
	       Diagnostics &d);

// text without the blanks and line breaks at its ends, which storetext drops.
std::string_view trimmed(std::string_view text);

// A field as text for another format: each U+00A0 becomes a plain blank.
std::string plaintext(const char *field);

// Whether a field comes back from the text that a writer gives for it, as storetext makes a
// field of that text on import: UTF-8, nothing that storetext refuses. Reports why not at
// number, naming the field by what. Blanks at its ends, which come back dropped, are a warning.
bool keeps(const char *field, int size, std::string_view what, long number, Diagnostics &d);

// The first character of text that XML 1.0 cannot hold, U+FFFE or U+FFFF, as a code point, or
// -1. (The other characters that it cannot hold are control characters, which storetext
// refuses.) The xlsx and Moodle XML writers cannot write such a field; check warns of it.
long notxml(std::string_view text);

// Warns at number of the blanks at the ends of a field (bank/blanks.h), which an import drops.
void warnblankends(const char *field, std::string_view what, long number, Diagnostics &d);

// The options' names in messages: "选项A" to "选项D".
extern const char *const OPTIONNAMES[4];

// Whether the question and the four options of r each keep, the options named by names;
// reports every one that does not.
bool keepsfields(const Test &r, const char *const names[4], long number, Diagnostics &d);

// Stores question and the four options as the fields of q.record, the question reported at
// q.line and each option at its own line under its name, and hands q to take when all five
// are stored.
void storequestion(Question &q, std::string_view question, const std::string (&options)[4],
		   const long (&lines)[4], const char *const (&names)[4], Diagnostics &d,
		   const Take &take);

// A category path as the questions after it carry it: without the context that starts it
// ($course$/ and the like), with a slash that Moodle doubles inside a name as one slash.
std::string categoryname(std::string_view path);

// A category name as a path that categoryname gives back: each slash in it doubled.
std::string categorypath(std::string_view name);

// HTML as plain text: tags dropped, entities decoded, <br> and paragraph breaks as blanks.
// Sets *media when it holds an image or other media (<img>, <audio>, <video>, <object>,
// <embed>, or a @@PLUGINFILE@@ reference). Uses libxml2's HTML parser.
std::string htmltotext(std::string_view html, bool *media);

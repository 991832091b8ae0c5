// Console operations: every screen talks to the terminal through these, and no other code
// knows about the terminal. Output goes to standard output; input comes from standard input,
// a terminal or a script. End of input at any read ends the process with status 1, and so
// does standard output that could not be written, at the next read or at the exit, with a
// line on standard error.
#pragma once

// The text, then one newline.
void printline(const char *text);
// The formatted text with no newline added; the cursor stays behind it.
void printprompt(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Blanks the terminal and homes the cursor; when output is not a terminal, a form feed.
void clearscreen(void);
// Drops the unread rest of the current line and, on a terminal, everything typed ahead.
// After a number read, the current line is the one the read stopped in, even when it took
// none of it. Never waits for input that has not been typed.
void discardinput(void);
// Waits for one key, without echo and without Enter, and returns its first byte; a key that
// sends several bytes is taken whole. When input is not a terminal, a key is one line, and
// the unread rest of a line is no key. No signal leaves the terminal without echo: Ctrl-Z
// restores it until the program goes on, and a signal that ends the program restores it first.
int waitkey(void);
// The next character exactly as typed, whitespace and newline included.
int readchar(void);
// Skips whitespace, empty lines included, then reads an optionally signed decimal integer.
// Returns 1 and sets *value when there was one; returns 0 and leaves *value alone when the
// next characters are no number or the number does not fit an int. Either way the read has
// entered the line it stopped in (see discardinput).
int readnumber(int *value);
// Asks for a number until accept takes it, and returns it. Each try prints prompt as a line
// (nothing when it is null), reads a number and discards the rest of the line. A line without
// a number, before any number was read here, is refused with wrong as a line; after one was
// read, such a line leaves that number in place and accept judges it again. accept is handed
// the number and limit; it returns 1 to take the number, or prints why not and returns 0.
int asknumber(const char *prompt, const char *wrong, int (*accept)(int number, int limit),
	      int limit);
// Reads the rest of the line into line, NUL-terminated, without its newline. Returns its
// length, or -1 when it had size or more bytes: the line is then consumed whole and line
// holds its first size - 1 bytes.
int readline(char *line, int size);

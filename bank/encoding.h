// The bank files' two encodings: UTF-8, which the system writes, and GB18030 (which contains
// the GBK of a Chinese Windows console), which it reads. Text is UTF-8 when it is strict UTF-8
// by utf8tail; otherwise it is taken as GB18030.
#pragma once

#include "record.h"

#include <cstddef>
#include <cstdio>

// Checks len bytes as UTF-8, strictly: no overlong form, surrogate or code point past U+10FFFF.
// Returns -1 when they are not UTF-8, otherwise how many bytes at their end start a character
// that they do not finish.
int utf8tail(const unsigned char *s, size_t len);
// The bytes of the UTF-8 character that starts at s, of len > 0 bytes there, checked as
// utf8tail checks them: 1 to 4, 0 when the len bytes end before it does, -1 when it is not
// UTF-8.
inline int utf8length(const unsigned char *s, size_t len)
{
	unsigned char c = s[0];
	int more = c < 0x80 ? 0 : c < 0xC2 ? -1 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : c < 0xF5 ? 3 : -1;
	if (more < 0)
		return -1;
	unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
	unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
	for (int i = 1; i <= more; i++) {
		if ((size_t)i == len)
			return 0;
		if (s[i] < low || s[i] > high)
			return -1;
		low = 0x80;
		high = 0xBF;
	}
	return more + 1;
}
// Whether len bytes of text are whole UTF-8 characters.
bool isutf8(const char *text, size_t len);
// The control character of more than one byte that starts at text[i], as a code point, or -1:
// C1 (U+0080 to U+009F), some of which terminals take for escapes; a bidirectional control
// (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069), which reorders the text after
// it on a terminal that applies them; a line or paragraph separator (U+2028, U+2029), which
// has no width there. What the system refuses in a field, with the C0 controls and DEL.
inline long multibytecontrol(const char *text, size_t len, size_t i)
{
	const unsigned char *s = (const unsigned char *)text + i;
	size_t left = len - i;
	if (left >= 2 && s[0] == 0xC2 && s[1] >= 0x80 && s[1] <= 0x9F)
		return s[1];
	if (left >= 2 && s[0] == 0xD8 && s[1] == 0x9C)
		return 0x061C;
	if (left < 3 || s[0] != 0xE2 || (s[1] != 0x80 && s[1] != 0x81))
		return -1;
	long code = 0x2000 + ((s[1] & 0x3F) << 6) + (s[2] & 0x3F);
	bool control = code == 0x200E || code == 0x200F || (code >= 0x2028 && code <= 0x202E) ||
		       (code >= 0x2066 && code <= 0x2069);
	return control && (s[2] & 0xC0) == 0x80 ? code : -1;
}
// Whether byte c can start one of multibytecontrol's characters: for the scans of every byte
// of a text, which pass over all others at once.
inline bool multibytecontrollead(unsigned char c)
{
	return c == 0xC2 || c == 0xD8 || c == 0xE2;
}
// Where a text cut at len bytes must end so that its last UTF-8 character is whole.
int characterboundary(const char *text, int len);
// Whether the rest of file is UTF-8; reads it to its end.
bool fileutf8(FILE *file);
// Whether the rest of file is GB18030; reads it to its end.
bool filegb18030(FILE *file);
// Decodes len bytes of GB18030 into out, which has room bytes (2 * len always do), as far as
// they make whole characters. Returns the bytes written, or -1 when text holds bytes that are
// not GB18030; *used gets how many bytes of text were decoded, the rest being the start of a
// character that more text completes (or, for -1, the bytes from the first that is not).
long decodegb18030(const char *text, size_t len, char *out, size_t room, size_t *used);
// Decodes len bytes of GB18030 into out, which has room bytes (2 * len + 1 always do), and
// NUL-terminates it. Returns the length decoded, or -1 when text is not whole GB18030
// characters.
int fromgb18030(const char *text, size_t len, char *out, size_t room);
// Decodes the records' fields from GB18030 when they are not all UTF-8, all or nothing;
// clears *whole when a field had to be cut to fit. Returns 1 when it decoded them.
int decoderecords(Test records[], int count, int *whole);
// Copies the rest of in to out decoded from GB18030, a CR LF becoming LF and a lone CR a
// newline. Returns 0 when in holds bytes that are not GB18030 or a read or write failed.
int copyfromgb18030(FILE *in, FILE *out);

#include "encoding.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <iconv.h>

int utf8tail(const unsigned char *s, size_t len)
{
	for (size_t i = 0; i < len;) {
		if (s[i] < 0x80) { // most of a bank is ASCII
			i++;
			continue;
		}
		int n = utf8length(s + i, len - i);
		if (n < 0)
			return -1;
		if (n == 0)
			return (int)(len - i);
		i += n;
	}
	return 0;
}

bool isutf8(const char *text, size_t len)
{
	return utf8tail((const unsigned char *)text, len) == 0;
}

int characterboundary(const char *text, int len)
{
	int start = len;
	while (start > 0 && len - start < 3 && ((unsigned char)text[start - 1] & 0xC0) == 0x80)
		start--;
	if (start == 0)
		return len;
	unsigned char lead = text[start - 1];
	int need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
	return start - 1 + need > len ? start - 1 : len;
}

bool fileutf8(FILE *file)
{
	unsigned char buf[65536];
	size_t held = 0; // the start of a character that the next chunk completes
	size_t n;
	while ((n = fread(buf + held, 1, sizeof buf - held, file)) > 0) {
		int tail = utf8tail(buf, held + n);
		if (tail < 0)
			return false;
		memmove(buf, buf + held + n - tail, tail);
		held = tail;
	}
	return !ferror(file) && held == 0;
}

namespace {

// The decoder is opened once, when first needed, and reset before each text.
iconv_t gb18030decoder(void)
{
	static iconv_t cd;
	static bool opened;
	if (!opened) {
		cd = iconv_open("UTF-8", "GB18030");
		opened = true;
	}
	return cd;
}

} // namespace

long decodegb18030(const char *text, size_t len, char *out, size_t room, size_t *used)
{
	iconv_t cd = gb18030decoder();
	if (cd == (iconv_t)-1)
		return -1;
	char *in = (char *)text, *o = out;
	size_t left = len;
	iconv(cd, nullptr, nullptr, nullptr, nullptr);
	bool bad = iconv(cd, &in, &left, &o, &room) == (size_t)-1 && errno != EINVAL;
	*used = len - left;
	return bad ? -1 : o - out;
}

int fromgb18030(const char *text, size_t len, char *out, size_t room)
{
	size_t used;
	long n = decodegb18030(text, len, out, room - 1, &used);
	if (n < 0 || used < len)
		return -1;
	out[n] = '\0';
	return (int)n;
}

namespace {

// Decodes a GB18030 field in place, cut at a character boundary when it no longer fits.
// Returns 0 when it is not GB18030; clears *fits when the field was cut.
int decodefield(char *field, int size, int *fits)
{
	char out[2 * QUESTIONSIZE]; // a GB18030 text grows by half at most in UTF-8
	size_t whole = strlen(field), used;
	long len = decodegb18030(field, whole, out, sizeof out, &used);
	bool incomplete = len >= 0 && used < whole;
	// An incomplete last character is dropped, the rest kept, and the load reported as not
	// whole; a field of nothing else would vanish and shift the fields after it.
	if (len < 0 || (incomplete && len == 0))
		return 0;
	if (incomplete)
		*fits = 0;
	if (len > size - 1) {
		len = characterboundary(out, size - 1);
		*fits = 0;
	}
	memcpy(field, out, len);
	field[len] = '\0';
	return 1;
}

bool recordsutf8(const Test records[], int count)
{
	for (int i = 0; i < count; i++) {
		const Test &r = records[i];
		for (const char *field : {r.question, r.optiona, r.optionb, r.optionc, r.optiond})
			if (!isutf8(field, strlen(field)))
				return false;
	}
	return true;
}

} // namespace

int decoderecords(Test records[], int count, int *whole)
{
	if (recordsutf8(records, count))
		return 0;
	Test decoded[BANKSIZE];
	memcpy(decoded, records, count * sizeof(Test));
	int fits = 1;
	for (int i = 0; i < count; i++) {
		Test &d = decoded[i];
		if (!decodefield(d.question, QUESTIONSIZE, &fits) || !decodefield(d.optiona, OPTIONSIZE, &fits) ||
		    !decodefield(d.optionb, OPTIONSIZE, &fits) || !decodefield(d.optionc, OPTIONSIZE, &fits) ||
		    !decodefield(d.optiond, OPTIONSIZE, &fits))
			return 0; // neither encoding: the records stay as they are
	}
	memcpy(records, decoded, count * sizeof(Test));
	if (!fits)
		*whole = 0;
	return 1;
}

namespace {

// Writes decoded text with its line ends made LF: the carriage return of a CR LF is dropped
// and a lone one becomes a newline, which separates fields alike. *cr carries a CR at the end
// of one chunk to the next.
void putlf(const char *text, size_t len, FILE *out, bool *cr)
{
	for (const char *c = text; c < text + len; c++) {
		if (*cr && *c != '\n')
			putc('\n', out);
		*cr = *c == '\r';
		if (!*cr)
			putc(*c, out);
	}
}

// Decodes the rest of in from GB18030 into out, or only checks it when out is null. Returns 0
// when in holds bytes that are not GB18030 or a read failed.
int decodestream(FILE *in, FILE *out)
{
	char inbuf[4096], outbuf[2 * sizeof inbuf];
	size_t held = 0; // the start of a character that the next chunk completes
	bool cr = false;
	size_t n;
	while ((n = fread(inbuf + held, 1, sizeof inbuf - held, in)) > 0) {
		size_t used;
		long decoded = decodegb18030(inbuf, held + n, outbuf, sizeof outbuf, &used);
		if (decoded < 0)
			return 0;
		held = held + n - used;
		memmove(inbuf, inbuf + used, held);
		if (out)
			putlf(outbuf, decoded, out, &cr);
	}
	if (out && cr)
		putc('\n', out);
	return !ferror(in) && held == 0;
}

} // namespace

bool filegb18030(FILE *file)
{
	return decodestream(file, nullptr);
}

int copyfromgb18030(FILE *in, FILE *out)
{
	return decodestream(in, out) && !ferror(out);
}

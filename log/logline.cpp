#include "logline.h"

#include "../bank/encoding.h"
#include "../bank/format.h"

#include <cstdio>
#include <cstring>
#include <zlib.h>

namespace {

void logappend(LogLine *line, const char *bytes, size_t len)
{
	// The check, its tab and the newline must still fit after the last field.
	if (line->overflow || line->length + len + 10 > LOGLINESIZE) {
		line->overflow = 1;
		return;
	}
	memcpy(line->text + line->length, bytes, len);
	line->length += len;
}

} // namespace

void logstart(LogLine *line, const char *kind)
{
	line->length = 0;
	line->overflow = 0;
	logappend(line, kind, strlen(kind));
}

namespace {

// How many bytes of whole, printable UTF-8 start at text[i]: 0 for a byte to be escaped.
size_t printablecharacter(const char *text, size_t len, size_t i)
{
	unsigned char c = text[i];
	if (c < 0x80)
		return c >= 0x20 && c != 0x7F && c != '\\';
	size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
	if (n == 0 || i + n > len || multibytecontrol(text, len, i) >= 0)
		return 0;
	return utf8tail((const unsigned char *)text + i, n) == 0 ? n : 0;
}

} // namespace

void logbytes(LogLine *line, const char *text, size_t len)
{
	logappend(line, "\t", 1);
	for (size_t i = 0; i < len;) {
		size_t n = printablecharacter(text, len, i);
		if (n > 0) {
			logappend(line, text + i, n);
			i += n;
			continue;
		}
		char escape[5];
		unsigned char c = text[i++];
		if (c == '\\' || c == '\t' || c == '\n' || c == '\r')
			snprintf(escape, sizeof escape, "\\%c",
				 c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : '\\');
		else
			snprintf(escape, sizeof escape, "\\x%02x", c);
		logappend(line, escape, strlen(escape));
	}
}

void logtext(LogLine *line, const char *text)
{
	logbytes(line, text, strlen(text));
}

void lognumber(LogLine *line, long number)
{
	// Written out by hand: a line has several numbers, and snprintf costs more than the rest.
	char text[24];
	char *end = text + sizeof text, *p = end;
	unsigned long n = number < 0 ? 0UL - (unsigned long)number : (unsigned long)number;
	do
		*--p = (char)('0' + n % 10);
	while ((n /= 10) > 0);
	if (number < 0)
		*--p = '-';
	*--p = '\t';
	logappend(line, p, end - p);
}

void logtime(LogLine *line, time_t when)
{
	struct tm local;
	char text[40] = "\t";
	if (localtime_r(&when, &local) == nullptr ||
	    strftime(text + 1, sizeof text - 1, "%Y-%m-%dT%H:%M:%S%z", &local) == 0)
		snprintf(text + 1, sizeof text - 1, "@%lld", (long long)when);
	logappend(line, text, strlen(text));
}

namespace {

unsigned long checksum(const char *bytes, size_t len)
{
	return crc32(crc32(0L, Z_NULL, 0), (const Bytef *)bytes, (uInt)len);
}

} // namespace

int logfinish(LogLine *line)
{
	if (line->overflow)
		return 0;
	char check[11];
	snprintf(check, sizeof check, "\t%08lx\n", checksum(line->text, line->length));
	memcpy(line->text + line->length, check, 10);
	line->length += 10;
	return 1;
}

namespace {

// Whether the length bytes of line end with a tab and the right check of the bytes before it.
bool checks(const char *line, size_t length)
{
	if (length < 10 || line[length - 9] != '\t')
		return false;
	// Read for every line of a report: the digits are compared without formatting them.
	unsigned long crc = checksum(line, length - 9);
	for (int i = 0; i < 8; i++)
		if (line[length - 1 - i] != "0123456789abcdef"[(crc >> (4 * i)) & 15])
			return false;
	return true;
}

int hexdigit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	return -1;
}

// Undoes the escapes of the field that starts at text, in place, up to its end. A NUL stays
// written as \x00, since the fields are C strings.
void unescape(char *text)
{
	char *out = text;
	for (const char *in = text; *in != '\0'; in++) {
		if (*in != '\\' || in[1] == '\0') {
			*out++ = *in;
			continue;
		}
		char c = *++in;
		if (c == 'x' && hexdigit(in[1]) >= 0 && hexdigit(in[2]) >= 0 &&
		    hexdigit(in[1]) + hexdigit(in[2]) > 0) {
			*out++ = (char)(hexdigit(in[1]) * 16 + hexdigit(in[2]));
			in += 2;
		} else if (c == 't' || c == 'n' || c == 'r' || c == '\\') {
			*out++ = c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
		} else {
			*out++ = '\\';
			*out++ = c;
		}
	}
	*out = '\0';
}

const char *const KINDS[] = {"begin", "answer", "end", "insert", "delete", "rewrite"};

// Where in line a whole line starts after a torn one, or 0 when none does.
size_t wholeline(const char *line, size_t length)
{
	for (size_t at = 1; at + 10 < length; at++)
		for (const char *kind : KINDS) {
			size_t n = strlen(kind);
			if (at + n < length && memcmp(line + at, kind, n) == 0 && line[at + n] == '\t' &&
			    checks(line + at, length - at))
				return at;
		}
	return 0;
}

} // namespace

int parselogline(char *line, size_t length, char *fields[LOGFIELDS], int *torn)
{
	*torn = 0;
	size_t start = 0;
	if (!checks(line, length)) {
		start = wholeline(line, length);
		if (start == 0)
			return -1;
		*torn = 1;
	}
	line[length - 9] = '\0'; // the check's tab ends the last field
	int count = 0;
	for (char *field = line + start; field != nullptr && count < LOGFIELDS;) {
		char *tab = strchr(field, '\t');
		if (tab != nullptr)
			*tab = '\0';
		fields[count++] = field;
		field = tab != nullptr ? tab + 1 : nullptr;
	}
	for (int i = 0; i < count; i++)
		unescape(fields[i]);
	return count;
}

namespace {

unsigned long crcpiece(unsigned long crc, const char *bytes, size_t len)
{
	return crc32(crc, (const Bytef *)bytes, (uInt)len);
}

// The CRC-32 of a record's two lines in the bank format (RECORDFORMAT), carried on from crc,
// taken piece by piece: the exam takes it for every answer, and formatting the lines first
// would cost more than the rest of the answer's line.
unsigned long recordchecksum(unsigned long crc, const char *question, const char *const options[4],
			     char answer)
{
	crc = crcpiece(crc, question, strlen(question));
	crc = crcpiece(crc, "\t", 1);
	crc = crcpiece(crc, &answer, 1);
	for (int i = 0; i < 4; i++) {
		crc = crcpiece(crc, i == 0 ? "\n" : "\t", 1);
		crc = crcpiece(crc, options[i], strlen(options[i]));
	}
	return crcpiece(crc, "\n", 1);
}

unsigned long recordchecksum(unsigned long crc, const Test *record)
{
	const char *options[] = {record->optiona, record->optionb, record->optionc, record->optiond};
	return recordchecksum(crc, record->question, options, record->answer);
}

} // namespace

void questionid(const Test *record, char id[9])
{
	snprintf(id, 9, "%08lx", recordchecksum(crc32(0L, Z_NULL, 0), record));
}

unsigned long questionidof(const char *question, const char *const options[4], char answer)
{
	return recordchecksum(crc32(0L, Z_NULL, 0), question, options, answer);
}

void bankid(const Test records[], int count, char id[9])
{
	unsigned long crc = crc32(0L, Z_NULL, 0);
	for (int i = 0; i < count; i++)
		crc = recordchecksum(crc, &records[i]);
	snprintf(id, 9, "%08lx", crc);
}

// The bank loader fed arbitrary bytes as a bank file. What it keeps must fit the record, cut
// fields only at character boundaries, and be a fixed point: written and loaded again, the
// records come back the same and whole.
#include "../../bank/format.h"

#include <cstdint>
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Whether the field ends inside a UTF-8 character.
bool endsincomplete(const char *field)
{
	size_t len = strlen(field), start = len;
	while (start > 0 && len - start < 3 && ((unsigned char)field[start - 1] & 0xC0) == 0x80)
		start--;
	if (start == 0)
		return false;
	unsigned char lead = field[start - 1];
	size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
	return start - 1 + need > len;
}

// Whether the input holds the field as it stands and does not go on with the character there:
// then the input broke the character, not the loader.
bool inputbreaksfield(const uint8_t *data, size_t size, const char *field)
{
	size_t len = strlen(field);
	for (const uint8_t *p = data; size >= len && (p = (const uint8_t *)memmem(p, size - (p - data), field, len));
	     p++)
		if ((size_t)(p - data) + len == size || (p[len] & 0xC0) != 0x80)
			return true;
	return false;
}

FILE *readfrom(const void *data, size_t size)
{
	return size ? fmemopen((void *)data, size, "r") : fopen("/dev/null", "r");
}

int load(const void *data, size_t size, Test records[BANKSIZE], int *whole)
{
	FILE *file = readfrom(data, size);
	if (file == nullptr)
		abort();
	int count = readbank(file, records, whole);
	fclose(file);
	return count;
}

void checkfield(const uint8_t *data, size_t size, const char *field, size_t width)
{
	if (strnlen(field, width) >= width || field[0] == '\0')
		abort();
	if (endsincomplete(field) && !inputbreaksfield(data, size, field))
		abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static Test first[BANKSIZE], again[BANKSIZE];
	int whole;
	// an input of one NUL byte stands for the empty file
	int count = load(data, size == 1 && data[0] == 0 ? 0 : size, first, &whole);
	if (count < 0 || count > BANKSIZE)
		abort();
	// The loader reads the input as if its NULs were not there, so a field is a run of it
	// without them.
	std::string shown;
	for (size_t i = 0; i < size; i++)
		if (data[i] != '\0')
			shown += (char)data[i];
	const uint8_t *bytes = (const uint8_t *)shown.data();
	for (int i = 0; i < count; i++) {
		const Test &t = first[i];
		checkfield(bytes, shown.size(), t.question, QUESTIONSIZE);
		for (const char *option : {t.optiona, t.optionb, t.optionc, t.optiond})
			checkfield(bytes, shown.size(), option, OPTIONSIZE);
		if (isseparator(t.answer) || t.answer == '\0')
			abort();
	}

	char *written = nullptr;
	size_t length = 0;
	FILE *out = open_memstream(&written, &length);
	for (int i = 0; i < count; i++)
		if (!writerecord(out, &first[i]))
			abort();
	fclose(out);
	int rewhole;
	int recount = load(written, length, again, &rewhole);
	free(written);
	if (recount != count || !rewhole)
		abort();
	for (int i = 0; i < count; i++)
		if (!samerecord(&first[i], &again[i]))
			abort();
	return 0;
}

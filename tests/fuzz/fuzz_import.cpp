// A reader of an exchange format fed arbitrary bytes as an input file, built once per reader
// with READER naming it (PACKAGEREADER for the readers of zip packages, which open the file by
// its name). The reader must end without a crash and hand over only records that
// fit the bank, with an answer A to D; and a bank written from an input it read without errors
// must pass exambank's check, so that the exam loads exactly what the bank's lines show.
#include "../../bank/format.h"
#include "../../exambank/check.h"
#include "../../exambank/formats/formats.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#if !defined(READER) && !defined(PACKAGEREADER)
#error "READER names the reader under test, as in -DREADER=readgift; PACKAGEREADER a reader of zip packages, as in -DPACKAGEREADER=readdocx"
#endif

namespace {

// The input as a file of its own, which Input opens by name.
std::string inputfile(const uint8_t *data, size_t size)
{
	static int fd = -1;
	if (fd < 0 && (fd = memfd_create("input", 0)) < 0)
		abort();
	if (ftruncate(fd, 0) != 0 || (size > 0 && pwrite(fd, data, size, 0) != (ssize_t)size))
		abort();
	return "/proc/self/fd/" + std::to_string(fd);
}

FILE *devnull()
{
	static FILE *sink = fopen("/dev/null", "w");
	if (sink == nullptr)
		abort();
	return sink;
}

void checkfits(const char *field, size_t size)
{
	if (field[0] == '\0' || strnlen(field, size) >= size)
		abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static Test records[BANKSIZE];
	int count = 0;
	Diagnostics d("input", devnull());
	auto take = [&](const Question &q) {
		const Test &t = q.record;
		checkfits(t.question, QUESTIONSIZE);
		for (const char *option : {t.optiona, t.optionb, t.optionc, t.optiond})
			checkfits(option, OPTIONSIZE);
		if (t.answer < 'A' || t.answer > 'D')
			abort();
		if (count < BANKSIZE)
			records[count++] = t;
	};
#ifdef PACKAGEREADER
	if (!PACKAGEREADER(inputfile(data, size), "", d, take))
		return 0;
#else
	Input in;
	if (!in.open(inputfile(data, size), d))
		return 0;
	READER(in, d, take);
#endif
	if (d.errors() > 0 || count == 0)
		return 0;

	FILE *bank = tmpfile();
	if (bank == nullptr)
		abort();
	for (int i = 0; i < count; i++)
		if (!writerecord(bank, &records[i]))
			abort();
	if (fflush(bank) != 0)
		abort();
	rewind(bank);
	Diagnostics check("bank", devnull());
	if (checkbank(bank, check) != 0) {
		rewind(bank);
		Diagnostics said("bank", stderr); // what the check found, beside the crash
		checkbank(bank, said);
		abort();
	}
	fclose(bank);
	return 0;
}

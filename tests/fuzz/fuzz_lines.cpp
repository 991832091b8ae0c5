// The line reader and check fed arbitrary bytes as a bank file. The lines it gives must number
// and measure the input as it is, and whenever check finds no error the loader must read the
// file whole, as the records of its lines: the six fields that the line reader shows, which
// leave out the blanks at a field's ends that check warns of and the loader keeps.
#include "../../bank/blanks.h"
#include "../../bank/format.h"
#include "../../bank/lines.h"
#include "../../exambank/check.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

FILE *readfrom(const uint8_t *data, size_t size)
{
	FILE *file = tmpfile();
	if (file == nullptr || fwrite(data, 1, size, file) != size)
		abort();
	rewind(file);
	return file;
}

// The records as the line reader shows them, and checks that its lines fit the input.
std::vector<std::vector<std::string>> linerecords(FILE *file, size_t size)
{
	LineReader reader(file);
	if (!reader.start())
		abort();
	std::vector<std::vector<std::string>> records;
	BankLine question, options;
	std::vector<LineField> fields;
	long last = 0;
	size_t bytes = 0;
	for (int found; (found = reader.nextrecord(question, options)) > 0;) {
		for (const BankLine *line : {&question, &options}) {
			if (line == &options && found < 2)
				break;
			if (line->number <= last || line->text.size() > LINEKEEP ||
			    line->length < line->text.size())
				abort();
			last = line->number;
			bytes += line->length + line->crlf;
		}
		std::vector<std::string> record;
		splitline(question, reader.gb18030(), fields);
		for (const LineField &f : fields)
			record.push_back(f.text);
		if (found == 2) {
			splitline(options, reader.gb18030(), fields);
			for (const LineField &f : fields)
				record.push_back(f.text);
		}
		records.push_back(record);
	}
	if (bytes > size || reader.lines() < last)
		abort();
	rewind(file);
	return records;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static FILE *devnull = fopen("/dev/null", "w");
	FILE *file = readfrom(data, size);
	std::vector<std::vector<std::string>> records = linerecords(file, size);
	Diagnostics d("fuzz", devnull);
	int status = checkbank(file, d);
	if (status == 0) {
		Test loaded[BANKSIZE];
		int whole;
		rewind(file);
		int count = readbank(file, loaded, &whole);
		if (!whole || (size_t)count != records.size())
			abort();
		for (int i = 0; i < count; i++) {
			const Test &t = loaded[i];
			const std::vector<std::string> &r = records[i];
			if (r.size() != 6 || r[0] != trimblanks(t.question) ||
			    r[1] != std::string(1, t.answer) || r[2] != trimblanks(t.optiona) ||
			    r[3] != trimblanks(t.optionb) || r[4] != trimblanks(t.optionc) ||
			    r[5] != trimblanks(t.optiond))
				abort();
		}
	}
	fclose(file);
	return 0;
}

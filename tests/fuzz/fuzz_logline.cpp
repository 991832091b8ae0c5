// The attempt log's line reader fed arbitrary bytes. As a line of the log, it must stay within
// it whatever it holds. As the fields of a line that the programs write, split at 0xFF bytes,
// the line written must be one line of tab-separated fields, and reading it must give the
// fields back: from the line alone, and from behind a torn start of the same line, as a write
// cut short and the next one appended leave it.
#include "../../log/logline.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char *const KINDS[] = {"begin", "answer", "end", "insert", "delete", "rewrite"};

// What reading gives back of a field: a NUL stays written as \x00.
std::string readback(const std::string &field)
{
	std::string out;
	for (char c : field)
		out += c == '\0' ? std::string("\\x00") : std::string(1, c);
	return out;
}

void expectfields(std::vector<char> line, const std::vector<std::string> &fields,
		  int tornexpected)
{
	char *got[LOGFIELDS];
	int torn;
	int n = parselogline(line.data(), line.size(), got, &torn);
	if (n != (int)fields.size() || torn != tornexpected)
		abort();
	for (int i = 0; i < n; i++)
		if (readback(fields[i]) != got[i])
			abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::vector<char> raw(data, data + size);
	char *fields[LOGFIELDS];
	int torn;
	int n = parselogline(raw.data(), raw.size(), fields, &torn);
	if (n < -1 || n > LOGFIELDS || (n < 0 && torn))
		abort();
	for (int i = 0; i < n; i++)
		if (fields[i] < raw.data() || fields[i] + strlen(fields[i]) >= raw.data() + raw.size())
			abort();

	if (size == 0)
		return 0;
	std::vector<std::string> parts = {KINDS[data[0] % 6]};
	std::string field;
	for (size_t i = 1; i <= size; i++) {
		if (i < size && data[i] != 0xFF) {
			field += (char)data[i];
			continue;
		}
		if ((int)parts.size() < LOGFIELDS)
			parts.push_back(field);
		field.clear();
	}
	LogLine line;
	logstart(&line, parts[0].c_str());
	for (size_t i = 1; i < parts.size(); i++)
		logbytes(&line, parts[i].data(), parts[i].size());
	if (!logfinish(&line))
		return 0;
	std::string text(line.text, line.length);
	size_t tabs = 0;
	for (char c : text)
		tabs += c == '\t';
	if (text.back() != '\n' || text.find('\n') != text.size() - 1 ||
	    text.find('\r') != std::string::npos || tabs != parts.size())
		abort();
	text.pop_back();
	expectfields(std::vector<char>(text.begin(), text.end()), parts, 0);
	size_t cut = 1 + data[0] % (text.size() - 1);
	std::string joined = text.substr(0, cut) + text;
	expectfields(std::vector<char>(joined.begin(), joined.end()), parts, 1);
	return 0;
}

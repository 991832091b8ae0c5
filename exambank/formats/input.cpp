// Input files decoded to UTF-8 a piece at a time. A first pass over the file tells its
// encoding (and, for a file that is not UTF-8, a second one how much of it is); then the file is
// read again from its start. A pipe cannot be read twice, so it is copied to a temporary file
// first. Nothing longer than LONGESTINPUT is read.
#include "input.h"

#include "../../bank/encoding.h"
#include "../spool.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

enum { CHUNK = 1 << 16 }; // bytes read at a time

Input::~Input()
{
	if (owned)
		fclose(file);
}

void Input::fail(std::string_view text, long line)
{
	failed = true;
	diag->error(line, text);
}

void Input::misencoded(std::string_view text, long line)
{
	fail(text, line);
	encoding = true;
}

namespace {

const std::string TOOLONG = "长于1 GiB,不会是题目文件,没有读";

} // namespace

// Copies in, up to LONGESTINPUT bytes, to a temporary file, which the input then reads.
// Returns it, or nullptr.
FILE *Input::spool(FILE *in)
{
	std::string error;
	FILE *out = ::spool(in, LONGESTINPUT, error);
	if (out == nullptr)
		fail(error.empty() ? TOOLONG : error);
	return out;
}

namespace {

// The line ends among n bytes, as getline counts them: LF, CR LF and a lone CR. *last is the
// byte before them, and then their last.
long lineends(const unsigned char *s, size_t n, unsigned char *last)
{
	long ends = 0;
	for (size_t i = 0; i < n; i++) {
		ends += s[i] == '\r' || (s[i] == '\n' && *last != '\r');
		*last = s[i];
	}
	return ends;
}

} // namespace

// A first pass over the file: how much of it is UTF-8, and where it first is not. A run of
// bytes that are not UTF-8 is one place.
struct InputScan {
	long places = 0;    // runs of bytes that are not UTF-8
	long multibyte = 0; // UTF-8 characters of more than one byte
	long line = 0;      // the line of the first byte that is not UTF-8
	unsigned char byte = 0;
};

bool Input::scan(InputScan &s)
{
	unsigned char buf[CHUNK + 4];
	size_t held = 0, total = 0, n;
	long line = 1;
	unsigned char last = 0;
	bool inplace = false;
	while ((n = fread(buf + held, 1, CHUNK, file)) > 0) {
		if ((total += n) > LONGESTINPUT) {
			fail(TOOLONG);
			return false;
		}
		size_t len = held + n, i = 0, counted = 0;
		while (i < len) {
			if (buf[i] < 0x80) {
				inplace = false;
				i++;
				continue;
			}
			int k = utf8length(buf + i, len - i);
			if (k == 0)
				break; // a character that the next read completes
			if (k > 0) {
				inplace = false;
				s.multibyte++;
				i += k;
				continue;
			}
			if (!inplace && s.places++ == 0) {
				s.line = line + lineends(buf, i, &last);
				s.byte = buf[i];
				counted = len; // no more lines to count
			}
			inplace = true;
			i++;
		}
		if (s.places == 0)
			line += lineends(buf + counted, i - counted, &last);
		held = len - i;
		memmove(buf, buf + i, held);
	}
	if (ferror(file)) {
		fail(std::string("读取失败:") + errortext(errno));
		return false;
	}
	if (held > 0 && !inplace && s.places++ == 0) {
		s.line = line;
		s.byte = buf[0];
	}
	return true;
}

// Reads the whole file once to see that it is GB18030, then goes back to its start.
bool Input::decodes()
{
	char buf[CHUNK + 4];
	std::string out(2 * sizeof buf, '\0');
	size_t held = 0, n;
	long line = 1;
	unsigned char last = 0;
	while ((n = fread(buf + held, 1, CHUNK, file)) > 0) {
		size_t len = held + n, used;
		long decoded = decodegb18030(buf, len, out.data(), out.size(), &used);
		line += lineends((const unsigned char *)buf, used, &last);
		if (decoded < 0) {
			misencoded("既不是UTF-8也不是GBK(GB18030)编码", line);
			return false;
		}
		held = len - used;
		memmove(buf, buf + used, held);
	}
	if (ferror(file)) {
		fail(std::string("读取失败:") + errortext(errno));
		return false;
	}
	if (held > 0) {
		misencoded("既不是UTF-8也不是GBK(GB18030)编码:结尾的字符不完整", line);
		return false;
	}
	return restart();
}

bool Input::restart()
{
	if (fseek(file, 0, SEEK_SET) != 0) {
		fail(std::string("读取失败:") + errortext(errno));
		return false;
	}
	pending.clear();
	pos = 0;
	carried = 0;
	begun = false;
	cr = false;
	number = 0;
	return true;
}

namespace {

// Opens a file given by name. A FIFO or a device is refused without waiting on it: only
// standard input may be one.
FILE *openfile(const std::string &path, struct stat *st)
{
	int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return nullptr;
	FILE *file = fstat(fd, st) == 0 ? fdopen(fd, "rb") : nullptr;
	if (file == nullptr) {
		int error = errno;
		close(fd);
		errno = error;
	}
	return file;
}

} // namespace

bool Input::open(const std::string &path, Diagnostics &d)
{
	diag = &d;
	struct stat st;
	bool standard = path == "-";
	FILE *in = standard ? stdin : openfile(path, &st);
	if (in == nullptr || (standard && fstat(fileno(in), &st) != 0)) {
		fail(std::string(standard ? "读取失败:" : "不能打开:") + errortext(errno));
		return false;
	}
	file = in;
	owned = !standard;
	if (S_ISDIR(st.st_mode)) {
		fail("是文件夹,不是文件");
		return false;
	}
	if (!standard && !S_ISREG(st.st_mode)) {
		fail(std::string(filekind(st.st_mode)) + ",不读;只有标准输入(-)可以是管道或设备");
		return false;
	}
	if (S_ISREG(st.st_mode) && st.st_size > (off_t)LONGESTINPUT) {
		fail(TOOLONG);
		return false;
	}
	// What is not a regular file cannot be read twice, nor be known to end.
	if (!S_ISREG(st.st_mode)) {
		FILE *copy = spool(in);
		if (copy == nullptr)
			return false;
		file = copy;
		owned = true;
	}
	bool utf8 = fileutf8(file);
	if (ferror(file)) {
		fail(std::string("读取失败:") + errortext(errno));
		return false;
	}
	if (!restart())
		return false;
	if (utf8)
		return true;
	InputScan s;
	if (!scan(s) || !restart())
		return false;
	// A file that is UTF-8 but in a few places has those places wrong; one that is not UTF-8
	// in as many places as it is was saved in the other encoding.
	legacy = s.places >= s.multibyte;
	if (!legacy) {
		char byte[8];
		snprintf(byte, sizeof byte, "0x%02X", s.byte);
		misencoded(std::string("不是UTF-8编码:这一行有不是UTF-8的字节") + byte +
				   ",而文件的其余部分是UTF-8;请在编辑器里改正它",
			   s.line);
		return false;
	}
	return decodes();
}

// Decodes the next piece of the file into pending. Returns false at the end, or when a read or
// the decoding failed (reported).
bool Input::fill()
{
	pending.clear();
	pos = 0;
	if (failed)
		return false;
	char buf[sizeof carry + CHUNK];
	memcpy(buf, carry, carried);
	size_t n = fread(buf + carried, 1, CHUNK, file);
	if (n == 0) {
		unread = ferror(file);
		if (unread)
			fail(std::string("读取失败:") + errortext(errno));
		else if (carried > 0)
			fail("既不是UTF-8也不是GBK(GB18030)编码:结尾的字符不完整");
		return false;
	}
	n += carried;
	carried = 0;
	if (!legacy) {
		pending.assign(buf, n);
	} else {
		pending.resize(2 * n); // GB18030 grows by half at most in UTF-8
		size_t used;
		long decoded = decodegb18030(buf, n, pending.data(), pending.size(), &used);
		if (decoded < 0) {
			fail("既不是UTF-8也不是GBK(GB18030)编码");
			return false;
		}
		pending.resize(decoded);
		carried = n - used;
		memcpy(carry, buf + used, carried);
	}
	if (!begun && !pending.empty()) {
		begun = true;
		if (pending.starts_with("\xEF\xBB\xBF"))
			pos = 3;
	}
	return true;
}

bool Input::getline(std::string &line)
{
	line.clear();
	bool got = false; // some of the line was read, maybe none of it text
	bool longer = false;
	for (;;) {
		if (pos == pending.size()) {
			if (fill())
				continue;
			if (!got)
				return false;
			break;
		}
		if (cr && pending[pos] == '\n') {
			pos++;
			cr = false;
			continue;
		}
		cr = false;
		got = true;
		size_t end = pos;
		while (end < pending.size() && pending[end] != '\n' && pending[end] != '\r')
			end++;
		size_t keep = std::min(end - pos, LONGESTLINE - line.size());
		longer |= keep < end - pos;
		line.append(pending, pos, keep);
		pos = end;
		if (end < pending.size()) {
			cr = pending[end] == '\r';
			pos++;
			break;
		}
	}
	number++;
	if (longer)
		diag->error(number, "这一行长于" + std::to_string(LONGESTLINE) + "字节,其余部分没有读");
	return true;
}

size_t Input::read(char *buf, size_t size)
{
	while (pos == pending.size())
		if (!fill())
			return 0;
	size_t n = std::min(size, pending.size() - pos);
	memcpy(buf, pending.data() + pos, n);
	pos += n;
	return n;
}

// Input files decoded to UTF-8 a piece at a time. A first pass over the file tells its
// encoding, by the rule the loader uses for bank files; then the file is read again from its
// start. A pipe cannot be read twice, so it is copied to a temporary file first.
#include "exchange.h"

#include "../../bank/encoding.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

enum { CHUNK = 1 << 16 }; // bytes read at a time

Input::~Input()
{
	if (owned)
		fclose(file);
}

void Input::fail(std::string_view text)
{
	failed = true;
	diag->error(0, text);
}

// Copies in to a temporary file, which the input then reads. Returns it, or nullptr.
FILE *Input::spool(FILE *in)
{
	FILE *out = tmpfile();
	if (out == nullptr) {
		fail(std::string("不能建立临时文件:") + errortext(errno));
		return nullptr;
	}
	char buf[CHUNK];
	size_t n;
	while ((n = fread(buf, 1, sizeof buf, in)) > 0 && fwrite(buf, 1, n, out) == n)
		;
	if (ferror(in))
		fail(std::string("读取失败:") + errortext(errno));
	else if (ferror(out) || fflush(out) != 0)
		fail(std::string("不能写临时文件:") + errortext(errno));
	if (failed) {
		fclose(out);
		return nullptr;
	}
	rewind(out);
	return out;
}

// Reads the whole file once to see that it is GB18030, then goes back to its start.
bool Input::decodes()
{
	if (!filegb18030(file)) {
		fail(ferror(file) ? std::string("读取失败:") + errortext(errno)
				  : std::string("既不是UTF-8也不是GBK(GB18030)编码"));
		return false;
	}
	restart();
	return true;
}

void Input::restart()
{
	rewind(file);
	pending.clear();
	pos = 0;
	carried = 0;
	begun = false;
	cr = false;
	number = 0;
}

bool Input::open(const std::string &path, Diagnostics &d)
{
	diag = &d;
	FILE *in = path == "-" ? stdin : fopen(path.c_str(), "rb");
	if (in == nullptr) {
		fail(std::string("不能打开:") + errortext(errno));
		return false;
	}
	file = in;
	owned = in != stdin;
	struct stat st;
	if (fstat(fileno(in), &st) != 0) {
		fail(std::string("读取失败:") + errortext(errno));
		return false;
	}
	if (S_ISDIR(st.st_mode)) {
		fail("是文件夹,不是文件");
		return false;
	}
	if (lseek(fileno(in), 0, SEEK_CUR) < 0) {
		FILE *copy = spool(in);
		if (copy == nullptr)
			return false;
		if (owned)
			fclose(in);
		file = copy;
		owned = true;
	}
	bool utf8 = fileutf8(file);
	if (ferror(file)) {
		fail(std::string("读取失败:") + errortext(errno));
		return false;
	}
	rewind(file);
	legacy = !utf8;
	return !legacy || decodes();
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
		if (ferror(file))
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

// What the tests of the exchange formats share: bytes read through a file, as the commands read
// their inputs, with what the reader said kept; records written and read back; and the
// questions and diagnostics of an input compared with a table of what it should give.
#pragma once

#include "../../exambank/formats/formats.h"
#include "../captured.h"
#include "../records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

inline const std::string NBSP = "\xC2\xA0";

inline std::string repeat(const std::string &s, int n)
{
	std::string r;
	while (n-- > 0)
		r += s;
	return r;
}

// Bytes in a temporary file, removed with it.
struct TempFile {
	std::string path;
	explicit TempFile(const std::string &bytes)
	{
		char name[] = "/tmp/format_test.XXXXXX";
		int fd = mkstemp(name);
		EXPECT_GE(fd, 0);
		EXPECT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
		close(fd);
		path = name;
	}
	TempFile(const TempFile &) = delete;
	TempFile &operator=(const TempFile &) = delete;
	~TempFile() { unlink(path.c_str()); }
};

using Reader = void (*)(Input &in, Diagnostics &d, const Take &take);
using Writer = bool (*)(const Record records[], int count, const std::string &category,
			std::string &out, Diagnostics &d);

// What a reader made of an input: the questions it handed over, and its diagnostics as
// printed and one by one as "LINE: KIND: TEXT".
struct Read {
	std::vector<Question> questions;
	std::string printed;
	std::vector<std::string> said;
};

// Reads bytes as a file named "in".
inline Read readbytes(Reader reader, const std::string &bytes)
{
	TempFile file(bytes);
	Captured c;
	Read r;
	Input in;
	EXPECT_TRUE(in.open(file.path, c.d));
	reader(in, c.d, [&](const Question &q) { r.questions.push_back(q); });
	r.printed = c.printed();
	r.said = c.lines();
	return r;
}

// Writes records, which the writer must take, and reads what it wrote back.
inline Read readback(Writer writer, Reader reader, const std::vector<Record> &records,
		     const std::string &category = "数据结构")
{
	std::string out;
	Diagnostics d("bank");
	EXPECT_TRUE(writer(records.data(), (int)records.size(), category, out, d));
	return readbytes(reader, out);
}

// Records written and read back are the same records, and the reading says nothing.
inline void expectreadback(Writer writer, Reader reader, const std::vector<Record> &records,
			   const std::string &category = "数据结构")
{
	Read r = readback(writer, reader, records, category);
	EXPECT_EQ("", r.printed);
	ASSERT_EQ(records.size(), r.questions.size());
	for (size_t i = 0; i < records.size(); i++) {
		SCOPED_TRACE(records[i].question);
		expectsame(records[i], r.questions[i].record);
	}
}

// Writes records, of which the writer must refuse the last, and gives what it said: one error,
// at that record's number.
inline std::string whyrefused(Writer writer, const std::vector<Record> &records)
{
	std::string out;
	Captured c("bank");
	EXPECT_FALSE(writer(records.data(), (int)records.size(), "数据结构", out, c.d));
	EXPECT_EQ(1, c.d.errors());
	std::string said = c.printed();
	EXPECT_TRUE(said.starts_with("bank:" + std::to_string(records.size()) + ": 错误: ")) << said;
	return said;
}

// A record that a writer must refuse, and a text that the error holds.
struct Refusal {
	Record record;
	const char *mentions;
};

// Each record refused when it follows a good one, with an error that says why.
inline void expectrefused(Writer writer, const Record &good, const std::vector<Refusal> &refusals)
{
	for (const Refusal &r : refusals) {
		SCOPED_TRACE(r.mentions);
		std::string said = whyrefused(writer, {good, r.record});
		EXPECT_NE(said.find(r.mentions), std::string::npos) << said;
	}
}

// Each question as "LINE: question|A|B|C|D|answer".
inline std::vector<std::string> numbered(const std::vector<Question> &questions)
{
	std::vector<std::string> shown;
	for (const Question &q : questions) {
		const Record &r = q.record;
		shown.push_back(std::to_string(q.line) + ": " + r.question + "|" + r.optiona + "|" +
				r.optionb + "|" + r.optionc + "|" + r.optiond + "|" + r.answer);
	}
	return shown;
}

// The diagnostics without their texts: "LINE: KIND".
inline std::vector<std::string> kinds(const std::vector<std::string> &said)
{
	std::vector<std::string> found;
	for (const std::string &s : said)
		found.push_back(s.substr(0, s.find(':', s.find(':') + 1)));
	return found;
}

inline std::string joined(const std::vector<std::string> &said)
{
	std::string all;
	for (const std::string &s : said)
		all += s + "\n";
	return all;
}

// An input and what reading it should give.
struct Given {
	const char *name;
	std::string input;
	std::vector<std::string> questions; // as numbered() gives them
	std::vector<std::string> said;      // "LINE: KIND"
	const char *mentions = "";          // a text that the diagnostics hold
};

inline void expectgives(Reader reader, const Given &c)
{
	SCOPED_TRACE(c.name);
	Read r = readbytes(reader, c.input);
	EXPECT_EQ(c.questions, numbered(r.questions));
	EXPECT_EQ(c.said, kinds(r.said)) << joined(r.said);
	EXPECT_NE(joined(r.said).find(c.mentions), std::string::npos) << joined(r.said);
}

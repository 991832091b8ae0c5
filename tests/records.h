// Bank records built and compared field by field, for the tests of what reads and writes them.
#pragma once

#include "../bank/record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// The bank record; inside a test, Test names GoogleTest's own class.
using Record = ::Test;

// Copies text into a field of size bytes; a text that does not fit fails the test.
inline void fill(char *field, size_t size, const std::string &text)
{
	EXPECT_LT(text.size(), size) << "too long for its field: " << text;
	snprintf(field, size, "%s", text.c_str());
}

inline Record record(const std::string &question, const std::string &a, const std::string &b,
		     const std::string &c, const std::string &d, char answer)
{
	Record r = {};
	fill(r.question, sizeof r.question, question);
	fill(r.optiona, sizeof r.optiona, a);
	fill(r.optionb, sizeof r.optionb, b);
	fill(r.optionc, sizeof r.optionc, c);
	fill(r.optiond, sizeof r.optiond, d);
	r.answer = answer;
	return r;
}

inline void expectsame(const Record &want, const Record &got)
{
	EXPECT_STREQ(want.question, got.question);
	EXPECT_STREQ(want.optiona, got.optiona);
	EXPECT_STREQ(want.optionb, got.optionb);
	EXPECT_STREQ(want.optionc, got.optionc);
	EXPECT_STREQ(want.optiond, got.optiond);
	EXPECT_EQ(want.answer, got.answer);
}

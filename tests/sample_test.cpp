// The sample banks shipped with the program load whole with the system's own loader.
#include "../bank/bank.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

TEST(SampleBanks, LoadWholeWithRoomToGrow)
{
	for (const char *name : {"questionbank1.txt", "questionbank2.txt"}) {
		SCOPED_TRACE(name);
		std::string path = std::string(SAMPLE_BANKS) + "/" + name;
		std::ifstream in(path);
		std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		int lines = 0;
		for (char c : text)
			lines += c == '\n';

		FILE *file = fopen(path.c_str(), "r");
		ASSERT_NE(nullptr, file);
		::Test records[BANKSIZE];
		int whole;
		int count = readbank(file, records, &whole);
		fclose(file);
		EXPECT_TRUE(whole);
		// Checks the loader's count against newlines counted separately from the raw text. A
		// record takes two lines, so 30 records need exactly 60 newlines; one stray blank line or
		// a missing final newline makes the two sides differ.
		EXPECT_EQ(lines, 2 * count);
		EXPECT_GE(count, 30);
		EXPECT_LE(count, 40);
		for (int i = 0; i < count; i++) {
			const ::Test &t = records[i];
			SCOPED_TRACE(t.question);
			// strchr also matches the NUL that ends "ABCD", so without the second operand a zero
			// answer would pass.
			EXPECT_TRUE(strchr("ABCD", t.answer) && t.answer);
			for (const char *f : {t.question, t.optiona, t.optionb, t.optionc, t.optiond})
				EXPECT_NE('\0', f[0]);
		}
	}
}

} // namespace

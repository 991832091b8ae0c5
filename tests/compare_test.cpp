// Grading one answer.
#include "../exam/exam.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Compare, GradesAndPrintsTheVerdict)
{
	struct Case {
		char typed;
		char stored;
		int right;
	} cases[] = {
		{'A', 'A', 1},
		{'b', 'B', 1},  // a lowercase letter is right for its uppercase answer
		{'B', 'b', 0},  // not the other way round
		{'b', 'b', 1},
		{'C', 'B', 0},
		{'\n', 'A', 0}, // an empty answer line
		{(char)0xE4, (char)0xE4, 1},
		{(char)0xE4, (char)0xC4, 1},  // both taken as signed: -28 - 32 is -60
		{(char)0x81, 'a', 0},         // 129 - 32 would be 'a': a byte above 127 never wraps
		{(char)0x80, (char)0x60, 0},  // -128 - 32 is not 96
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << (int)(unsigned char)c.typed << " against "
						<< (int)(unsigned char)c.stored);
		testing::internal::CaptureStdout();
		int right = compare(c.typed, c.stored);
		fflush(stdout);
		std::string out = testing::internal::GetCapturedStdout();
		EXPECT_EQ(c.right, right);
		EXPECT_EQ(c.right ? "答对了\n" : std::string("答错了\n正确答案是") + c.stored + "\n", out);
	}
}

} // namespace

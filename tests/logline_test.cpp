// The attempt log's lines: fields come back as written, a changed or torn line is told from a
// whole one, and nothing written can split a line or a field.
#include "../log/logline.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

std::string line(const std::vector<std::string> &fields)
{
	LogLine l;
	logstart(&l, fields[0].c_str());
	for (size_t i = 1; i < fields.size(); i++)
		logbytes(&l, fields[i].data(), fields[i].size());
	EXPECT_EQ(logfinish(&l), 1);
	return std::string(l.text, l.length);
}

// The fields of text, one line with its newline; empty when it fails its check.
std::vector<std::string> parse(std::string text, int *torn)
{
	EXPECT_EQ(text.back(), '\n');
	char *fields[LOGFIELDS];
	int n = parselogline(text.data(), text.size() - 1, fields, torn);
	return n < 0 ? std::vector<std::string>{} : std::vector<std::string>(fields, fields + n);
}

TEST(LogLine, FieldsReadBackAsWritten)
{
	const std::vector<std::string> texts = {
		"栈的特点是",        "",          "a\tb",        "two\nlines", "back\\slash",
		std::string("nul\0x", 5), "\x1b[2J",  "\xff\xfe",    "\xc2\x85",   "\xe6\xa0",
		"\\x41",              "del\x7f",   "cr\r",
	};
	for (const std::string &text : texts) {
		std::string written = line({"answer", text, "B"});
		// One line of readable text: no byte of the field can end or split it.
		EXPECT_EQ(written.find('\n'), written.size() - 1) << text;
		EXPECT_EQ(std::count(written.begin(), written.end(), '\t'), 3) << text;
		int torn;
		std::vector<std::string> fields = parse(written, &torn);
		ASSERT_EQ(fields.size(), 3u) << text;
		// A NUL stays escaped: fields are C strings.
		EXPECT_EQ(fields[1], text.find('\0') == std::string::npos ? text : "nul\\x00x");
		EXPECT_EQ(fields[2], "B");
		EXPECT_EQ(torn, 0);
	}
}

TEST(LogLine, ChangedOrCutLinesFailTheirCheck)
{
	std::string good = line({"end", "0123456789abcdef", "7", "10"});
	std::string edited = good;
	edited[good.find("\t7\t") + 1] = '9';
	std::string cut = good.substr(0, good.size() / 2) + "\n";
	for (const std::string &bad : {edited, cut, std::string("\n"), std::string("end\t7\n")}) {
		int torn;
		EXPECT_TRUE(parse(bad, &torn).empty()) << bad;
	}
}

TEST(LogLine, AWholeLineAfterATornOneIsKept)
{
	std::string first = line({"answer", "0123456789abcdef", "题目", "A"});
	std::string second = line({"begin", "fedcba9876543210", "li"});
	int torn;
	std::vector<std::string> fields = parse(first.substr(0, 20) + second, &torn);
	ASSERT_EQ(fields.size(), 3u);
	EXPECT_EQ(fields[0], "begin");
	EXPECT_EQ(fields[2], "li");
	EXPECT_EQ(torn, 1);
}

TEST(LogLine, AFieldTooLongForALineIsNotWritten)
{
	std::string huge(LOGLINESIZE, 'x');
	LogLine l;
	logstart(&l, "answer");
	logtext(&l, huge.c_str());
	EXPECT_EQ(logfinish(&l), 0);
}

TEST(LogLine, IdentitiesFollowTheRecordsLines)
{
	::Test a = {"栈的特点是", "先进先出", "后进先出", "随机存取", "按优先级", 'B'};
	::Test b = a;
	b.answer = 'C';
	char ida[9], idb[9], bank1[9], bank2[9];
	questionid(&a, ida);
	questionid(&b, idb);
	EXPECT_STRNE(ida, idb);
	::Test both[] = {a, b}, swapped[] = {b, a};
	bankid(both, 2, bank1);
	bankid(swapped, 2, bank2);
	EXPECT_STRNE(bank1, bank2);
	bankid(both, 1, bank2);
	EXPECT_STREQ(bank2, ida); // a bank of one record is known by that record
}

} // namespace

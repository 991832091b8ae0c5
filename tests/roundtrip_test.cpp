// A bank exported in any format and imported back into an empty bank is the same bank file,
// byte for byte: on the sample banks, and on generated banks full of what each format treats
// as markup, escapes, quoting or labels.
#include "../bank/format.h"
#include "../exambank/check.h"
#include "../exambank/commands.h"
#include "../exambank/formats/formats.h"
#include "captured.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The format, and the name of the file it is exported to: the import tells the format from
// the name, or for .txt from the content.
const std::vector<std::pair<const char *, const char *>> FORMATFILES = {
	{"aiken", "exported.txt"}, {"gift", "exported.gift"}, {"xml", "exported.xml"},
	{"text", "exported.txt"},  {"csv", "exported.csv"},   {"xlsx", "exported.xlsx"},
};

std::string slurp(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int run(int (*command)(int, char **), std::vector<std::string> args)
{
	std::vector<char *> argv;
	for (std::string &a : args)
		argv.push_back(a.data());
	argv.push_back(nullptr);
	return command((int)args.size(), argv.data());
}

// Runs in a scratch folder of its own.
class RoundTrip : public ScratchFolder {
protected:
	void SetUp() override
	{
		ScratchFolder::SetUp();
		ASSERT_NE(getcwd(back, sizeof back), nullptr);
		ASSERT_EQ(chdir(folder.c_str()), 0);
	}
	void TearDown() override
	{
		ASSERT_EQ(chdir(back), 0);
		ScratchFolder::TearDown();
	}

	// Exports bank in each format, imports that into a new bank and expects the bank's bytes.
	void expectroundtrip(const std::string &bank)
	{
		std::string bytes = slurp(bank);
		ASSERT_FALSE(bytes.empty());
		for (const auto &[format, file] : FORMATFILES) {
			SCOPED_TRACE(format);
			unlink(file);
			unlink("back.txt");
			ASSERT_EQ(run(exportcommand, {"export", "-f", format, "-o", file, bank}),
				  0);
			ASSERT_EQ(run(importcommand, {"import", "-o", "back.txt", file}), 0);
			EXPECT_EQ(slurp("back.txt"), bytes) << "exported as:\n" << slurp(file);
		}
	}

	char back[4096];
};

TEST_F(RoundTrip, SampleBanks)
{
	for (const char *name : {"questionbank1.txt", "questionbank2.txt"}) {
		SCOPED_TRACE(name);
		std::string sample = std::string(SAMPLE_BANKS) + "/" + name;
		std::ofstream(name, std::ios::binary) << slurp(sample);
		expectroundtrip(name);
	}
}

// What some format reads as more than text: GIFT's escapes, marks and comments, XML's and
// HTML's markup, entities and CDATA, CSV's quoting and spreadsheet formula starts, the labels
// of the text format and Aiken, and Unicode that looks like a blank, a label or a BOM. U+00A0
// is how a bank stores a blank.
const char *const SPECIALS[] = {
	"~", "=", "#", "{", "}", ":", "\\", "\\n", "\\:", "\\\\", "//", "::", "$CATEGORY:",
	"[html]", "[plain]", "%50%", "%-100%", "->", "####", "{T}", "{}", "<", ">", "&", "&amp;",
	"&lt;", "&#20013;", "&nbsp;", "<p>", "</p>", "<br>", "<br/>", "<b>x</b>", "<![CDATA[",
	"]]>", "<!--", "-->", "<img\u00A0src=x.png>", "\"", "'", "\"\"", ",", ";", "=SUM(A1)",
	"+1", "-1", "@x", "1.", "1、", "1．", "（1）", "(1)", "A.", "A)", "A、", "Ａ．", "B:",
	"答案：B", "【答案】C", "正确答案：D", "解析：", "ANSWER:", "ANSWER:\u00A0A", "、", "，",
	"\u00A0", "\u00A0\u00A0", "\u3000", "\u3000\u3000", "\uFEFF", "\u200B", "\u2003", "😀",
	"中文", "Ω", "“弯引号”", "…",
};

// A field of at most size - 1 bytes: start, then specials chosen by rng, never ending in a
// blank. With fill, padded with "x" to exactly size - 1 bytes.
std::string field(const std::string &start, int size, std::mt19937 &rng, bool fill)
{
	std::string text = start;
	size_t count = sizeof SPECIALS / sizeof SPECIALS[0];
	for (int tries = 0; tries < 12; tries++) {
		std::string next = SPECIALS[rng() % count];
		if (text.size() + next.size() + 1 <= (size_t)size - 1)
			text += next + "x";
	}
	while (fill && text.size() < (size_t)size - 1)
		text += "x";
	return text;
}

void copyfield(char *to, const std::string &text)
{
	memcpy(to, text.c_str(), text.size() + 1);
}

// A bank of count records with fields full of specials; each question starts apart, so that
// no two are equal.
std::vector<::Test> generate(unsigned seed, int count, bool fill)
{
	std::mt19937 rng(seed);
	std::vector<::Test> bank(count);
	for (int i = 0; i < count; i++) {
		::Test &t = bank[i];
		std::string n = std::to_string(i + 1);
		copyfield(t.question, field("题" + n, QUESTIONSIZE, rng, fill));
		copyfield(t.optiona, field("甲" + n, OPTIONSIZE, rng, fill));
		copyfield(t.optionb, field("乙" + n, OPTIONSIZE, rng, fill));
		copyfield(t.optionc, field("丙" + n, OPTIONSIZE, rng, fill));
		copyfield(t.optiond, field("丁" + n, OPTIONSIZE, rng, fill));
		t.answer = "ABCD"[rng() % 4];
	}
	return bank;
}

void writebank(const char *name, const std::vector<::Test> &records)
{
	FILE *f = fopen(name, "wb");
	ASSERT_NE(f, nullptr);
	for (const ::Test &t : records)
		ASSERT_TRUE(writerecord(f, &t));
	ASSERT_EQ(fclose(f), 0);
}

TEST_F(RoundTrip, BanksOfEveryFormatsSpecialCharacters)
{
	for (unsigned seed = 1; seed <= 6; seed++) {
		SCOPED_TRACE(seed);
		writebank("generated.txt", generate(seed, BANKSIZE, seed % 3 == 0));
		expectroundtrip("generated.txt");
	}
}

// The one rule for a field's ends, as the property that it gives: a generated bank that check
// passes clean exports to every format and comes back byte for byte; one with warnings only
// (blanks at the ends of fields, U+00A0 or U+3000, which the loader keeps; a byte order mark,
// CR LF, blank lines) exports to every format too, and comes back as exambank fix makes it.
TEST_F(RoundTrip, WhatCheckPassesExportsToEveryFormat)
{
	const char *const blanks[] = {"\u00A0", "\u3000"};
	for (unsigned seed = 11; seed <= 22; seed++) { // every third without such blanks
		SCOPED_TRACE(seed);
		std::mt19937 rng(seed);
		std::vector<::Test> bank = generate(seed, BANKSIZE, false);
		for (::Test &t : bank)
			for (char *f : {t.question, t.optiona, t.optionb, t.optionc, t.optiond}) {
				std::string blank = blanks[rng() % 2], text = f;
				if (seed % 3 == 0 || rng() % 16 != 0 ||
				    text.size() + blank.size() > OPTIONSIZE - 1)
					continue;
				copyfield(f, rng() % 2 ? blank + text : text + blank);
			}
		writebank("generated.txt", bank);
		if (seed % 4 == 1) {
			// As a Windows editor saves it: a byte order mark, CR LF, a blank line.
			std::string text = slurp("generated.txt"), saved = "\xEF\xBB\xBF";
			for (char c : text)
				saved += c == '\n' ? std::string("\r\n") : std::string(1, c);
			std::ofstream("generated.txt", std::ios::binary) << saved << "\r\n";
		}
		Captured checked("generated.txt");
		ASSERT_EQ(checkfile("generated.txt", checked.d), 0) << checked.printed();
		if (checked.d.warnings() == 0) {
			expectroundtrip("generated.txt");
			continue;
		}
		for (const std::string &line : checked.lines())
			ASSERT_TRUE(line.find("首尾有不换行空格或全角空格") != std::string::npos ||
				    line.find("CR LF") != std::string::npos ||
				    line.find("BOM") != std::string::npos ||
				    line.find("空行") != std::string::npos)
				<< line;
		std::ofstream("fixed.txt", std::ios::binary) << slurp("generated.txt");
		ASSERT_EQ(run(fixcommand, {"fix", "fixed.txt"}), 0);
		for (const auto &[format, file] : FORMATFILES) {
			SCOPED_TRACE(format);
			unlink(file);
			unlink("back.txt");
			ASSERT_EQ(run(exportcommand, {"export", "-f", format, "-o", file, "generated.txt"}),
				  0);
			ASSERT_EQ(run(importcommand, {"import", "-o", "back.txt", file}), 0);
			EXPECT_EQ(slurp("back.txt"), slurp("fixed.txt"));
		}
	}
}

// Every special once at the very start of each field, where labels and marks are read.
TEST_F(RoundTrip, SpecialsAtTheStartOfEveryField)
{
	std::vector<::Test> bank;
	for (const char *special : SPECIALS) {
		std::string s = special;
		// A leading blank is not kept (bank/blanks.h); Aiken cannot hold a question that starts as an option,
		// an ANSWER line or a BOM would read.
		if (s.starts_with("\u00A0") || s.starts_with("\u3000") || s == "\uFEFF" || s.starts_with("A.") ||
		    s.starts_with("A)") || s.starts_with("ANSWER:"))
			continue;
		::Test t;
		std::string n = std::to_string(bank.size() + 1);
		copyfield(t.question, s + "题" + n);
		copyfield(t.optiona, s + "甲");
		copyfield(t.optionb, s + "乙");
		copyfield(t.optionc, s + "丙");
		copyfield(t.optiond, s + "丁");
		t.answer = "ABCD"[bank.size() % 4];
		bank.push_back(t);
		if (bank.size() == BANKSIZE) {
			writebank("starts.txt", bank);
			expectroundtrip("starts.txt");
			bank.clear();
		}
	}
	writebank("starts.txt", bank);
	expectroundtrip("starts.txt");
}

} // namespace

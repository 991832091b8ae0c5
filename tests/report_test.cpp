// The report's figures against a small class worked by hand, read from a log as the exam
// writes it; and the statistics' edge cases.
#include "../bank/format.h"
#include "../log/logline.h"
#include "../exambank/report/attemptlog.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Five attempts at the same three questions, marks by row:
//
//	attempt  q1 q2 q3  total  score %
//	1        1  1  1   3      100
//	2        1  1  0   2      66.67
//	3        1  0  0   1      33.33
//	4        0  1  0   1      33.33
//	5        0  0  0   0      0
//
// mean 46.667, median 33.333, SD sqrt(5777.78 / 4) = 38.006 (n - 1);
// facility 0.6, 0.6, 0.2;
// q1 against the share right of the attempt's other two questions, R = 1, .5, 0, .5, 0:
//   cov sum 0.30, x sum of squares 1.2, R sum of squares 0.70, r = 0.30 / sqrt(0.84) = 0.3273;
// upper and lower groups round(0.27 * 5) = 1 attempt: attempt 1 and attempt 5, so D = 1 for
//   q1 and q3 and for q2;
// KR-20: item variances 0.3 + 0.3 + 0.2 = 0.8, total variance 5.2 / 4 = 1.3,
//   3 / 2 * (1 - 0.8 / 1.3) = 0.5769; SEM 38.006 * sqrt(1 - 0.5769) = 24.72 points.
const int MARKS[5][3] = {{1, 1, 1}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}};

::Test question(int i)
{
	::Test t = {};
	snprintf(t.question, sizeof t.question, "第%d题", i + 1);
	snprintf(t.optiona, sizeof t.optiona, "甲");
	snprintf(t.optionb, sizeof t.optionb, "乙");
	snprintf(t.optionc, sizeof t.optionc, "丙");
	snprintf(t.optiond, sizeof t.optiond, "丁");
	t.answer = "ABC"[i];
	return t;
}

std::string logline(const std::vector<std::string> &fields)
{
	LogLine l;
	logstart(&l, fields[0].c_str());
	for (size_t i = 1; i < fields.size(); i++)
		logtext(&l, fields[i].c_str());
	EXPECT_EQ(logfinish(&l), 1);
	return std::string(l.text, l.length);
}

class HandWorked : public ScratchFolder {
protected:
	// Writes the bank of the three questions and the five attempts, each wrong answer the
	// key after the right one; the attempts begin a minute apart from 10:00.
	void write(const std::string &extra = "")
	{
		::Test bank[3] = {question(0), question(1), question(2)};
		FILE *f = fopen((folder + "/questionbank1.txt").c_str(), "w");
		for (const ::Test &t : bank)
			writerecord(f, &t);
		fclose(f);
		std::string log;
		for (int a = 0; a < 5; a++) {
			std::string id = "00000000000000" + std::to_string(10 + a);
			std::string when = "2026-12-22T10:0" + std::to_string(a) + ":00+0800";
			log += logline({"begin", id, when, "s" + std::to_string(a), "h", "1", "0", "3"});
			int right = 0;
			for (int q = 0; q < 3; q++) {
				char qid[9];
				questionid(&bank[q], qid);
				int x = MARKS[a][q];
				right += x;
				std::string key(1, x ? bank[q].answer : (char)(bank[q].answer + 1));
				log += logline({"answer", id, when, std::to_string(q + 1), qid, key,
						std::string(1, bank[q].answer), std::to_string(x), "900",
						bank[q].question, "甲", "乙", "丙", "丁"});
			}
			log += logline({"end", id, when, std::to_string(right), "3"});
		}
		f = fopen((folder + "/examresults.txt").c_str(), "w");
		fputs((log + extra).c_str(), f);
		fclose(f);
	}

	Results read(const Selection &selection = {})
	{
		Results r;
		EXPECT_EQ(readlogs({folder + "/examresults.txt"}, selection, r), 0);
		return r;
	}
};

TEST_F(HandWorked, FiguresAsWorkedOnPaper)
{
	write();
	Results r = read();
	const BankResults &bank = r.banks[0];
	Summary s = summarize(bank.scores);
	EXPECT_EQ(s.count, 5);
	EXPECT_NEAR(s.mean, 46.6667, 1e-4);
	EXPECT_NEAR(s.median, 33.3333, 1e-4);
	EXPECT_NEAR(s.sd, 38.0058, 1e-4);
	EXPECT_DOUBLE_EQ(s.highest, 100);
	EXPECT_DOUBLE_EQ(s.lowest, 0);
	ASSERT_EQ(bank.questions.size(), 3u);
	const double facility[3] = {0.6, 0.6, 0.2};
	for (int q = 0; q < 3; q++) {
		const LoggedQuestion &lq = bank.questions[q];
		EXPECT_EQ(lq.number, q + 1);
		EXPECT_EQ(lq.item.drawn(), 5);
		EXPECT_DOUBLE_EQ(lq.item.facility(), facility[q]);
		EXPECT_DOUBLE_EQ(lq.item.upperlowerindex(), 1.0);
		// Each wrong answer was the letter after the key.
		EXPECT_EQ(lq.item.chosen(ALL, lq.record.answer - 'A' + 1), 5 - (long)(facility[q] * 5 + 0.5));
	}
	EXPECT_NEAR(bank.questions[0].item.discrimination(), 0.30 / std::sqrt(0.84), 1e-12);
	EXPECT_EQ(bank.kr20attempts, 5);
	EXPECT_NEAR(bank.kr20, 1.5 * (1 - 0.8 / 1.3), 1e-12);
	EXPECT_NEAR(bank.sem, 38.0058 * std::sqrt(1 - bank.kr20), 1e-3);
}

TEST_F(HandWorked, UnfinishedFirstCountsOverItsCountAndBadLinesAreLeftOut)
{
	// A sixth student's only attempt, of 3 questions, left unfinished; a line edited by hand; a
	// torn line and a whole one after it, which counts: the unfinished attempt gets one answer,
	// right, and as the first begun it counts, a third right, its item statistics of that one
	// answer; Moodle's rule leaves it out.
	::Test q1 = question(0);
	char qid[9];
	questionid(&q1, qid);
	std::string id = "00000000000000ff", when = "2026-12-22T11:00:00+0800";
	std::string begin = logline({"begin", id, when, "s9", "h", "1", "0", "3"});
	std::string answer = logline({"answer", id, when, "1", qid, "A", "A", "1", "900", q1.question,
				      "甲", "乙", "丙", "丁"});
	std::string edited = answer;
	edited[edited.find("\t1\t900")+1] = '0';
	write(begin + edited + answer.substr(0, 30) + answer);
	for (auto which : {Selection::FIRST, Selection::FIRSTFINISHED}) {
		SCOPED_TRACE(which);
		Selection selection;
		selection.which = which;
		Results r = read(selection);
		bool counted = which == Selection::FIRST;
		EXPECT_EQ(r.banks[0].scores.size(), counted ? 6u : 5u);
		ASSERT_EQ(r.attempts.size(), 6u);
		EXPECT_FALSE(r.attempts[5].finished);
		EXPECT_EQ(r.attempts[5].counted, counted);
		EXPECT_EQ(r.attempts[5].answered, 1);
		EXPECT_DOUBLE_EQ(r.attempts[5].score(), 100.0 / 3);
		EXPECT_EQ(r.banks[0].questions[0].item.drawn(), counted ? 6 : 5);
	}
}

TEST_F(HandWorked, TheSelectionPicksAttempts)
{
	write();
	Selection late;
	late.since = 0;
	bool dateonly;
	ASSERT_TRUE(parsetime("2026-12-22T10:03+0800", &late.since, &dateonly));
	EXPECT_EQ(read(late).banks[0].scores, (std::vector<double>{100.0 / 3, 0}));
	Selection one;
	one.user = "s1";
	Results r = read(one);
	EXPECT_EQ(r.banks[0].scores, (std::vector<double>{200.0 / 3}));
	// The review lists the one wrong answer of s1, the third question.
	ASSERT_EQ(r.wrong.size(), 1u);
	EXPECT_EQ(r.wrong[0].place, 3);
	EXPECT_EQ(r.wrong[0].key, "D");
	Selection two;
	two.bank = 2;
	EXPECT_TRUE(read(two).banks[0].scores.empty());
}

TEST(Statistics, FiguresThatTheDataCannotGiveAreNaN)
{
	EXPECT_TRUE(std::isnan(summarize({}).mean));
	Summary one = summarize({50});
	EXPECT_EQ(one.mean, 50);
	EXPECT_TRUE(std::isnan(one.sd));
	EXPECT_TRUE(std::isnan(summarize({50, 50, 50, 50}).skewness));
	Correlation same;
	for (int i = 0; i < 5; i++)
		same.add(1, i);
	EXPECT_TRUE(std::isnan(same.value())); // every mark right: no variance
	EXPECT_TRUE(std::isnan(kr20(3, 0.5, 0)));
	EXPECT_TRUE(std::isnan(markvariance(1, 1)));
}

TEST(Statistics, ADistractorIsJudgedDeadOnlyOverTwentyAnswers)
{
	// n answers: half right (A), the rest B and C in turn, D never chosen; and one of 40
	// answers that chose D once, 2.5 %.
	struct Case {
		int answers, chosend;
		bool dead;
	} cases[] = {{10, 0, false}, {19, 0, false}, {20, 0, true}, {40, 1, true}, {40, 2, false}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.answers);
		Item item;
		for (int i = 0; i < c.answers; i++) {
			int choice = i % 2 == 0 ? 0 : i < 2 * c.chosend ? 3 : i % 4 == 1 ? 1 : 2;
			item.add({choice == 0, choice, 0.5, 0, false});
		}
		Flags f = flagsof(item, 'A');
		EXPECT_EQ(f.dead[3], c.dead);
		EXPECT_FALSE(f.dead[1] || f.dead[2]);
	}
}

TEST(Statistics, SkewnessAndKurtosisAreTheKStatistics)
{
	// scipy.stats.skew(x, bias=False) and kurtosis(x, bias=False) of 1, 2, 3, 4, 10.
	Summary s = summarize({1, 2, 3, 4, 10});
	EXPECT_NEAR(s.skewness, 1.6971, 1e-4);
	EXPECT_NEAR(s.kurtosis, 3.1520, 1e-4);
}

TEST(Statistics, UpperAndLowerGroupsAreTheOuter27Percent)
{
	// round(0.27 * 10) = 3; equal scores go lower in the order they came.
	std::vector<int8_t> g = upperlower({50, 10, 90, 50, 50, 70, 20, 50, 80, 30});
	EXPECT_EQ(g, (std::vector<int8_t>{0, -1, 1, 0, 0, 1, -1, 0, 1, -1}));
	g = upperlower({40, 40, 40, 40});
	EXPECT_EQ(g, (std::vector<int8_t>{-1, 0, 0, 1}));
}

TEST(Statistics, ReadTimes)
{
	struct Case {
		const char *text;
		bool ok, dateonly;
		time_t utc; // for a time with an offset
	};
	const Case cases[] = {
		{"2026-12-22T10:31:05+0800", true, false, 1797906665},
		{"2026-12-22T02:31:05Z", true, false, 1797906665},
		{"2026-12-22T10:31+08:00", true, false, 1797906660},
		{"@1797906665", true, false, 1797906665},
		{"2026-12-22", true, true, 0},
		{"2026-13-01", false, false, 0},
		{"2026-12-22T25:00", false, false, 0},
		{"yesterday", false, false, 0},
		{"2026-12-22 10:31:05+0800x", false, false, 0},
		// Days that do not exist, and times no clock gives the exam.
		{"2024-02-29T12:00Z", true, false, 1709208000},
		{"2026-02-29", false, false, 0},
		{"2026-02-30", false, false, 0},
		{"2026-04-31T10:00+0800", false, false, 0},
		{"2100-02-29", false, false, 0},
		{"@0", true, false, 0},
		{"@-99999999999999", false, false, 0},
		{"@-1", false, false, 0},
		{"@253402300800", false, false, 0},
		{"1969-12-31T23:59:59Z", false, false, 0},
	};
	for (const Case &c : cases) {
		time_t when;
		bool dateonly;
		EXPECT_EQ(parsetime(c.text, &when, &dateonly), c.ok) << c.text;
		if (c.ok) {
			EXPECT_EQ(dateonly, c.dateonly) << c.text;
		}
		if (c.ok && !c.dateonly) {
			EXPECT_EQ(when, c.utc) << c.text;
		}
	}
}

} // namespace

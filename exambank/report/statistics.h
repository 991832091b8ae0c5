// The figures of item analysis, as classical test theory and Moodle's quiz statistics define
// them: sample variances and covariances divide by n - 1. No input or output here; a figure
// that its data cannot give (too few values, no variance) is NaN.
#pragma once

#include <cstdint>
#include <vector>

// The figures of a set of scores.
struct Summary {
	long count = 0;
	double mean, median, sd, highest, lowest, skewness, kurtosis;
};

// Mean, median (the mean of the two middle values of an even count), sample SD, highest,
// lowest, and the skewness and excess kurtosis from the k-statistics (k3 / k2^1.5, k4 / k2^2).
Summary summarize(std::vector<double> scores);

// The Pearson correlation of pairs, accumulated one pair at a time with Welford's updates, so
// that it keeps its precision over millions of pairs.
class Correlation {
public:
	void add(double x, double y);
	long count() const { return n; }
	// cov(x, y) / sqrt(var x * var y); NaN for fewer than two pairs or a variance of 0.
	double value() const;

private:
	long n = 0;
	double meanx = 0, meany = 0, sxx = 0, syy = 0, sxy = 0;
};

// Each score's group for the upper-lower index: with g = round(0.27 * n), the g lowest scores
// are the lower group (-1) and the g highest the upper group (1), the others 0. Equal scores
// are ordered by their place in scores, the earlier one lower.
std::vector<int8_t> upperlower(const std::vector<double> &scores);

// The sample variance of s marks of 0 or 1 of which right are 1.
double markvariance(long right, long s);

// KR-20 of p questions answered by the same attempts: p / (p - 1) * (1 - itemvariances /
// totalvariance), every variance over the same attempts with the divisor s - 1.
double kr20(int p, double itemvariances, double totalvariance);

// What one answer adds to a question's figures.
enum { CHOICES = 5 }; // the keys A, B, C, D, and any other key
enum Group { ALL, UPPER, LOWER, GROUPS };

struct ItemAnswer {
	bool right;
	int choice;    // 0 to 3 for A to D, 4 for any other key
	double rest;   // the share right of the attempt's other questions; NaN when none
	int group;     // 1 upper, -1 lower, 0 neither
	bool complete; // the attempt is of the set over which KR-20 is taken
};

// One question's answers, accumulated.
class Item {
public:
	void add(const ItemAnswer &a);
	long drawn() const { return answers[ALL]; }
	long answered(Group g) const { return answers[g]; }
	long chosen(Group g, int choice) const { return choices[g][choice]; }
	long completeright() const { return krright; }
	long completedrawn() const { return krdrawn; }
	// The share right of all answers; higher is easier.
	double facility() const;
	// The correlation of the mark with the rest of the attempt.
	double discrimination() const { return rest.value(); }
	// P(upper) - P(lower); NaN when either group has no answer.
	double upperlowerindex() const;

private:
	long answers[GROUPS] = {};
	long rights[GROUPS] = {};
	long choices[GROUPS][CHOICES] = {};
	long krright = 0, krdrawn = 0;
	Correlation rest;
};

// The thresholds of the flags, as the report states them.
inline constexpr double TOOHARD = 0.2, TOOEASY = 0.9, LOWDISCRIMINATION = 0.2,
			DEADDISTRACTOR = 0.05;
inline constexpr long FEWESTANSWERS = 10; // fewer answers are too few to judge
// Fewer answers than this say nothing of a distractor: with 10, one choice is already 10 %.
inline constexpr long DEADANSWERS = 20;

// Why a question may need a look, each by its own rule.
struct Flags {
	bool few = false;      // drawn fewer than FEWESTANSWERS times: no flag is raised
	bool hard = false;     // facility < TOOHARD
	bool easy = false;     // facility > TOOEASY
	bool weak = false;     // discrimination or D < LOWDISCRIMINATION
	bool checkkey = false; // discrimination < 0, or a wrong option that the upper group
			       // chose more often than the key
	bool keyrival[4] = {}; // the wrong options chosen more by the upper group than the key
	bool dead[4] = {};     // wrong options chosen by fewer than DEADDISTRACTOR of all answers,
			       // of a question of at least DEADANSWERS answers
	bool any() const;
};

// The flags of a question whose key is the letter key.
Flags flagsof(const Item &item, char key);

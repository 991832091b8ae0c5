/*
 * Computes the figures of item analysis from scores and marks. Item::add takes one answer at a
 * time, tallies it for all answers and for its upper or lower group, in the 1, -1, 0 coding that
 * upperlower returns, and feeds a Correlation; the figures are worked out from these sums on
 * demand. flagsof judges an Item as it stands, so call it after the last add. A figure that cannot
 * be given is NaN, which fails every < and > test.
 */
#include "statistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

const double NONE = std::nan("");

} // namespace

Summary summarize(std::vector<double> scores)
{
	Summary s;
	s.count = (long)scores.size();
	// Each early return below leaves the figures it has not reached as NaN: a single score has a
	// mean and a median but no SD.
	s.mean = s.median = s.sd = s.highest = s.lowest = s.skewness = s.kurtosis = NONE;
	if (scores.empty())
		return s;
	std::sort(scores.begin(), scores.end());
	double n = (double)s.count;
	s.lowest = scores.front();
	s.highest = scores.back();
	size_t half = scores.size() / 2;
	s.median = scores.size() % 2 ? scores[half] : (scores[half - 1] + scores[half]) / 2;
	s.mean = std::accumulate(scores.begin(), scores.end(), 0.0) / n;
	double m2 = 0, m3 = 0, m4 = 0;
	for (double x : scores) {
		double d = x - s.mean;
		m2 += d * d;
		m3 += d * d * d;
		m4 += d * d * d * d;
	}
	m2 /= n;
	m3 /= n;
	m4 /= n;
	if (s.count < 2)
		return s;
	double k2 = n * m2 / (n - 1);
	s.sd = std::sqrt(k2);
	if (k2 == 0)
		return s;
	if (s.count >= 3)
		s.skewness = n * n * m3 / ((n - 1) * (n - 2)) / std::pow(k2, 1.5);
	if (s.count >= 4)
		s.kurtosis = n * n * ((n + 1) * m4 - 3 * (n - 1) * m2 * m2) /
			     ((n - 1) * (n - 2) * (n - 3)) / (k2 * k2);
	return s;
}

void Correlation::add(double x, double y)
{
	n++;
	double dx = x - meanx;
	meanx += dx / n;
	double dy = y - meany;
	meany += dy / n;
	// dx is from the old mean and the other factor from the new one, so the means must be updated
	// before these sums.
	sxx += dx * (x - meanx);
	syy += dy * (y - meany);
	sxy += dx * (y - meany);
}

double Correlation::value() const
{
	// The divisors n - 1 cancel; a variance of 0 (every mark the same) leaves no figure.
	if (n < 2 || sxx <= 0 || syy <= 0)
		return NONE;
	return sxy / std::sqrt(sxx * syy);
}

std::vector<int8_t> upperlower(const std::vector<double> &scores)
{
	std::vector<int8_t> group(scores.size(), 0);
	// Ten scores give 2.7, so g is 3. g is at most half the scores, so the two ends never overlap.
	size_t g = (size_t)std::lround(0.27 * (double)scores.size());
	std::vector<size_t> order(scores.size());
	std::iota(order.begin(), order.end(), 0);
	std::stable_sort(order.begin(), order.end(),
			 [&](size_t a, size_t b) { return scores[a] < scores[b]; });
	for (size_t i = 0; i < g; i++) {
		group[order[i]] = -1;
		group[order[order.size() - 1 - i]] = 1;
	}
	return group;
}

double markvariance(long right, long s)
{
	if (s < 2)
		return NONE;
	double k = (double)right, n = (double)s;
	// A mark of 0 or 1 is its own square, so the sum of squared deviations is k - k * k / n: 3
	// right of 4 gives 0.75 / 3 = 0.25.
	return (k - k * k / n) / (n - 1);
}

double kr20(int p, double itemvariances, double totalvariance)
{
	if (p < 2 || !(totalvariance > 0))
		return NONE;
	return p / (p - 1.0) * (1 - itemvariances / totalvariance);
}

void Item::add(const ItemAnswer &a)
{
	Group groups[2] = {ALL, a.group > 0 ? UPPER : a.group < 0 ? LOWER : GROUPS};
	for (Group g : groups) {
		if (g == GROUPS)
			continue;
		answers[g]++;
		rights[g] += a.right;
		choices[g][a.choice]++;
	}
	// A single NaN would stay in the running means for good, so such an answer enters the tallies
	// only.
	if (!std::isnan(a.rest))
		rest.add(a.right, a.rest);
	if (a.complete) {
		krdrawn++;
		krright += a.right;
	}
}

double Item::facility() const
{
	return answers[ALL] > 0 ? (double)rights[ALL] / answers[ALL] : NONE;
}

double Item::upperlowerindex() const
{
	if (answers[UPPER] == 0 || answers[LOWER] == 0)
		return NONE;
	return (double)rights[UPPER] / answers[UPPER] - (double)rights[LOWER] / answers[LOWER];
}

bool Flags::any() const
{
	bool options = false;
	for (int i = 0; i < 4; i++)
		options |= keyrival[i] || dead[i];
	return hard || easy || weak || checkkey || options;
}

Flags flagsof(const Item &item, char key)
{
	Flags f;
	if (item.drawn() < FEWESTANSWERS) {
		f.few = true;
		return f;
	}
	double facility = item.facility(), r = item.discrimination(), d = item.upperlowerindex();
	f.hard = facility < TOOHARD;
	f.easy = facility > TOOEASY;
	f.weak = r < LOWDISCRIMINATION || d < LOWDISCRIMINATION; // false for a NaN
	f.checkkey = r < 0;
	int k = key - 'A';
	for (int i = 0; i < 4; i++) {
		if (i == k)
			continue;
		// A tie with the key is no rival, and a key outside A to D has none.
		f.keyrival[i] = k >= 0 && k < 4 && item.chosen(UPPER, i) > item.chosen(UPPER, k);
		f.checkkey |= f.keyrival[i];
		// With 40 answers the limit is 2: an option chosen once is dead, one chosen twice is not.
		f.dead[i] = item.drawn() >= DEADANSWERS &&
			    item.chosen(ALL, i) < DEADDISTRACTOR * (double)item.drawn();
	}
	return f;
}

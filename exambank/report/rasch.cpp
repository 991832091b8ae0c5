#include "rasch.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

void Responses::add(const std::vector<int> &items, const std::vector<bool> &right)
{
	for (size_t i = 0; i < items.size(); i++)
		codes.push_back((uint32_t)items[i] << 1 | (right[i] ? 1u : 0u));
	start.push_back(codes.size());
}

int RaschFit::fitted() const
{
	int n = 0;
	for (const RaschItem &item : items)
		n += !std::isnan(item.b);
	return n;
}

namespace {

const double NONE = std::nan("");

double probability(double theta, double b)
{
	return 1 / (1 + std::exp(b - theta));
}

// The attempts that answered the same fitted questions, by their raw score over them.
struct PaperSet {
	std::vector<int> items;   // the fitted questions, by their place among the fitted ones
	std::vector<long> scores; // how many of the set's attempts scored 0 to items.size()
};

// The attempts grouped by set: each attempt's set and its score over the set.
struct Grouping {
	std::vector<PaperSet> sets;
	std::vector<int> setof;   // of each attempt, -1 with no fitted answer
	std::vector<int> scoreof; // of each attempt
};

// Groups the attempts by the fitted questions each answered, place[item] being a question's
// place among the fitted ones or -1. A question answered twice in an attempt counts once, by
// its first answer.
Grouping group(const Responses &r, const std::vector<int> &place)
{
	Grouping g;
	std::unordered_map<std::string, int> byset;
	std::vector<std::pair<int, bool>> answers;
	std::string key;
	for (size_t n = 0; n < r.attempts(); n++) {
		answers.clear();
		for (size_t a = r.start[n]; a < r.start[n + 1]; a++) {
			int at = place[r.codes[a] >> 1];
			if (at >= 0)
				answers.push_back({at, (r.codes[a] & 1) != 0});
		}
		std::stable_sort(answers.begin(), answers.end(),
				 [](auto x, auto y) { return x.first < y.first; });
		answers.erase(std::unique(answers.begin(), answers.end(),
					  [](auto x, auto y) { return x.first == y.first; }),
			      answers.end());
		if (answers.empty()) {
			g.setof.push_back(-1);
			g.scoreof.push_back(0);
			continue;
		}
		key.clear();
		int score = 0;
		for (auto [item, right] : answers) {
			key.append((const char *)&item, sizeof item);
			score += right;
		}
		auto [found, added] = byset.try_emplace(key, (int)g.sets.size());
		if (added) {
			PaperSet s;
			for (auto [item, right] : answers)
				s.items.push_back(item);
			s.scores.assign(answers.size() + 1, 0);
			g.sets.push_back(std::move(s));
		}
		g.sets[found->second].scores[score]++;
		g.setof.push_back(found->second);
		g.scoreof.push_back(score);
	}
	return g;
}

// The elementary symmetric functions of a set's easinesses e, and what is needed of them
// without one or two of its questions.
class Symmetric {
public:
	explicit Symmetric(const std::vector<double> &e);
	double all(int order) const { return prefix[k][order]; }
	// gamma_order of the set without question i.
	double without(int i, int order) const;
	// gamma_order of the set without questions i and j, by the summation algorithm.
	double withouttwo(int i, int j, int order) const;

private:
	const std::vector<double> &e;
	int k;
	// prefix[m]: the functions of the first m questions; suffix[m]: of questions m to k - 1.
	std::vector<std::vector<double>> prefix, suffix;
};

Symmetric::Symmetric(const std::vector<double> &e)
	: e(e), k((int)e.size()), prefix(k + 1, std::vector<double>(k + 1)),
	  suffix(k + 2, std::vector<double>(k + 1))
{
	prefix[0][0] = 1;
	for (int m = 1; m <= k; m++) {
		prefix[m][0] = 1;
		for (int t = 1; t <= m; t++)
			prefix[m][t] = prefix[m - 1][t] + e[m - 1] * prefix[m - 1][t - 1];
	}
	suffix[k][0] = 1;
	for (int m = k - 1; m >= 0; m--) {
		suffix[m][0] = 1;
		for (int t = 1; t <= k - m; t++)
			suffix[m][t] = suffix[m + 1][t] + e[m] * suffix[m + 1][t - 1];
	}
}

double Symmetric::without(int i, int order) const
{
	if (order < 0)
		return 0;
	double sum = 0;
	for (int a = std::max(0, order - (k - i - 1)); a <= std::min(order, i); a++)
		sum += prefix[i][a] * suffix[i + 1][order - a];
	return sum;
}

double Symmetric::withouttwo(int i, int j, int order) const
{
	if (order < 0)
		return 0;
	std::vector<double> g(order + 1);
	g[0] = 1;
	int used = 0;
	for (int m = 0; m < k; m++) {
		if (m == i || m == j)
			continue;
		used++;
		for (int t = std::min(order, used); t >= 1; t--)
			g[t] += e[m] * g[t - 1];
	}
	return g[order];
}

// Adds what the attempts of set contribute, at difficulties b, to the expected count right of
// each question and to the information matrix (m by m, row by row).
void addset(const PaperSet &set, const std::vector<double> &b, std::vector<double> &expected,
	    std::vector<double> &info)
{
	int k = (int)set.items.size(), m = (int)b.size();
	// The easinesses scaled by their geometric mean, which leaves every ratio below as it is
	// and keeps the functions within range.
	double mean = 0;
	for (int item : set.items)
		mean += b[item];
	mean /= k;
	std::vector<double> e(k);
	for (int i = 0; i < k; i++)
		e[i] = std::exp(mean - b[set.items[i]]);
	Symmetric gamma(e);
	std::vector<double> without(k), p(k);
	for (int r = 1; r < k; r++) {
		double n = (double)set.scores[r];
		if (n == 0)
			continue;
		double all = gamma.all(r);
		for (int i = 0; i < k; i++) {
			without[i] = gamma.without(i, r - 1);
			p[i] = e[i] * without[i] / all;
			expected[set.items[i]] += n * p[i];
			info[set.items[i] * m + set.items[i]] += n * p[i] * (1 - p[i]);
		}
		for (int i = 0; i < k; i++)
			for (int j = i + 1; j < k; j++) {
				// gamma_{r-1} without i less that without j is (e_j - e_i) times
				// gamma_{r-2} without both; where the two are close the difference
				// cancels, and the sum is taken afresh.
				double two = std::abs(e[j] - e[i]) > 1e-3 * std::max(e[i], e[j])
						     ? (without[i] - without[j]) / (e[j] - e[i])
						     : gamma.withouttwo(i, j, r - 2);
				double pij = e[i] * e[j] * two / all;
				double c = n * (pij - p[i] * p[j]);
				info[set.items[i] * m + set.items[j]] += c;
				info[set.items[j] * m + set.items[i]] += c;
			}
	}
}

// The Cholesky factor of the m by m positive definite matrix a, in place; false when it is
// not positive definite.
bool cholesky(std::vector<double> &a, int m)
{
	for (int j = 0; j < m; j++) {
		double d = a[j * m + j];
		for (int t = 0; t < j; t++)
			d -= a[j * m + t] * a[j * m + t];
		if (!(d > 0))
			return false;
		a[j * m + j] = std::sqrt(d);
		for (int i = j + 1; i < m; i++) {
			double s = a[i * m + j];
			for (int t = 0; t < j; t++)
				s -= a[i * m + t] * a[j * m + t];
			a[i * m + j] = s / a[j * m + j];
		}
	}
	return true;
}

// Solves l l' x = v for the factor l.
std::vector<double> solve(const std::vector<double> &l, int m, std::vector<double> v)
{
	for (int i = 0; i < m; i++) {
		for (int t = 0; t < i; t++)
			v[i] -= l[i * m + t] * v[t];
		v[i] /= l[i * m + i];
	}
	for (int i = m - 1; i >= 0; i--) {
		for (int t = i + 1; t < m; t++)
			v[i] -= l[t * m + i] * v[t];
		v[i] /= l[i * m + i];
	}
	return v;
}

// The information matrix is singular along (1, ..., 1), the shift of every difficulty that
// leaves every probability as it is. Adding 11'/m makes it regular without touching the
// directions of sum zero: its inverse is then the pseudo-inverse plus 11'/m.
bool factor(std::vector<double> &info, int m)
{
	for (double &x : info)
		x += 1.0 / m;
	return cholesky(info, m);
}

// The expected counts right and the information matrix, factored, of every set of papers at
// difficulties b; false when the matrix cannot be factored.
bool factoredinformation(const Grouping &g, const std::vector<double> &b,
			 std::vector<double> &expected, std::vector<double> &info)
{
	int m = (int)b.size();
	expected.assign(m, 0);
	info.assign((size_t)m * m, 0);
	for (const PaperSet &s : g.sets)
		addset(s, b, expected, info);
	return factor(info, m);
}

// The CML difficulties of the fitted questions, with their standard errors; false when Newton's
// iterations do not converge.
bool estimate(const Grouping &g, const std::vector<long> &right, std::vector<double> &b,
	      std::vector<double> &se, int *iterations)
{
	int m = (int)right.size();
	std::vector<long> answers(m);
	for (const PaperSet &s : g.sets)
		for (size_t r = 0; r < s.scores.size(); r++)
			for (int item : s.items)
				answers[item] += s.scores[r];
	// Start from each question's log odds wrong, centred.
	b.assign(m, 0);
	for (int i = 0; i < m; i++)
		b[i] = std::log((answers[i] - right[i] + 0.5) / (right[i] + 0.5));
	double centre = std::accumulate(b.begin(), b.end(), 0.0) / m;
	for (double &x : b)
		x -= centre;
	std::vector<double> expected, info;
	for (*iterations = 1; *iterations <= 100; ++*iterations) {
		if (!factoredinformation(g, b, expected, info))
			return false;
		std::vector<double> gradient(m);
		for (int i = 0; i < m; i++)
			gradient[i] = expected[i] - right[i];
		std::vector<double> step = solve(info, m, gradient);
		double largest = 0;
		for (double x : step)
			largest = std::max(largest, std::abs(x));
		if (!std::isfinite(largest))
			return false;
		// A long step from a poor start is cut to one logit at most.
		double scale = largest > 1 ? 1 / largest : 1;
		for (int i = 0; i < m; i++)
			b[i] += scale * step[i];
		centre = std::accumulate(b.begin(), b.end(), 0.0) / m;
		for (double &x : b)
			x -= centre;
		if (largest < 1e-10)
			break;
	}
	if (*iterations > 100)
		return false;
	// The standard errors at the estimate, from the pseudo-inverse of the information.
	if (!factoredinformation(g, b, expected, info))
		return false;
	se.assign(m, 0);
	for (int i = 0; i < m; i++) {
		std::vector<double> unit(m);
		unit[i] = 1;
		se[i] = std::sqrt(std::max(0.0, solve(info, m, unit)[i] - 1.0 / m));
	}
	return true;
}

// The root of f, a decreasing function of theta, found by bisection.
template <class F> double root(F f)
{
	double low = -1, high = 1;
	while (f(low) < 0 && low > -1e3)
		low *= 2;
	while (f(high) > 0 && high < 1e3)
		high *= 2;
	for (int i = 0; i < 200 && high - low > 1e-12; i++) {
		double mid = (low + high) / 2;
		(f(mid) > 0 ? low : high) = mid;
	}
	return (low + high) / 2;
}

// The questions' difficulties of a set of fitted questions.
std::vector<double> difficulties(const PaperSet &set, const std::vector<double> &b)
{
	std::vector<double> of;
	for (int item : set.items)
		of.push_back(b[item]);
	return of;
}

// Leaves out of the fit each question whose answers, among those of the attempts that carry
// information, are all right or all wrong, until there are none: leaving one out can make an
// attempt all right or all wrong.
void exclude(const Responses &r, std::vector<RaschItem> &items)
{
	for (bool mixed = false;; mixed = true) {
		std::vector<int> place(items.size(), -1);
		int m = 0;
		for (size_t i = 0; i < items.size(); i++)
			if (items[i].excluded == RaschItem::FITTED)
				place[i] = m++;
		std::vector<long> answers(items.size()), right(items.size());
		for (size_t n = 0; n < r.attempts(); n++) {
			int k = 0, score = 0;
			for (size_t a = r.start[n]; a < r.start[n + 1]; a++)
				if (place[r.codes[a] >> 1] >= 0) {
					k++;
					score += r.codes[a] & 1;
				}
			if (mixed && (score == 0 || score == k))
				continue;
			for (size_t a = r.start[n]; a < r.start[n + 1]; a++) {
				answers[r.codes[a] >> 1]++;
				right[r.codes[a] >> 1] += r.codes[a] & 1;
			}
		}
		bool any = false;
		for (size_t i = 0; i < items.size(); i++) {
			RaschItem &item = items[i];
			if (item.excluded != RaschItem::FITTED || item.answers == 0)
				continue;
			if (answers[i] == 0)
				item.excluded = RaschItem::UNINFORMED;
			else if (right[i] == answers[i])
				item.excluded = mixed ? RaschItem::MIXEDRIGHT : RaschItem::ALLRIGHT;
			else if (right[i] == 0)
				item.excluded = mixed ? RaschItem::MIXEDWRONG : RaschItem::ALLWRONG;
			any |= item.excluded != RaschItem::FITTED;
		}
		if (!any && mixed)
			return;
	}
}

} // namespace

double information(const std::vector<double> &b, double theta)
{
	double sum = 0;
	for (double x : b) {
		double p = probability(theta, x);
		sum += p * (1 - p);
	}
	return sum;
}

double mlability(const std::vector<double> &b, int right)
{
	if (right <= 0 || right >= (int)b.size())
		return NONE;
	return root([&](double theta) {
		double sum = right;
		for (double x : b)
			sum -= probability(theta, x);
		return sum;
	});
}

double wleability(const std::vector<double> &b, int right)
{
	if (b.empty())
		return NONE;
	return root([&](double theta) {
		double sum = right, i = 0, j = 0;
		for (double x : b) {
			double p = probability(theta, x);
			sum -= p;
			i += p * (1 - p);
			j += p * (1 - p) * (1 - 2 * p);
		}
		return sum + j / (2 * i);
	});
}

RaschFit fitrasch(const Responses &r, long fewestattempts, long fewestanswers)
{
	RaschFit fit;
	fit.separation = NONE;
	fit.items.resize(r.items);
	for (uint32_t code : r.codes) {
		fit.items[code >> 1].answers++;
		fit.items[code >> 1].right += code & 1;
	}
	for (RaschItem &item : fit.items)
		item.b = item.se = item.infit = item.outfit = NONE;
	fit.persons.resize(r.attempts());
	for (RaschPerson &p : fit.persons)
		p.wle = p.wlese = p.ml = p.fair = NONE;
	if ((long)r.attempts() < fewestattempts) {
		fit.status = RaschFit::FEWATTEMPTS;
		return fit;
	}
	for (int i = 0; i < r.items; i++)
		if (fit.items[i].answers > 0 && fit.items[i].answers < fewestanswers) {
			fit.status = RaschFit::FEWANSWERS;
			fit.fewest = i;
			return fit;
		}
	exclude(r, fit.items);
	std::vector<int> place(r.items, -1), fitted;
	for (int i = 0; i < r.items; i++)
		if (fit.items[i].excluded == RaschItem::FITTED && fit.items[i].answers > 0) {
			place[i] = (int)fitted.size();
			fitted.push_back(i);
		}
	if (fitted.size() < 2) {
		fit.status = RaschFit::NOITEMS;
		return fit;
	}
	Grouping g = group(r, place);
	// The count right of each question over the attempts that carry information.
	std::vector<long> right(fitted.size());
	for (size_t n = 0; n < r.attempts(); n++) {
		int s = g.setof[n];
		if (s < 0 || g.scoreof[n] == 0 || g.scoreof[n] == (int)g.sets[s].items.size())
			continue;
		for (size_t a = r.start[n]; a < r.start[n + 1]; a++)
			if (place[r.codes[a] >> 1] >= 0)
				right[place[r.codes[a] >> 1]] += r.codes[a] & 1;
	}
	std::vector<double> b, se;
	if (!estimate(g, right, b, se, &fit.iterations)) {
		fit.status = RaschFit::DIVERGED;
		return fit;
	}
	for (size_t i = 0; i < fitted.size(); i++) {
		fit.items[fitted[i]].b = b[i];
		fit.items[fitted[i]].se = se[i];
	}
	// The abilities of each set's scores, worked once for each.
	std::vector<std::vector<RaschPerson>> abilities(g.sets.size());
	for (size_t s = 0; s < g.sets.size(); s++) {
		std::vector<double> of = difficulties(g.sets[s], b);
		for (int score = 0; score <= (int)of.size(); score++) {
			RaschPerson p;
			p.answered = (int)of.size();
			p.right = score;
			p.wle = p.wlese = p.ml = p.fair = NONE;
			if (g.sets[s].scores[score] > 0) {
				p.wle = wleability(of, score);
				p.wlese = 1 / std::sqrt(information(of, p.wle));
				p.ml = mlability(of, score);
				double sum = 0;
				for (double x : b)
					sum += probability(p.wle, x);
				p.fair = 100 * sum / (double)b.size();
			}
			abilities[s].push_back(p);
		}
	}
	std::vector<double> wle;
	double se2 = 0;
	for (size_t n = 0; n < r.attempts(); n++) {
		if (g.setof[n] < 0)
			continue;
		fit.persons[n] = abilities[g.setof[n]][g.scoreof[n]];
		wle.push_back(fit.persons[n].wle);
		se2 += fit.persons[n].wlese * fit.persons[n].wlese;
	}
	// Fit over the answers of the attempts not all right or all wrong, at their ML abilities.
	std::vector<double> z2(fitted.size()), residual2(fitted.size()), variance(fitted.size());
	std::vector<long> count(fitted.size());
	for (size_t n = 0; n < r.attempts(); n++) {
		double theta = fit.persons[n].ml;
		if (std::isnan(theta))
			continue;
		for (size_t a = r.start[n]; a < r.start[n + 1]; a++) {
			int i = place[r.codes[a] >> 1];
			if (i < 0)
				continue;
			double p = probability(theta, b[i]), d = (double)(r.codes[a] & 1) - p;
			z2[i] += d * d / (p * (1 - p));
			residual2[i] += d * d;
			variance[i] += p * (1 - p);
			count[i]++;
		}
	}
	for (size_t i = 0; i < fitted.size(); i++) {
		fit.items[fitted[i]].outfit = count[i] > 0 ? z2[i] / (double)count[i] : NONE;
		fit.items[fitted[i]].infit = count[i] > 0 ? residual2[i] / variance[i] : NONE;
	}
	if (wle.size() >= 2) {
		double mean = std::accumulate(wle.begin(), wle.end(), 0.0) / (double)wle.size();
		double var = 0;
		for (double x : wle)
			var += (x - mean) * (x - mean);
		var /= (double)(wle.size() - 1);
		if (var > 0)
			fit.separation = (var - se2 / (double)wle.size()) / var;
	}
	return fit;
}

namespace {

// The ranks of x from 1, ties given their mean rank.
std::vector<double> ranks(const std::vector<double> &x)
{
	std::vector<size_t> order(x.size());
	std::iota(order.begin(), order.end(), 0);
	std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return x[a] < x[b]; });
	std::vector<double> rank(x.size());
	for (size_t i = 0; i < order.size();) {
		size_t j = i;
		while (j + 1 < order.size() && x[order[j + 1]] == x[order[i]])
			j++;
		for (size_t t = i; t <= j; t++)
			rank[order[t]] = (double)(i + j) / 2 + 1;
		i = j + 1;
	}
	return rank;
}

} // namespace

double spearman(const std::vector<double> &x, const std::vector<double> &y)
{
	std::vector<double> rx = ranks(x), ry = ranks(y);
	double n = (double)x.size();
	if (n < 2)
		return NONE;
	double mx = std::accumulate(rx.begin(), rx.end(), 0.0) / n;
	double my = std::accumulate(ry.begin(), ry.end(), 0.0) / n;
	double sxy = 0, sxx = 0, syy = 0;
	for (size_t i = 0; i < rx.size(); i++) {
		sxy += (rx[i] - mx) * (ry[i] - my);
		sxx += (rx[i] - mx) * (rx[i] - mx);
		syy += (ry[i] - my) * (ry[i] - my);
	}
	return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : NONE;
}

// The Rasch fit against a class of five worked by brute force, against R's eRm over generated
// classes with random papers, and its rules for what it leaves out.
#include "../exambank/report/rasch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Five students, each answering three or four of four questions:
//
//	student  q1 q2 q3 q4
//	1        1  1  0  .
//	2        .  1  0  1
//	3        0  .  1  0
//	4        1  0  .  0
//	5        1  1  1  0
//
// The figures below were worked by this NumPy and SciPy script, which sums each attempt's
// conditional probability over every pattern of its score (no symmetric functions), maximises
// the likelihood with BFGS, and takes the standard errors from a finite-difference Hessian:
//
//	import itertools, numpy as np
//	from scipy.optimize import minimize, brentq
//	X = {0: {0: 1, 1: 1, 2: 0}, 1: {1: 1, 2: 0, 3: 1}, 2: {0: 0, 2: 1, 3: 0},
//	     3: {0: 1, 1: 0, 3: 0}, 4: {0: 1, 1: 1, 2: 1, 3: 0}}
//	def full(eta): return np.append(eta, -eta.sum())
//	def nll(eta):
//	    b = full(eta); total = 0
//	    for ans in X.values():
//	        items = sorted(ans); r = sum(ans.values())
//	        num = -sum(b[i] * ans[i] for i in items)
//	        den = sum(np.exp(-sum(b[i] * x for i, x in zip(items, pat)))
//	                  for pat in itertools.product([0, 1], repeat=len(items)) if sum(pat) == r)
//	        total += num - np.log(den)
//	    return -total
//	res = minimize(nll, np.zeros(3), method="BFGS", options={"gtol": 1e-12})
//	b = full(res.x)
//	h = 1e-4; H = np.zeros((3, 3))
//	for i in range(3):
//	    for j in range(3):
//	        e = np.eye(3) * h
//	        H[i, j] = (nll(res.x + e[i] + e[j]) - nll(res.x + e[i] - e[j])
//	                   - nll(res.x - e[i] + e[j]) + nll(res.x - e[i] - e[j])) / (4 * h * h)
//	W = np.vstack([np.eye(3), -np.ones(3)])
//	se = np.sqrt(np.diag(W @ np.linalg.inv(H) @ W.T))
//	P = lambda t, d: 1 / (1 + np.exp(d - t))
//	def ml(items, r): return brentq(lambda t: r - sum(P(t, b[i]) for i in items), -20, 20)
//	def wle(items, r):
//	    def f(t):
//	        p = np.array([P(t, b[i]) for i in items]); I = (p * (1 - p)).sum()
//	        J = (p * (1 - p) * (1 - 2 * p)).sum()
//	        return r - p.sum() + J / (2 * I)
//	    return brentq(f, -20, 20)
//	w, s, m = [], [], []
//	for n, ans in X.items():
//	    items = sorted(ans); r = sum(ans.values())
//	    t = wle(items, r); p = np.array([P(t, b[i]) for i in items])
//	    w.append(t); s.append(1 / np.sqrt((p * (1 - p)).sum())); m.append(ml(items, r))
//	fair = [100 * np.mean([P(t, x) for x in b]) for t in w]
//	out, inf = [], []
//	for i in range(4):
//	    z2 = []; num = den = 0
//	    for n, ans in X.items():
//	        if i in ans:
//	            p = P(m[n], b[i]); d = ans[i] - p
//	            z2.append(d * d / (p * (1 - p))); num += d * d; den += p * (1 - p)
//	    out.append(np.mean(z2)); inf.append(num / den)
//	v = np.var(w, ddof=1); separation = (v - np.mean(np.square(s))) / v
const int FIVE[5][4] = {{1, 1, 0, -1}, {-1, 1, 0, 1}, {0, -1, 1, 0}, {1, 0, -1, 0}, {1, 1, 1, 0}};
const double B[4] = {-0.901023, -0.65156, 0.419796, 1.132787};
const double SE[4] = {0.930667, 0.987608, 0.849574, 0.964702};
const double WLE[5] = {0.183196, 0.923222, -0.408008, -0.853248, 1.033339};
const double WLESE[5] = {1.243768, 1.265729, 1.29933, 1.287303, 1.178877};
const double ML[5] = {0.363917, 1.087106, -0.582384, -0.991464, 1.262775};
const double FAIR[5] = {54.1186, 69.0151, 41.5484, 32.5276, 71.0298};
const double OUTFIT[4] = {0.716764, 0.349316, 1.51232, 0.621253};
const double INFIT[4] = {0.881247, 0.417106, 1.474564, 0.80134};
const double SEPARATION = -1.341399;

// A class of rows of marks, -1 for a question not drawn.
Responses responses(const std::vector<std::vector<int>> &marks)
{
	Responses r;
	r.items = marks.empty() ? 0 : (int)marks[0].size();
	for (const auto &row : marks) {
		std::vector<int> items;
		std::vector<bool> right;
		for (size_t i = 0; i < row.size(); i++)
			if (row[i] >= 0) {
				items.push_back((int)i);
				right.push_back(row[i] == 1);
			}
		r.add(items, right);
	}
	return r;
}

std::vector<std::vector<int>> five()
{
	std::vector<std::vector<int>> marks;
	for (const auto &row : FIVE)
		marks.push_back(std::vector<int>(row, row + 4));
	return marks;
}

TEST(Rasch, AClassOfFiveAsWorkedByBruteForce)
{
	RaschFit fit = fitrasch(responses(five()), 5, 4);
	ASSERT_EQ(fit.status, RaschFit::FITTED);
	for (int i = 0; i < 4; i++) {
		EXPECT_NEAR(fit.items[i].b, B[i], 1e-5) << i;
		EXPECT_NEAR(fit.items[i].se, SE[i], 1e-4) << i;
		EXPECT_NEAR(fit.items[i].outfit, OUTFIT[i], 1e-5) << i;
		EXPECT_NEAR(fit.items[i].infit, INFIT[i], 1e-5) << i;
	}
	EXPECT_TRUE(fit.items[1].misfit()); // infit 0.42 < 0.5
	EXPECT_TRUE(fit.items[2].misfit()); // outfit 1.51 > 1.5
	EXPECT_FALSE(fit.items[0].misfit());
	for (int n = 0; n < 5; n++) {
		EXPECT_NEAR(fit.persons[n].wle, WLE[n], 1e-5) << n;
		EXPECT_NEAR(fit.persons[n].wlese, WLESE[n], 1e-5) << n;
		EXPECT_NEAR(fit.persons[n].ml, ML[n], 1e-5) << n;
		EXPECT_NEAR(fit.persons[n].fair, FAIR[n], 1e-3) << n;
	}
	EXPECT_NEAR(fit.separation, SEPARATION, 1e-5);
	// Students 1 and 4 both scored 2 of 3, and student 1 drew the harder questions.
	EXPECT_GT(fit.persons[0].fair, fit.persons[3].fair);
}

TEST(Rasch, TooFewAttemptsOrAnswersGiveNoFit)
{
	// Five students under the least of 30; and the same five six times over with a fifth
	// question answered by one of them.
	EXPECT_EQ(fitrasch(responses(five())).status, RaschFit::FEWATTEMPTS);
	std::vector<std::vector<int>> marks;
	for (int copy = 0; copy < 6; copy++)
		for (auto row : five()) {
			row.push_back(-1);
			marks.push_back(row);
		}
	marks[7][4] = 1;
	RaschFit fit = fitrasch(responses(marks));
	EXPECT_EQ(fit.status, RaschFit::FEWANSWERS);
	EXPECT_EQ(fit.fewest, 4);
	EXPECT_TRUE(std::isnan(fit.persons[0].fair));
	marks[7][4] = -1;
	EXPECT_EQ(fitrasch(responses(marks)).status, RaschFit::FITTED);
}

TEST(Rasch, QuestionsThatCannotBePlacedAreLeftOut)
{
	// The class of five with a question everyone right, one everyone wrong, and one that only
	// student 5 got right: once student 5, all right on the others, is set aside as all right,
	// it is all wrong in the rest, and student 5's score over the fitted questions changes.
	std::vector<std::vector<int>> marks = five();
	for (auto &row : marks)
		row.insert(row.end(), {1, 0, 0});
	marks[4][2] = 1;
	marks[4][3] = 1;
	marks[4][6] = 1;
	RaschFit fit = fitrasch(responses(marks), 5, 4);
	ASSERT_EQ(fit.status, RaschFit::FITTED);
	EXPECT_EQ(fit.items[4].excluded, RaschItem::ALLRIGHT);
	EXPECT_EQ(fit.items[5].excluded, RaschItem::ALLWRONG);
	EXPECT_EQ(fit.items[6].excluded, RaschItem::MIXEDWRONG);
	EXPECT_TRUE(std::isnan(fit.items[4].b));
	EXPECT_EQ(fit.fitted(), 4);
	double sum = 0;
	for (int i = 0; i < 4; i++)
		sum += fit.items[i].b;
	EXPECT_NEAR(sum, 0, 1e-9);
	// Student 5, all four right now, has a finite WLE and no ML.
	EXPECT_EQ(fit.persons[4].right, 4);
	EXPECT_TRUE(std::isnan(fit.persons[4].ml));
	EXPECT_TRUE(std::isfinite(fit.persons[4].wle));
	EXPECT_GT(fit.persons[4].fair, 80);
}

TEST(Rasch, AbilitiesSolveTheirEquations)
{
	std::vector<double> b = {-1.5, -0.2, 0.3, 2.0, 0.8};
	for (int r = 0; r <= 5; r++) {
		double w = wleability(b, r), sum = 0, i = 0, j = 0;
		for (double x : b) {
			double p = 1 / (1 + std::exp(x - w));
			sum += p;
			i += p * (1 - p);
			j += p * (1 - p) * (1 - 2 * p);
		}
		EXPECT_NEAR(r - sum + j / (2 * i), 0, 1e-9) << r;
		EXPECT_NEAR(information(b, w), i, 1e-12);
		if (r == 0 || r == 5) {
			EXPECT_TRUE(std::isnan(mlability(b, r)));
			continue;
		}
		double m = mlability(b, r), expected = 0;
		for (double x : b)
			expected += 1 / (1 + std::exp(x - m));
		EXPECT_NEAR(expected, r, 1e-9);
		// Warm's estimate lies between the ML one and the centre.
		EXPECT_LT(std::abs(w), std::abs(m) + 1e-12);
	}
}

TEST(Rasch, SpearmanGivesTiesTheirMeanRank)
{
	// scipy.stats.spearmanr([1, 2, 2, 3, 5], [2, 1, 4, 4, 9]).statistic = 0.7631578947
	EXPECT_NEAR(spearman({1, 2, 2, 3, 5}, {2, 1, 4, 4, 9}), 0.7631578947, 1e-9);
	EXPECT_TRUE(std::isnan(spearman({1, 1, 1}, {1, 2, 3})));
}

// A class with random papers drawn from a seeded generator: abilities and difficulties from
// the normal distribution, each student answering drawn of the questions.
// A class of students of normal abilities, each answering drawn of the questions: a paper of
// its own, or with forms > 0 one of that many papers drawn at random, as a bank printed in forms.
std::vector<std::vector<int>> generated(unsigned seed, int students, int questions, int drawn,
					int forms = 0)
{
	std::mt19937 random(seed);
	std::normal_distribution<double> normal(0, 1);
	std::uniform_real_distribution<double> uniform(0, 1);
	std::vector<double> b(questions);
	for (double &x : b)
		x = normal(random);
	auto paper = [&] {
		std::vector<int> order(questions);
		for (int i = 0; i < questions; i++)
			order[i] = i;
		std::shuffle(order.begin(), order.end(), random);
		order.resize(drawn);
		return order;
	};
	std::vector<std::vector<int>> papers;
	for (int f = 0; f < forms; f++)
		papers.push_back(paper());
	std::vector<std::vector<int>> marks;
	for (int n = 0; n < students; n++) {
		double theta = normal(random);
		std::vector<int> own = forms > 0 ? papers[n % forms] : paper();
		std::vector<int> row(questions, -1);
		for (int i : own)
			row[i] = uniform(random) < 1 / (1 + std::exp(b[i] - theta));
		marks.push_back(row);
	}
	return marks;
}

// The output of a command, or empty when it fails.
std::string run(const std::string &command)
{
	FILE *p = popen(command.c_str(), "r");
	if (p == nullptr)
		return "";
	std::string out;
	char buf[4096];
	for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
		out.append(buf, n);
	return pclose(p) == 0 ? out : "";
}

// The figures named name in eRm's output, one line "name v1 v2 ...".
std::vector<double> figures(const std::string &out, const std::string &name)
{
	std::istringstream lines(out);
	for (std::string line; std::getline(lines, line);) {
		std::istringstream words(line);
		std::string first;
		words >> first;
		if (first != name)
			continue;
		std::vector<double> values;
		for (std::string w; words >> w;)
			values.push_back(w == "NA" ? std::nan("") : std::stod(w));
		return values;
	}
	return {};
}

const char ERM[] = R"(suppressMessages(library(eRm))
X <- as.matrix(read.csv(commandArgs(TRUE)[1]))
m <- RM(X, se = TRUE, sum0 = TRUE)
pp <- suppressWarnings(person.parameter(m))
f <- suppressWarnings(capture.output(fit <- itemfit(pp)))
options(digits = 15)
cat("b", -m$betapar, "\n")
cat("se", m$se.beta, "\n")
cat("infit", fit$i.infitMSQ, "\n")
cat("outfit", fit$i.outfitMSQ, "\n")
cat("theta", pp$theta.table[, 1], "\n")
)";

struct Class {
	unsigned seed;
	int students, questions, drawn;
	int forms; // papers drawn from this many; 0 for a paper each
};

class AgainstERm : public testing::TestWithParam<Class> {};

// Classes over 30 to 300 students, 20 to 50 questions and 10 to 30 drawn. eRm's RM() takes a
// CML fit for each pattern of missing answers, minutes for a few hundred papers each its own
// (a quarter of an hour for 300 papers of 30 of 50 questions): the small classes have a paper
// each, the large ones papers drawn from 30 forms, as a bank is printed, which is the same
// fit over fewer patterns. Each class is a test of its own that ctest runs beside the others.
INSTANTIATE_TEST_SUITE_P(Classes, AgainstERm,
			 testing::Values(Class{1, 30, 20, 10, 0}, Class{2, 30, 50, 30, 0},
					 Class{3, 120, 35, 18, 30}, Class{4, 300, 20, 15, 30},
					 Class{5, 300, 50, 30, 30}, Class{7, 100, 40, 10, 30}),
			 [](const testing::TestParamInfo<Class> &info) {
				 const Class &c = info.param;
				 return std::to_string(c.students) + "students" +
					std::to_string(c.questions) + "questions" +
					std::to_string(c.drawn) + "drawn" +
					(c.forms > 0 ? std::to_string(c.forms) + "forms" : "");
			 });

TEST_P(AgainstERm, FitsAsRMItemfitAndPersonParameter)
{
	if (run("Rscript -e 'suppressMessages(library(eRm))' >/dev/null 2>&1 && echo yes") != "yes\n")
		GTEST_SKIP() << "R or its eRm package is not installed (.ci/deps --tests installs them)";
	const Class c = GetParam();
	std::vector<std::vector<int>> marks = generated(c.seed, c.students, c.questions, c.drawn, c.forms);
	char dir[] = "/tmp/rasch_test.XXXXXX";
	ASSERT_NE(mkdtemp(dir), nullptr);
	std::string csv = std::string(dir) + "/marks.csv", script = std::string(dir) + "/fit.R";
	{
		std::ofstream out(csv);
		for (int i = 0; i < c.questions; i++)
			out << (i ? "," : "") << "q" << i;
		out << "\n";
		for (const auto &row : marks) {
			for (int i = 0; i < c.questions; i++)
				out << (i ? "," : "") << (row[i] < 0 ? "NA" : std::to_string(row[i]));
			out << "\n";
		}
		std::ofstream(script) << ERM;
	}
	std::string out = run("Rscript " + script + " " + csv + " 2>/dev/null");
	std::remove(csv.c_str());
	std::remove(script.c_str());
	rmdir(dir);
	ASSERT_FALSE(out.empty()) << "eRm failed";

	RaschFit fit = fitrasch(responses(marks));
	ASSERT_EQ(fit.status, RaschFit::FITTED);
	// The generator draws no question that everyone got right or wrong, which eRm would drop.
	ASSERT_EQ(fit.fitted(), c.questions);
	std::vector<double> b = figures(out, "b"), se = figures(out, "se"),
			    infit = figures(out, "infit"), outfit = figures(out, "outfit"),
			    theta = figures(out, "theta");
	ASSERT_EQ((int)b.size(), c.questions);
	ASSERT_EQ((int)theta.size(), c.students);
	for (int i = 0; i < c.questions; i++) {
		EXPECT_NEAR(fit.items[i].b, b[i], 0.01) << "question " << i;
		EXPECT_NEAR(fit.items[i].se / se[i], 1, 0.02) << "question " << i;
		EXPECT_NEAR(fit.items[i].infit, infit[i], 0.01) << "question " << i;
		EXPECT_NEAR(fit.items[i].outfit, outfit[i], 0.01) << "question " << i;
	}
	for (int n = 0; n < c.students; n++) {
		const RaschPerson &p = fit.persons[n];
		if (std::isnan(p.ml))
			continue; // all right or all wrong: eRm interpolates, the WLE is checked below
		EXPECT_NEAR(p.ml, theta[n], 0.01) << "student " << n;
	}
	// Each WLE against its equation worked directly over the student's own questions.
	for (int n = 0; n < c.students; n++) {
		double sum = 0, i = 0, j = 0, score = 0;
		for (int q = 0; q < c.questions; q++) {
			if (marks[n][q] < 0)
				continue;
			double p = 1 / (1 + std::exp(fit.items[q].b - fit.persons[n].wle));
			score += marks[n][q];
			sum += p;
			i += p * (1 - p);
			j += p * (1 - p) * (1 - 2 * p);
		}
		EXPECT_NEAR(score - sum + j / (2 * i), 0, 1e-8) << "student " << n;
		EXPECT_NEAR(fit.persons[n].wlese, 1 / std::sqrt(i), 1e-9) << "student " << n;
	}
}

} // namespace

// The Rasch model fitted to a class's answers, for fair scores when each student's paper is
// drawn at random: P(right) = exp(theta - b) / (1 + exp(theta - b)). No input or output here.
//
// The questions' difficulties b are estimated by conditional maximum likelihood: an attempt's
// raw score over the set of questions it answered is conditioned on, so that its ability drops
// out and papers of any make-up enter as they are. Attempts are grouped by their set, and
// within a set by their score, so that the work grows with the distinct sets, not with the
// attempts. The students' abilities are then Warm's weighted likelihood estimates, finite for
// every score, with the plain maximum likelihood ones beside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The counted answers of a class, attempt by attempt.
struct Responses {
	int items = 0; // the questions, numbered from 0
	// Attempt n's answers are codes[start[n]] to codes[start[n + 1] - 1], each the question's
	// number shifted left once, or'ed with 1 when right.
	std::vector<size_t> start = {0};
	std::vector<uint32_t> codes;
	size_t attempts() const { return start.size() - 1; }
	// Adds an attempt of the questions items, right[i] for items[i].
	void add(const std::vector<int> &items, const std::vector<bool> &right);
};

// The fewest counted attempts, and the fewest answers of every question, that a fit needs.
inline constexpr long RASCHATTEMPTS = 30, RASCHANSWERS = 10;
// Linacre's range of mean squares productive for measurement.
inline constexpr double FITLOW = 0.5, FITHIGH = 1.5;

struct RaschItem {
	long answers = 0, right = 0; // all its counted answers
	// Why it is out of the fit: every answer right or wrong; every answer right or wrong once
	// the attempts all right or all wrong are set aside, which carry no information; or
	// answered in those attempts only.
	enum Excluded { FITTED, ALLRIGHT, ALLWRONG, MIXEDRIGHT, MIXEDWRONG, UNINFORMED };
	Excluded excluded = FITTED;
	double b, se;         // logits, the fitted ones summing to 0; NaN when out of the fit
	double infit, outfit; // mean squares over the attempts not all right or all wrong
	bool misfit() const { return infit < FITLOW || infit > FITHIGH || outfit < FITLOW ||
				     outfit > FITHIGH; }
};

struct RaschPerson {
	int answered = 0, right = 0; // of the fitted questions
	double wle, wlese; // Warm's estimate and 1 / sqrt(information) there; NaN with no answer
	double ml;         // the maximum likelihood estimate; NaN for all right or all wrong
	double fair;       // 100 * mean over the fitted questions of P(wle, b): 等值分
};

struct RaschFit {
	enum Status { FITTED, FEWATTEMPTS, FEWANSWERS, NOITEMS, DIVERGED } status = FITTED;
	int fewest = -1; // with FEWANSWERS, a question answered fewer than RASCHANSWERS times
	int iterations = 0;
	std::vector<RaschItem> items;
	std::vector<RaschPerson> persons; // one for each attempt of the responses
	// (var(wle) - mean(wlese^2)) / var(wle) over the attempts with a fitted answer; NaN when the
	// abilities do not vary.
	double separation;
	int fitted() const; // the questions with a difficulty
};

// The fit of the model to responses, or the status that says why there is none; the least
// counts may be lowered for a class worked by hand.
RaschFit fitrasch(const Responses &responses, long fewestattempts = RASCHATTEMPTS,
		  long fewestanswers = RASCHANSWERS);

// The abilities that solve, over the questions of difficulties b answered with score right,
// the likelihood equation (ML) or Warm's weighted one (WLE); the information sum P (1 - P) at
// theta. ML is NaN for a score of 0 or of every question.
double mlability(const std::vector<double> &b, int right);
double wleability(const std::vector<double> &b, int right);
double information(const std::vector<double> &b, double theta);

// Spearman's rank correlation of x and y, ties given their mean rank; NaN when either does not
// vary.
double spearman(const std::vector<double> &x, const std::vector<double> &y);

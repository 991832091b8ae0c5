// The figures that need every counted answer at hand, taken from the rows readlogs stores: the
// times of each question's answers and the rapid guesses among them, and the Rasch fit.
#include "attemptlog.h"

#include <algorithm>
#include <numeric>

namespace {

// The NT10 threshold of a question whose answers took mean milliseconds: 10 % of the mean, and
// never more than 10 seconds.
double nt10(double mean)
{
	// A mean of 45,000 ms gives a threshold of 4,500 ms; a mean of 150,000 ms would give 15,000
	// and is held at 10,000.
	return std::min(0.1 * mean, 10000.0);
}

} // namespace

// Works in two passes over each bank, because an answer can be judged rapid only once the mean
// over all its question's timed answers is known. The counters are added to, not reset, so a
// second call on the same Results would count twice.
void answertimes(Results &r)
{
	for (BankResults &bank : r.banks) {
		std::vector<std::vector<uint32_t>> times(bank.questions.size());
		for (size_t slot = 0; slot < bank.codes.size(); slot++)
			if (bank.codes[slot] != UINT32_MAX && bank.times[slot] != UINT32_MAX)
				times[bank.codes[slot] >> 1].push_back(bank.times[slot]);
		for (size_t i = 0; i < bank.questions.size(); i++) {
			LoggedQuestion &q = bank.questions[i];
			std::vector<uint32_t> &t = times[i];
			q.timed = (long)t.size();
			q.meantime = q.mediantime = NAN;
			if (t.empty())
				continue;
			q.meantime = std::accumulate(t.begin(), t.end(), 0.0) / (double)t.size();
			size_t half = t.size() / 2;
			// Leaves the upper middle value at half and nothing greater before it, so with an even
			// count the other middle value is the largest of the front part: 4000, 9000, 2000,
			// 7000 gives 7000 and 4000, median 5500.
			std::nth_element(t.begin(), t.begin() + half, t.end());
			q.mediantime = t[half];
			if (t.size() % 2 == 0)
				q.mediantime = (q.mediantime + *std::max_element(t.begin(), t.begin() + half)) / 2;
			q.rapidbelow = nt10(q.meantime);
		}
		for (size_t row = 0; row < bank.rows.size(); row++) {
			Attempt &a = r.attempts[bank.rows[row]];
			for (size_t slot = bank.start[row]; slot < bank.start[row + 1]; slot++) {
				if (bank.codes[slot] == UINT32_MAX || bank.times[slot] == UINT32_MAX)
					continue;
				LoggedQuestion &q = bank.questions[bank.codes[slot] >> 1];
				a.timed++;
				if (bank.times[slot] < q.rapidbelow) {
					a.rapid++;
					q.rapid++;
					bank.rapid++;
				}
			}
		}
	}
}

// With droprapid this compares against rapidbelow, so answertimes must have run first.
void fairscores(Results &r, bool droprapid)
{
	for (BankResults &bank : r.banks) {
		Responses answers;
		answers.items = (int)bank.questions.size();
		for (size_t row = 0; row < bank.rows.size(); row++) {
			for (size_t slot = bank.start[row]; slot < bank.start[row + 1]; slot++) {
				if (bank.codes[slot] == UINT32_MAX)
					continue;
				const LoggedQuestion &q = bank.questions[bank.codes[slot] >> 1];
				// An answer with no recorded time cannot be judged and stays in the fit.
				if (droprapid && bank.times[slot] != UINT32_MAX && bank.times[slot] < q.rapidbelow) {
					bank.dropped++;
					continue;
				}
				answers.codes.push_back(bank.codes[slot]);
			}
			// Pushed even for a row with no answers left, so that persons[row] below still belongs
			// to bank.rows[row].
			answers.start.push_back(answers.codes.size());
		}
		bank.rasch = fitrasch(answers);
		for (size_t i = 0; i < bank.questions.size(); i++)
			bank.questions[i].rasch = bank.rasch.items[i];
		std::vector<double> raw, fair;
		for (size_t row = 0; row < bank.rows.size(); row++) {
			Attempt &a = r.attempts[bank.rows[row]];
			const RaschPerson &p = bank.rasch.persons[row];
			a.wle = p.wle;
			a.wlese = p.wlese;
			a.fair = p.fair;
			// After a failed fit every fair is NaN, both lists stay empty and spearman returns
			// NaN.
			if (!std::isnan(p.fair)) {
				raw.push_back(a.score());
				fair.push_back(p.fair);
			}
		}
		bank.spearman = spearman(raw, fair);
	}
}

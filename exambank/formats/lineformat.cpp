/*
 * Gates questions on both ways: import needs exactly four options, as takeanswered takes arrays of
 * four, and export needs a valid answer letter.
 */
#include "lineformat.h"

bool fouroptions(int count, long start, Diagnostics &d)
{
	if (count == 4)
		return true;
	d.warning(start, "题目有" + std::to_string(count) +
				 "个选项,只导入恰有四个选项的单选题,跳过");
	return false;
}

void takeanswered(long start, char answer, std::string_view question,
		  const std::string (&options)[4], const long (&lines)[4], Diagnostics &d,
		  const Take &take)
{
	Question q;
	q.line = start;
	// Stored unchecked, so the caller must pass 'A' to 'D'.
	q.record.answer = answer;
	storequestion(q, question, options, lines, OPTIONNAMES, d, take);
}

bool exportablefields(const Test &r, long number, Diagnostics &d)
{
	// Returns before the fields are checked, so a bad letter hides their errors.
	if (r.answer < 'A' || r.answer > 'D') {
		d.error(number, "答案不是A到D中的字母");
		return false;
	}
	return keepsfields(r, OPTIONNAMES, number, d);
}

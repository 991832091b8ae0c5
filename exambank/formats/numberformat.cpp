// Excel's number formats, as far as teachers' sheets use them. A format code is up to four
// sections split by ';' (positive, negative, zero, text); a section is placeholders of digits
// (0 # ?) with a point, commas, percent signs, an exponent or a fraction bar, or codes of a date
// and time (y m d h s, AM/PM), among literal text ("年", \x, $, blanks). Numbers are rounded as
// Excel rounds them: half away from zero, on the fifteen significant digits it keeps.
#include "numberformat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

struct Token {
	enum Kind {
		LITERAL,  // text shown as it is
		DIGIT,    // a placeholder of a digit: '0', '#' or '?'
		POINT,    // the decimal point
		COMMA,    // thousands separator
		PERCENT,  // the number times 100, and a '%'
		EXPONENT, // "E+" or "E-"
		SLASH,    // a fraction's bar, or a date's '/'
		DATE,     // a run of one date or time letter: "yyyy", "m", "dd", "aaaa" ...
		ELAPSED,  // "[h]", "[mm]", "[ss]": the whole time elapsed
		AMPM,     // "AM/PM", "A/P" or "上午/下午"
		GENERAL,  // the number as General shows it ("General", or "@" of a text format)
	} kind;
	std::string text;
};

using Section = std::vector<Token>;

bool startsnocase(std::string_view s, std::string_view prefix)
{
	return s.size() >= prefix.size() && strncasecmp(s.data(), prefix.data(), prefix.size()) == 0;
}

// The bytes of the UTF-8 character at the start of s.
size_t characterbytes(std::string_view s)
{
	unsigned char c = s[0];
	size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
	return std::min(n, s.size());
}

// Reads what a bracket holds: an elapsed time, a currency symbol, a colour, a locale. False for
// a condition ([>100]) or a locale's own format ([$-F800]), which are beyond this.
bool bracket(std::string_view inside, Section &out)
{
	std::string lower;
	for (char c : inside)
		lower += (char)tolower((unsigned char)c);
	if (!lower.empty() && lower.find_first_not_of(lower[0]) == std::string::npos &&
	    (lower[0] == 'h' || lower[0] == 'm' || lower[0] == 's')) {
		out.push_back({Token::ELAPSED, lower});
		return true;
	}
	if (inside.starts_with('$')) {
		std::string_view rest = inside.substr(1);
		std::string_view symbol = rest.substr(0, rest.find('-'));
		std::string_view locale = rest.substr(std::min(rest.size(), symbol.size() + 1));
		// [$-F800] and [$-F400] stand for the system's long date and time, beyond this.
		if (locale.find_first_not_of("0123456789ABCDEFabcdef") != std::string_view::npos ||
		    startsnocase(locale, "F800") || startsnocase(locale, "F400"))
			return false;
		if (!symbol.empty())
			out.push_back({Token::LITERAL, std::string(symbol)});
		return true;
	}
	static const char *const colours[] = {"black", "blue",  "cyan",  "green",
					      "magenta", "red", "white", "yellow"};
	for (const char *c : colours)
		if (lower == c)
			return true;
	return lower.starts_with("color") && lower.size() > 5 &&
	       lower.find_first_not_of("0123456789", 5) == std::string::npos;
}

// Splits a format code into its sections of tokens; false for what is not known here.
bool tokenize(std::string_view code, std::vector<Section> &sections)
{
	sections.assign(1, {});
	while (!code.empty()) {
		Section &out = sections.back();
		char c = code[0];
		size_t n = 1;
		if (c == ';') {
			if (sections.size() == 4)
				return false;
			sections.emplace_back();
		} else if (c == '"') {
			size_t end = code.find('"', 1);
			if (end == std::string_view::npos)
				return false;
			out.push_back({Token::LITERAL, std::string(code.substr(1, end - 1))});
			n = end + 1;
		} else if (c == '\\' && code.size() > 1) {
			n = 1 + characterbytes(code.substr(1));
			out.push_back({Token::LITERAL, std::string(code.substr(1, n - 1))});
		} else if (c == '_' && code.size() > 1) {
			// The width of the next character as a blank, as in "#,##0_)".
			n = 1 + characterbytes(code.substr(1));
			out.push_back({Token::LITERAL, " "});
		} else if (c == '*' && code.size() > 1) {
			// The next character repeated to fill the column: nothing in a field.
			n = 1 + characterbytes(code.substr(1));
		} else if (c == '[') {
			size_t end = code.find(']');
			if (end == std::string_view::npos || !bracket(code.substr(1, end - 1), out))
				return false;
			n = end + 1;
		} else if (startsnocase(code, "General")) {
			out.push_back({Token::GENERAL, ""});
			n = 7;
		} else if (c == '@') {
			out.push_back({Token::GENERAL, ""});
		} else if (startsnocase(code, "AM/PM") || startsnocase(code, "A/P")) {
			n = startsnocase(code, "A/P") ? 3 : 5;
			out.push_back({Token::AMPM, std::string(code.substr(0, n))});
		} else if (code.starts_with("上午/下午")) {
			n = strlen("上午/下午");
			out.push_back({Token::AMPM, "上午/下午"});
		} else if (c == '0' || c == '#' || c == '?') {
			out.push_back({Token::DIGIT, std::string(1, c)});
		} else if (c == '.') {
			out.push_back({Token::POINT, "."});
		} else if (c == ',') {
			out.push_back({Token::COMMA, ","});
		} else if (c == '%') {
			out.push_back({Token::PERCENT, "%"});
		} else if ((c == 'E' || c == 'e') && code.size() > 1 && (code[1] == '+' || code[1] == '-')) {
			out.push_back({Token::EXPONENT, std::string(code.substr(0, 2))});
			n = 2;
		} else if (c == '/') {
			out.push_back({Token::SLASH, "/"});
		} else if (c >= '1' && c <= '9') {
			// A fixed denominator ("?/4", "?/16"), or a digit shown as it is.
			while (n < code.size() && code[n] >= '0' && code[n] <= '9')
				n++;
			out.push_back({Token::LITERAL, std::string(code.substr(0, n))});
		} else if (strchr("ymdhsaYMDHSA", c) != nullptr) {
			char lower = (char)tolower((unsigned char)c);
			while (n < code.size() && tolower((unsigned char)code[n]) == lower)
				n++;
			if (lower == 'a' && n < 3)
				return false;
			out.push_back({Token::DATE, std::string(n, lower)});
		} else if ((unsigned char)c >= 0x80 || strchr(" $-+()/:!^&'~{}<>=", c) != nullptr) {
			n = characterbytes(code);
			out.push_back({Token::LITERAL, std::string(code.substr(0, n))});
		} else {
			return false;
		}
		code.remove_prefix(n);
	}
	return true;
}

bool has(const Section &s, Token::Kind kind)
{
	return std::any_of(s.begin(), s.end(), [&](const Token &t) { return t.kind == kind; });
}

// x >= 0 rounded to decimals places as Excel rounds it: its integer digits, without leading
// zeros (empty for none), and its decimals digits after the point.
void rounded(double x, int decimals, std::string &whole, std::string &fraction)
{
	char buf[32];
	snprintf(buf, sizeof buf, "%.14e", x);
	std::string digits = std::string(1, buf[0]) + std::string(buf + 2, 14);
	long point = x == 0 ? 1 : strtol(strchr(buf, 'e') + 1, nullptr, 10) + 1;
	if (point < 0) {
		digits.insert(0, (size_t)-point, '0');
		point = 0;
	}
	size_t keep = (size_t)point + (size_t)decimals;
	if (digits.size() <= keep)
		digits.append(keep + 1 - digits.size(), '0');
	bool up = digits[keep] >= '5';
	digits.resize(keep);
	for (size_t i = keep; up && i-- > 0;) {
		up = digits[i] == '9';
		digits[i] = up ? '0' : (char)(digits[i] + 1);
	}
	if (up) {
		digits = "1" + digits;
		point++;
	}
	whole = digits.substr(0, (size_t)point);
	whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
	fraction = digits.substr((size_t)point);
}

// digits with a comma between each three, from the right.
std::string grouped(const std::string &digits)
{
	std::string out;
	for (size_t i = 0; i < digits.size(); i++) {
		if (i > 0 && (digits.size() - i) % 3 == 0)
			out += ',';
		out += digits[i];
	}
	return out;
}

// The placeholders of a run of digits, as a pattern ("0", "#", "?").
std::string pattern(const Section &s, size_t from, size_t to)
{
	std::string p;
	for (size_t i = from; i < to; i++)
		if (s[i].kind == Token::DIGIT)
			p += s[i].text;
	return p;
}

// The integer part of a number for the placeholders of pattern: at least as many digits as it
// has zeros.
std::string integerpart(std::string digits, const std::string &placeholders, bool commas)
{
	size_t zeros = (size_t)std::count(placeholders.begin(), placeholders.end(), '0');
	if (digits.size() < zeros)
		digits.insert(0, zeros - digits.size(), '0');
	return commas ? grouped(digits) : digits;
}

// The decimals for the placeholders of pattern: a zero at the end dropped for '#', a blank
// for '?'.
std::string decimalpart(std::string digits, const std::string &placeholders)
{
	for (size_t i = digits.size(); i-- > 0 && digits[i] == '0' && placeholders[i] != '0';) {
		if (placeholders[i] == '#')
			digits.erase(i);
		else
			digits[i] = ' ';
	}
	return digits;
}

// The literal text of tokens from to to.
std::string literals(const Section &s, size_t from, size_t to)
{
	std::string out;
	for (size_t i = from; i < to; i++)
		out += s[i].kind == Token::PERCENT ? std::string("%") : s[i].text;
	return out;
}

// A number's digits from the first placeholder to the last, which only a point, commas and
// the exponent may come between.
bool digitrun(const Section &s, size_t &first, size_t &last)
{
	first = last = s.size();
	for (size_t i = 0; i < s.size(); i++)
		if (s[i].kind == Token::DIGIT) {
			if (first == s.size())
				first = i;
			last = i + 1;
		}
	for (size_t i = first; i < last; i++)
		if (s[i].kind != Token::DIGIT && s[i].kind != Token::POINT &&
		    s[i].kind != Token::COMMA && s[i].kind != Token::EXPONENT)
			return false;
	// A comma after the last digit scales by a thousand, which is beyond this.
	for (size_t i = last; i < s.size(); i++)
		if (s[i].kind == Token::COMMA)
			return false;
	return true;
}

// x >= 0 in a section of fixed decimals, or of an exponent.
bool decimal(double x, const Section &s, std::string &text)
{
	size_t first, last;
	if (!digitrun(s, first, last))
		return false;
	if (first == s.size()) { // literals only
		text = literals(s, 0, s.size());
		return true;
	}
	size_t point = first, exponent = last;
	while (point < last && s[point].kind != Token::POINT && s[point].kind != Token::EXPONENT)
		point++;
	for (size_t i = first; i < last; i++)
		if (s[i].kind == Token::EXPONENT)
			exponent = i;
	std::string wholes = pattern(s, first, point);
	std::string decimals = pattern(s, point, exponent);
	bool commas = false;
	for (size_t i = first; i < point; i++)
		commas |= s[i].kind == Token::COMMA;
	std::string whole, fraction, power;
	if (exponent < last) {
		// One digit before the point; engineering notation (##0.0E+0) is beyond this.
		if (wholes.size() != 1)
			return false;
		int e = x == 0 ? 0 : (int)std::floor(std::log10(x));
		rounded(x / std::pow(10.0, e), (int)decimals.size(), whole, fraction);
		if (whole.size() > 1) {
			e++;
			rounded(x / std::pow(10.0, e), (int)decimals.size(), whole, fraction);
		}
		std::string digits = std::to_string(std::abs(e));
		std::string places = pattern(s, exponent, last);
		if (digits.size() < places.size())
			digits.insert(0, places.size() - digits.size(), '0');
		power = std::string("E") + (e < 0 ? "-" : s[exponent].text == "E+" ? "+" : "") + digits;
	} else {
		rounded(x, (int)decimals.size(), whole, fraction);
	}
	text = literals(s, 0, first) + integerpart(whole, wholes, commas);
	if (point < exponent && s[point].kind == Token::POINT) {
		text += '.';
		text += decimalpart(fraction, decimals);
	}
	text += power + literals(s, last, s.size());
	return true;
}

// x >= 0 in a section of a fraction: "# ?/?", "# ??/??", "?/4", a whole part or none.
bool fraction(double x, const Section &s, std::string &text)
{
	size_t bar = 0;
	while (s[bar].kind != Token::SLASH)
		bar++;
	size_t top = bar;
	while (top > 0 && s[top - 1].kind == Token::DIGIT)
		top--;
	size_t bottom = bar + 1;
	while (bottom < s.size() && s[bottom].kind == Token::DIGIT)
		bottom++;
	bool fixed = bottom == bar + 1 && bottom < s.size() && s[bottom].kind == Token::LITERAL &&
		     isdigit((unsigned char)s[bottom].text[0]);
	if (top == bar || (bottom == bar + 1 && !fixed))
		return false;
	// The whole part: digits, then the literals up to the numerator.
	size_t first = 0;
	while (first < top && s[first].kind != Token::DIGIT)
		first++;
	size_t wholeend = first;
	while (wholeend < top && s[wholeend].kind == Token::DIGIT)
		wholeend++;
	for (size_t i = wholeend; i < top; i++)
		if (s[i].kind != Token::LITERAL)
			return false;
	bool parted = first < top;
	double whole = parted ? std::floor(x) : 0;
	double part = x - whole;
	long numerator, denominator;
	if (fixed) {
		denominator = strtol(s[bottom].text.c_str(), nullptr, 10);
		numerator = std::lround(part * (double)denominator);
		bottom++;
	} else {
		long most = 1;
		for (size_t i = bar + 1; i < bottom; i++)
			most *= 10;
		denominator = 1;
		numerator = std::lround(part);
		double best = std::fabs(part - (double)numerator);
		for (long d = 2; d < most && best > 0; d++) {
			long n = std::lround(part * (double)d);
			if (std::fabs(part - (double)n / (double)d) < best - 1e-12) {
				best = std::fabs(part - (double)n / (double)d);
				numerator = n;
				denominator = d;
			}
		}
	}
	if (parted && numerator == denominator) {
		whole++;
		numerator = 0;
	}
	std::string digits = whole > 0 ? std::to_string((long long)whole) : "";
	std::string tops = pattern(s, top, bar), bottoms = pattern(s, bar + 1, bottom);
	text = literals(s, 0, first);
	if (parted)
		text += integerpart(digits, pattern(s, first, wholeend), false) +
			literals(s, wholeend, top);
	if (numerator == 0 && parted) {
		// No fraction: blanks where it would stand, or a 0 where no whole part is shown.
		if (digits.empty())
			text += "0";
	} else {
		std::string n = std::to_string(numerator), d = std::to_string(denominator);
		if (n.size() < tops.size())
			n.insert(0, tops.size() - n.size(), ' ');
		if (!fixed && d.size() < bottoms.size())
			d.append(bottoms.size() - d.size(), ' ');
		text += n + "/" + d;
	}
	text += literals(s, bottom, s.size());
	return true;
}

// The date of day number days from 1970-01-01, in the proleptic Gregorian calendar.
void civil(long days, long &y, int &m, int &d)
{
	days += 719468;
	long era = (days >= 0 ? days : days - 146096) / 146097;
	long doe = days - era * 146097;
	long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
	long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
	long mp = (5 * doy + 2) / 153;
	d = (int)(doy - (153 * mp + 2) / 5 + 1);
	m = (int)(mp < 10 ? mp + 3 : mp - 9);
	y = yoe + era * 400 + (m <= 2);
}

std::string padded(long n, size_t width)
{
	std::string s = std::to_string(n);
	return s.size() < width ? std::string(width - s.size(), '0') + s : s;
}

// x >= 0 as a date and time in a section of their codes. The 1900 system counts 1900-02-29,
// which never was, as Excel does (day 60), so that days before it are one off.
bool datetime(double x, const Section &s, bool date1904, std::string &text)
{
	if (x >= 2958466 || has(s, Token::DIGIT) || has(s, Token::EXPONENT))
		return false; // past 9999-12-31, or fractions of a second
	long long seconds = std::llround(x * 86400);
	long days = (long)(seconds / 86400);
	long daytime = (long)(seconds % 86400);
	long y;
	int m, d;
	long serial = date1904 ? days + 1462 : days; // as the 1900 system counts
	if (!date1904 && days == 60) {
		y = 1900, m = 2, d = 29;
	} else if (!date1904 && days < 60) {
		civil(days - 25568, y, m, d); // from 1899-12-31
		if (days == 0)
			y = 1900, m = 1, d = 0;
	} else {
		civil(serial - 25569, y, m, d); // from 1899-12-30
	}
	int weekday = (int)((serial + 6) % 7); // 0 for Sunday
	bool twelve = has(s, Token::AMPM);
	int hour = (int)(daytime / 3600), minute = (int)(daytime / 60 % 60), second = (int)(daytime % 60);
	static const char *const months[] = {"January", "February", "March",     "April",
					     "May",     "June",     "July",      "August",
					     "September", "October", "November", "December"};
	static const char *const days7[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
					    "Thursday", "Friday", "Saturday"};
	static const char *const chinese[] = {"日", "一", "二", "三", "四", "五", "六"};
	// Whether the date or time token at i is h or [h], or s or [s]: what tells minutes
	// from months.
	auto timecode = [&](size_t i, char letter) {
		return (s[i].kind == Token::DATE && s[i].text[0] == letter) ||
		       (s[i].kind == Token::ELAPSED && s[i].text[0] == letter);
	};
	text.clear();
	for (size_t i = 0; i < s.size(); i++) {
		const Token &t = s[i];
		size_t n = t.text.size();
		switch (t.kind) {
		case Token::DATE:
			break;
		case Token::ELAPSED:
			text += std::to_string(t.text[0] == 'h'   ? seconds / 3600
					       : t.text[0] == 'm' ? seconds / 60
								 : seconds);
			continue;
		case Token::AMPM: {
			bool pm = hour >= 12;
			if (t.text == "上午/下午")
				text += pm ? "下午" : "上午";
			else
				text += t.text.substr(pm ? t.text.find('/') + 1 : 0,
						      pm ? std::string::npos : t.text.find('/'));
			continue;
		}
		default:
			text += t.kind == Token::GENERAL ? std::string() : t.text;
			continue;
		}
		switch (t.text[0]) {
		case 'y':
			text += n <= 2 ? padded(y % 100, 2) : padded(y, 4);
			break;
		case 'm': {
			bool minutes = false;
			for (size_t j = i; j-- > 0;)
				if (s[j].kind == Token::DATE || s[j].kind == Token::ELAPSED) {
					minutes = timecode(j, 'h');
					break;
				}
			for (size_t j = i + 1; !minutes && j < s.size(); j++)
				if (s[j].kind == Token::DATE || s[j].kind == Token::ELAPSED) {
					minutes = timecode(j, 's');
					break;
				}
			if (minutes && n <= 2)
				text += padded(minute, n);
			else if (n <= 2)
				text += padded(m, n);
			else if (n == 3)
				text += std::string(months[m - 1], 3);
			else if (n == 4)
				text += months[m - 1];
			else
				text += months[m - 1][0];
			break;
		}
		case 'd':
			text += n <= 2 ? padded(d, n) : n == 3 ? std::string(days7[weekday], 3) : days7[weekday];
			break;
		case 'a':
			text += std::string(n == 3 ? "" : "星期") + chinese[weekday];
			break;
		case 'h':
			text += padded(twelve ? (hour % 12 == 0 ? 12 : hour % 12) : hour, std::min<size_t>(n, 2));
			break;
		case 's':
			text += padded(second, std::min<size_t>(n, 2));
			break;
		}
	}
	return true;
}

} // namespace

std::string generalnumber(const std::string &v)
{
	char *end;
	double x = strtod(v.c_str(), &end);
	if (v.empty() || *end != '\0' || !std::isfinite(x))
		return v;
	if (x == 0)
		return "0";
	double a = std::fabs(x);
	char buf[64];
	if (a >= 1e11 || a < 1e-5) {
		snprintf(buf, sizeof buf, "%.5E", x);
		std::string s = buf;
		size_t e = s.find('E');
		size_t keep = s.find_last_not_of('0', e - 1);
		if (s[keep] == '.')
			keep--;
		return s.substr(0, keep + 1) + s.substr(e);
	}
	int whole = a < 1 ? 1 : (int)std::floor(std::log10(a)) + 1;
	snprintf(buf, sizeof buf, "%.*f", std::max(0, 10 - whole), x);
	std::string s = buf;
	if (s.find('.') != std::string::npos) {
		s.erase(s.find_last_not_of('0') + 1);
		if (s.back() == '.')
			s.pop_back();
	}
	return s;
}

std::string builtinformat(long id)
{
	static const struct {
		long id;
		const char *code;
	} formats[] = {
		{0, "General"}, {1, "0"}, {2, "0.00"}, {3, "#,##0"}, {4, "#,##0.00"},
		{9, "0%"}, {10, "0.00%"}, {11, "0.00E+00"}, {12, "# ?/?"}, {13, "# ?" "?/?" "?"},
		// 14 and 22 follow the system's date order: year first in Chinese Excel.
		{14, "yyyy/m/d"}, {15, "d-mmm-yy"}, {16, "d-mmm"}, {17, "mmm-yy"},
		{18, "h:mm AM/PM"}, {19, "h:mm:ss AM/PM"}, {20, "h:mm"}, {21, "h:mm:ss"},
		{22, "yyyy/m/d h:mm"},
		{27, "yyyy\"年\"m\"月\""}, {28, "m\"月\"d\"日\""}, {29, "m\"月\"d\"日\""},
		{30, "m-d-yy"}, {31, "yyyy\"年\"m\"月\"d\"日\""}, {32, "h\"时\"mm\"分\""},
		{33, "h\"时\"mm\"分\"ss\"秒\""}, {34, "上午/下午h\"时\"mm\"分\""},
		{35, "上午/下午h\"时\"mm\"分\"ss\"秒\""}, {36, "yyyy\"年\"m\"月\""},
		{37, "#,##0 ;(#,##0)"}, {38, "#,##0 ;[Red](#,##0)"}, {39, "#,##0.00;(#,##0.00)"},
		{40, "#,##0.00;[Red](#,##0.00)"}, {45, "mm:ss"}, {46, "[h]:mm:ss"},
		{47, "mmss.0"}, {48, "##0.0E+0"}, {49, "@"},
		{50, "yyyy\"年\"m\"月\""}, {51, "m\"月\"d\"日\""}, {52, "yyyy\"年\"m\"月\""},
		{53, "m\"月\"d\"日\""}, {54, "m\"月\"d\"日\""}, {55, "上午/下午h\"时\"mm\"分\""},
		{56, "上午/下午h\"时\"mm\"分\"ss\"秒\""}, {57, "yyyy\"年\"m\"月\""},
		{58, "m\"月\"d\"日\""},
	};
	for (const auto &f : formats)
		if (f.id == id)
			return f.code;
	return "";
}

bool formatnumber(double value, std::string_view code, bool date1904, std::string &text)
{
	std::vector<Section> sections;
	if (!std::isfinite(value) || !tokenize(code, sections))
		return false;
	// A negative number in a section of its own is shown without its sign; zero has its own
	// from three sections on.
	const Section *s = &sections[0];
	bool sign = value < 0;
	if (value < 0 && sections.size() >= 2) {
		s = &sections[1];
		sign = false;
	} else if (value == 0 && sections.size() >= 3) {
		s = &sections[2];
	}
	double x = std::fabs(value);
	if (has(*s, Token::DATE) || has(*s, Token::ELAPSED) || has(*s, Token::AMPM)) {
		if (value < 0)
			return false; // Excel shows ####
		return datetime(x, *s, date1904, text);
	}
	if (has(*s, Token::GENERAL)) {
		char buf[32];
		snprintf(buf, sizeof buf, "%.17g", sign ? -x : x);
		std::string general = generalnumber(buf);
		text.clear();
		for (const Token &t : *s)
			text += t.kind == Token::GENERAL ? general : t.text;
		return true;
	}
	for (const Token &t : *s)
		if (t.kind == Token::PERCENT)
			x *= 100;
	bool ok = has(*s, Token::SLASH) ? fraction(x, *s, text) : decimal(x, *s, text);
	if (ok && sign)
		text.insert(0, "-");
	return ok;
}

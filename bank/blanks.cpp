#include "blanks.h"

#include "encoding.h"
#include "format.h"

namespace {

const std::string_view NBSP = "\u00A0", IDEOGRAPHIC = "\u3000";

// The code points that show nothing, as ranges in order: White_Space but U+1680 (the Ogham
// space mark, which shows), Default_Ignorable_Code_Point, and U+2800.
const struct {
	long first, last;
} NOTHING[] = {
	{0x09, 0x0D},       {0x20, 0x20},       {0x85, 0x85},       {0xA0, 0xA0},
	{0xAD, 0xAD},       {0x34F, 0x34F},     {0x61C, 0x61C},     {0x115F, 0x1160},
	{0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x2000, 0x200F},   {0x2028, 0x202F},
	{0x205F, 0x206F},   {0x2800, 0x2800},   {0x3000, 0x3000},   {0x3164, 0x3164},
	{0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8},
	{0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

bool shows(long code)
{
	for (const auto &range : NOTHING)
		if (code <= range.last)
			return code < range.first;
	return true;
}

} // namespace

std::string_view trimblanks(std::string_view text)
{
	// Most texts neither start nor end with a byte that a blank starts or ends with: told
	// apart at once, as every field of an import passes here.
	if (text.empty())
		return text;
	unsigned char first = text.front(), last = text.back();
	if (first > ' ' && first != 0xC2 && first != 0xE3 && last > ' ' && last != 0xA0 &&
	    last != 0x80)
		return text;
	for (;;) {
		if (!text.empty() && isseparator((unsigned char)text.front()))
			text.remove_prefix(1);
		else if (!text.empty() && isseparator((unsigned char)text.back()))
			text.remove_suffix(1);
		else if (text.starts_with(NBSP) || text.ends_with(NBSP))
			text = text.starts_with(NBSP) ? text.substr(NBSP.size())
						      : text.substr(0, text.size() - NBSP.size());
		else if (text.starts_with(IDEOGRAPHIC) || text.ends_with(IDEOGRAPHIC))
			text = text.starts_with(IDEOGRAPHIC)
				       ? text.substr(IDEOGRAPHIC.size())
				       : text.substr(0, text.size() - IDEOGRAPHIC.size());
		else
			return text;
	}
}

bool showsnothing(std::string_view text)
{
	const unsigned char *s = (const unsigned char *)text.data();
	for (size_t i = 0; i < text.size();) {
		int n = utf8length(s + i, text.size() - i);
		if (n <= 0)
			return false; // a byte that is no character shows as one
		long code = n == 1 ? s[i] : s[i] & (0x7F >> n);
		for (int k = 1; k < n; k++)
			code = code << 6 | (s[i + k] & 0x3F);
		if (shows(code))
			return false;
		i += n;
	}
	return true;
}

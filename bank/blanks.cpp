#include "blanks.h"

#include "format.h"

namespace {

const std::string_view NBSP = "\u00A0", IDEOGRAPHIC = "\u3000";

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

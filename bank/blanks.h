// The one rule for the ends of a field, which every reader and writer of fields keeps: no blank
// at either end. The loader drops ASCII whitespace there itself; a no-break space (U+00A0) or an
// ideographic space (U+3000) it keeps, and the exam then shows a question or option that seems
// to start or end in nothing. Importers drop such blanks, check warns of them, fix removes them.
#pragma once

#include <string_view>

// text without the blanks at its ends: ASCII whitespace, U+00A0 and U+3000, in UTF-8.
std::string_view trimblanks(std::string_view text);

// Whether text shows nothing: it is empty, or holds nothing but blanks (those above, the other
// spaces of Unicode's White_Space) and characters that a terminal shows as nothing, those of
// Unicode's Default_Ignorable_Code_Point (U+200B, U+FEFF, the Hangul fillers U+3164 and U+FFA0,
// variation selectors...) and U+2800, the blank braille pattern. A field that shows nothing
// is empty, as a teacher sees it.
bool showsnothing(std::string_view text);

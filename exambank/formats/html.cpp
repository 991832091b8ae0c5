// HTML question text as the plain text that a field stores. Text keeps its blanks as written
// (storetext then keeps two as two); a line or paragraph break, with the blanks and line breaks
// around it, is one blank, as it reads on a page. libxml2's HTML parser reads it through SAX
// callbacks: an import turns every text of a large file into plain text, and building a tree
// for each would cost more than the rest of the reading.
#include "question.h"

#include <libxml/HTMLparser.h>
#include <libxml/dict.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace {

enum { NAMESMAX = 1000 };

enum Kind { OTHER, BLOCK, MEDIA, HIDDEN };

struct Element {
	const char *name;
	Kind kind;
};

// Sorted by name. HIDDEN: content not shown on a page.
const Element elements[] = {
	{"address", BLOCK}, {"article", BLOCK},	   {"aside", BLOCK},	  {"audio", MEDIA},
	{"blockquote", BLOCK}, {"br", BLOCK},	   {"caption", BLOCK},	  {"dd", BLOCK},
	{"div", BLOCK},	    {"dl", BLOCK},	   {"dt", BLOCK},	  {"embed", MEDIA},
	{"figcaption", BLOCK}, {"figure", BLOCK},  {"footer", BLOCK},	  {"h1", BLOCK},
	{"h2", BLOCK},	    {"h3", BLOCK},	   {"h4", BLOCK},	  {"h5", BLOCK},
	{"h6", BLOCK},	    {"head", HIDDEN},	   {"header", BLOCK},	  {"hr", BLOCK},
	{"img", MEDIA},	    {"li", BLOCK},	   {"main", BLOCK},	  {"nav", BLOCK},
	{"object", MEDIA},  {"ol", BLOCK},	   {"p", BLOCK},	  {"pre", BLOCK},
	{"script", HIDDEN}, {"section", BLOCK},	   {"style", HIDDEN},	  {"table", BLOCK},
	{"td", BLOCK},	    {"template", HIDDEN},  {"th", BLOCK},	  {"tr", BLOCK},
	{"ul", BLOCK},	    {"video", MEDIA},
};

Kind kind(const xmlChar *name)
{
	const char *n = (const char *)name;
	auto e = std::lower_bound(std::begin(elements), std::end(elements), n,
				  [](const Element &e, const char *n) { return strcmp(e.name, n) < 0; });
	return e != std::end(elements) && strcmp(e->name, n) == 0 ? e->kind : OTHER;
}

const char blanks[] = " \t\n\r\f";

// The text being built, with a break waiting for the next text that is not blank.
struct Flat {
	std::string text;
	bool pending = false;
	int hidden = 0; // depth inside elements whose content is not shown
	bool *media;

	void add(std::string_view s)
	{
		if (pending) {
			size_t start = s.find_first_not_of(blanks);
			if (start == std::string_view::npos)
				return;
			s.remove_prefix(start);
			if (!text.empty())
				text += ' ';
			pending = false;
		}
		text += s;
	}
	void brk()
	{
		text.erase(text.find_last_not_of(blanks) + 1);
		pending = true;
	}
};

void start(void *ctx, const xmlChar *name, const xmlChar **)
{
	Flat &f = *(Flat *)ctx;
	switch (kind(name)) {
	case BLOCK:
		f.brk();
		break;
	case MEDIA:
		*f.media = true;
		break;
	case HIDDEN:
		f.hidden++;
		break;
	case OTHER:
		break;
	}
}

void end(void *ctx, const xmlChar *name)
{
	Flat &f = *(Flat *)ctx;
	Kind k = kind(name);
	if (k == BLOCK)
		f.brk();
	else if (k == HIDDEN)
		f.hidden--;
}

void characters(void *ctx, const xmlChar *ch, int len)
{
	Flat &f = *(Flat *)ctx;
	if (f.hidden == 0)
		f.add(std::string_view((const char *)ch, len));
}

void quiet(void *, xmlErrorPtr) {}

bool asciiletter(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The named entities that a browser reads without their ";" too ("&lt" for "<"), of those
// that question texts hold; without it libxml2 leaves them as text.
const char *const LEGACY[] = {"amp", "lt", "gt", "quot", "nbsp", "copy", "reg"};

// The length of the legacy entity name that starts s without its ";", or 0.
size_t legacyname(std::string_view s)
{
	for (std::string_view name : LEGACY)
		if (s.starts_with(name) && !s.substr(name.size()).starts_with(";"))
			return name.size();
	return 0;
}

// The length of the tag or comment that starts s, up to its end: a ">" outside quotes, or
// "-->"; all of s when it does not end.
size_t markup(std::string_view s)
{
	if (s.starts_with("<!--")) {
		size_t end = s.find("-->", 4);
		return end == std::string_view::npos ? s.size() : end + 3;
	}
	char quote = 0;
	for (size_t i = 1; i < s.size(); i++) {
		if (quote != 0 && s[i] == quote)
			quote = 0;
		else if (quote == 0 && (s[i] == '"' || s[i] == '\''))
			quote = s[i];
		else if (quote == 0 && s[i] == '>')
			return i + 1;
	}
	return s.size();
}

// Whether a "<" or "&" at s[0] is read by libxml2 as a browser reads it, so that the HTML
// needs no rewriting there.
bool readalike(std::string_view s)
{
	if (s[0] == '&')
		return legacyname(s.substr(1)) == 0;
	return s.size() > 1 && !s.starts_with("</>") &&
	       (asciiletter(s[1]) || s[1] == '/' || s[1] == '!' || s[1] == '?');
}

// Whether libxml2 reads all of the HTML as a browser does: most question texts, which are then
// parsed as they are.
bool readsalike(std::string_view html)
{
	for (size_t i = html.find_first_of("<&"); i != std::string_view::npos;
	     i = html.find_first_of("<&", i + 1))
		if (!readalike(html.substr(i)))
			return false;
	return true;
}

// The HTML as libxml2 is to read it so that it gives what a browser shows. A browser takes "<"
// for the start of a tag only before a letter, "/", "!" or "?", and shows any other as text
// ("<无法判断>", "a < b"), where libxml2 would make a tag of some of them; it drops "</>"; and it
// reads "&lt" and the like without their ";". Tags and comments pass as they are.
std::string asbrowsers(std::string_view html)
{
	std::string out;
	out.reserve(html.size() + 16);
	for (size_t i = 0; i < html.size();) {
		char c = html[i];
		std::string_view rest = html.substr(i);
		if (c == '&') {
			size_t n = legacyname(rest.substr(1));
			out.append(rest.substr(0, n + 1));
			if (n > 0)
				out += ';';
			i += n + 1;
		} else if (c != '<') {
			out += c;
			i++;
		} else if (rest.starts_with("</>")) {
			i += 3;
		} else if (rest.size() > 1 && (asciiletter(rest[1]) || rest[1] == '/' ||
					       rest[1] == '!' || rest[1] == '?')) {
			size_t n = markup(rest);
			out.append(rest.substr(0, n));
			i += n;
		} else {
			out += "&lt;";
			i++;
		}
	}
	return out;
}

struct Free {
	void operator()(htmlParserCtxtPtr ctxt) const { htmlFreeParserCtxt(ctxt); }
};

} // namespace

// Sets *hasmedia when the HTML holds media and leaves it as it is otherwise, so that a caller
// can gather it over the texts of one question.
std::string htmltotext(std::string_view html, bool *hasmedia)
{
	if (html.find("@@PLUGINFILE@@") != std::string_view::npos)
		*hasmedia = true;
	// Text without markup or entities reads as it is written, but for the blanks at its ends
	// that the parser drops; so does such a text as one paragraph, which a paragraph's breaks
	// at its ends leave as it is. Most texts are such, and the parser's setup for each text
	// costs more than the XML around it.
	std::string_view inner = trimmed(html);
	if (inner.starts_with("<p>") && inner.ends_with("</p>") &&
	    inner.substr(3, inner.size() - 7).find_first_of("<&") == std::string_view::npos)
		html = inner.substr(3, inner.size() - 7);
	if (html.find_first_of("<&") == std::string_view::npos) {
		size_t start = html.find_first_not_of(blanks);
		if (start == std::string_view::npos)
			return std::string();
		return std::string(html.substr(start, html.find_last_not_of(blanks) - start + 1));
	}
	if (html.size() > INT_MAX / 2)
		return std::string(html); // too long for any field: storetext says so
	std::string rewritten;
	if (!readsalike(html))
		html = rewritten = asbrowsers(html);
	// One parser context serves every text, so that each costs only its parsing (the program
	// reads one text at a time). Its dictionary keeps every element and attribute name seen,
	// so a context that has seen more names than HTML has makes way for a new one.
	static std::unique_ptr<htmlParserCtxt, Free> ctxt;
	if (!ctxt || xmlDictSize(ctxt->dict) > NAMESMAX)
		ctxt.reset(htmlNewParserCtxt());
	if (!ctxt)
		return std::string();
	htmlSAXHandler sax{};
	sax.startElement = start;
	sax.endElement = end;
	sax.characters = characters;
	sax.serror = quiet;
	sax.initialized = XML_SAX2_MAGIC;
	*ctxt->sax = sax;
	Flat flat;
	flat.media = hasmedia;
	ctxt->userData = &flat;
	// The callbacks build no document; should the parser make one anyway, it is freed.
	xmlFreeDoc(htmlCtxtReadMemory(ctxt.get(), html.data(), (int)html.size(), nullptr, "UTF-8",
				      HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
					      HTML_PARSE_IGNORE_ENC));
	flat.brk(); // the blanks at the end
	return flat.text;
}

// HTML question text as the plain text that a field stores. Text keeps its blanks as written
// (storetext then keeps two as two); a line or paragraph break, with the blanks and line breaks
// around it, is one blank, as it reads on a page.
#include "exchange.h"

#include <libxml/HTMLparser.h>

#include <climits>
#include <cstring>

namespace {

const char *const blocks[] = {
	"address", "article", "aside", "blockquote", "br", "caption", "dd", "div", "dl", "dt",
	"figcaption", "figure", "footer", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr",
	"li", "main", "nav", "ol", "p", "pre", "section", "table", "td", "th", "tr", "ul",
};
const char *const media[] = {"img", "audio", "video", "object", "embed"};
// Elements whose content is not shown.
const char *const hidden[] = {"head", "script", "style", "template"};

template <size_t N> bool among(const xmlChar *name, const char *const (&names)[N])
{
	for (const char *n : names)
		if (std::strcmp(reinterpret_cast<const char *>(name), n) == 0)
			return true;
	return false;
}

const char blanks[] = " \t\n\r\f";

// The text being built, with a break waiting for the next text that is not blank.
struct Flat {
	std::string text;
	bool pending = false;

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

// Walks the tree under top without recursion: a hostile input may nest deeper than the stack.
void flatten(xmlNode *top, Flat &flat, bool *hasmedia)
{
	xmlNode *n = top->children;
	while (n) {
		bool descend = false;
		if (n->type == XML_TEXT_NODE && n->content) {
			flat.add(reinterpret_cast<const char *>(n->content));
		} else if (n->type == XML_ELEMENT_NODE) {
			if (among(n->name, media))
				*hasmedia = true;
			if (among(n->name, blocks))
				flat.brk();
			descend = !among(n->name, hidden);
		}
		if (descend && n->children) {
			n = n->children;
			continue;
		}
		// Leave n and every ancestor that has no next sibling.
		while (n != top && !n->next) {
			n = n->parent;
			if (n != top && among(n->name, blocks))
				flat.brk();
		}
		n = n == top ? nullptr : n->next;
	}
}

} // namespace

// Sets *hasmedia when the HTML holds media and leaves it as it is otherwise, so that a caller
// can gather it over the texts of one question.
std::string htmltotext(std::string_view html, bool *hasmedia)
{
	if (html.find("@@PLUGINFILE@@") != std::string_view::npos)
		*hasmedia = true;
	if (html.size() > INT_MAX)
		return std::string(html); // too long for any field: storetext says so
	htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
					HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
						HTML_PARSE_IGNORE_ENC);
	if (!doc)
		return std::string();
	Flat flat;
	flatten(reinterpret_cast<xmlNode *>(doc), flat, hasmedia);
	xmlFreeDoc(doc);
	return flat.text;
}

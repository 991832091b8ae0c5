// What the readers of Word's and Excel's files share: the zip package that holds their XML
// parts, opened with libzip under bounds that keep a hostile file from costing more than a
// large honest one, and a part streamed through libxml2's xmlTextReader a node at a time.
#pragma once

#include "formats.h"

#include <libxml/xmlreader.h>
#include <zip.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class Package {
public:
	// What a part may hold uncompressed, and how many times its compressed size, past a
	// floor that every honest small part stays under.
	static constexpr int64_t PARTMAX = int64_t(1) << 30;
	static constexpr int64_t RATIOMAX = 200;
	static constexpr int64_t RATIOFLOOR = int64_t(1) << 20;

	// kind is the file's kind as the messages name it, "docx" or "xlsx".
	Package(Diagnostics &d, const char *kind) : d(d), kind(kind) {}
	Package(const Package &) = delete;
	Package &operator=(const Package &) = delete;
	~Package();
	// Opens the package at path, "-" for standard input. Reports why and returns false when
	// it is not a zip file, is broken, or names a path outside itself.
	bool open(const std::string &path);
	// Whether the package holds a part of that name.
	bool has(const std::string &name) const;
	// The part that a relationship's target names from the part source ("" for the package
	// itself): "worksheets/sheet1.xml" from "xl/workbook.xml" is "xl/worksheets/sheet1.xml".
	// Reports and returns false when it leads outside the package.
	bool resolve(const std::string &source, std::string_view target, std::string &part);
	// Reports an error about the package, naming it as a whole.
	void fail(const std::string &text);

	Diagnostics &d;
	const char *kind;

private:
	friend class Part;
	zip_t *zip = nullptr;
};

// One XML part of a package, read a node at a time. Every failure, of the zip entry (too
// large, a zip bomb, encrypted, broken) or of its XML, is reported once and ends the reading.
class Part {
public:
	// Opens name in p. Reports and returns false from ok() when it cannot be read.
	Part(Package &p, const std::string &name);
	Part(const Part &) = delete;
	Part &operator=(const Part &) = delete;
	~Part();
	bool ok() const { return reader != nullptr && !failed; }
	// Moves to the next node. Returns false at the end and after a failure.
	bool next();
	// Whether the node is the start or the end of an element of that local name, whatever its
	// namespace. An empty element <x/> is a start alone: empty() tells it.
	bool starts(const char *local) const
	{
		return type == XML_READER_TYPE_ELEMENT && named(local);
	}
	bool ends(const char *local) const
	{
		return type == XML_READER_TYPE_END_ELEMENT && named(local);
	}
	bool empty() const { return xmlTextReaderIsEmptyElement(reader) == 1; }
	// Whether the node is text, which text() gives (whitespace too, which Word keeps).
	bool istext() const;
	std::string_view text() const;
	// The value of the element's attribute of that local name, whatever its namespace; empty
	// when it has none.
	std::string attribute(const char *local) const;
	// That attribute's value as a number, or otherwise when it is none.
	long attributenumber(const char *local, long otherwise) const;
	// Skips the rest of the element that the node starts, up to its end.
	void skip();
	// The part's name in the package, for messages.
	const std::string &name() const { return partname; }
	// Reports an error about the part.
	void fail(const std::string &text);

private:
	// Whether the node's local name is local; most differ in their first letter.
	bool named(const char *local) const
	{
		return name0[0] == local[0] && strcmp(name0, local) == 0;
	}
	static int read(void *context, char *buf, int len);
	static int close(void *context);
	static void xmlerror(void *context, xmlErrorPtr e);
	Package &p;
	std::string partname;
	zip_file_t *file = nullptr;
	xmlTextReaderPtr reader = nullptr;
	int64_t size = 0;       // the uncompressed size that the package claims
	int64_t compressed = 0; // the compressed size
	int64_t given = 0;      // uncompressed bytes given to the parser so far, at most size
	bool failed = false;
	int type = 0;           // the current node's type
	const char *name0 = ""; // the current element's local name, read once for every test
};

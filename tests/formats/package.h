// What the tests of Word's and Excel's files share: zip packages made here with libzip, from
// parts written in the tests, and a package reader run on bytes as on a file.
#pragma once

#include "fixture.h"

#include <zip.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using Parts = std::vector<std::pair<std::string, std::string>>;
using PackageReader = bool (*)(const std::string &path, const std::string &part, Diagnostics &d,
			       const Take &take);

inline std::string slurp(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A zip file of parts, each deflated; with password, each encrypted with it.
inline std::string zipped(const Parts &parts, const char *password = nullptr)
{
	TempFile file("");
	int error;
	zip_t *z = zip_open(file.path.c_str(), ZIP_TRUNCATE, &error);
	EXPECT_NE(z, nullptr);
	for (const auto &[name, bytes] : parts) {
		zip_source_t *s = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
		zip_int64_t i = zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8);
		EXPECT_GE(i, 0) << zip_strerror(z);
		if (password != nullptr) {
			EXPECT_EQ(zip_file_set_encryption(z, i, ZIP_EM_AES_256, password), 0)
				<< zip_strerror(z);
		}
	}
	EXPECT_EQ(zip_close(z), 0);
	return slurp(file.path);
}

inline const std::string WORDNS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// A Word document whose body holds body, with numbering as word/numbering.xml and styles as
// word/styles.xml when given.
inline std::string docx(const std::string &body, const std::string &numbering = "",
			const std::string &styles = "")
{
	Parts parts = {{"word/document.xml",
			"<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"" + WORDNS +
				"\"><w:body>" + body + "</w:body></w:document>"}};
	if (!numbering.empty())
		parts.push_back({"word/numbering.xml", "<w:numbering xmlns:w=\"" + WORDNS + "\">" +
							       numbering + "</w:numbering>"});
	if (!styles.empty())
		parts.push_back({"word/styles.xml",
				 "<w:styles xmlns:w=\"" + WORDNS + "\">" + styles + "</w:styles>"});
	return zipped(parts);
}

// n letters and digits that do not compress much, so that a long text is no zip bomb.
inline std::string noise(size_t n)
{
	std::string s;
	unsigned x = 12345;
	while (s.size() < n) {
		x = x * 1103515245 + 12345;
		s += "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[(x >> 16) % 62];
	}
	return s;
}

// A paragraph of one run of text.
inline std::string para(const std::string &text)
{
	return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

// A workbook of sheets, each a name and its sheetData, and shared strings.
inline std::string xlsx(const std::vector<std::pair<std::string, std::string>> &sheets,
			const std::vector<std::string> &strings = {})
{
	const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
	const std::string rns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
	std::string workbook = "<workbook xmlns=\"" + ns + "\" xmlns:r=\"" + rns + "\"><sheets>";
	std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
			   "relationships\"><Relationship Id=\"rS\" Type=\"" + rns +
			   "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
	Parts parts;
	for (size_t i = 0; i < sheets.size(); i++) {
		std::string n = std::to_string(i + 1);
		workbook += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n +
			    "\" r:id=\"rId" + n + "\"/>";
		rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rns +
			"/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
		parts.push_back({"xl/worksheets/sheet" + n + ".xml",
				 "<worksheet xmlns=\"" + ns + "\"><sheetData>" + sheets[i].second +
					 "</sheetData></worksheet>"});
	}
	std::string sst = "<sst xmlns=\"" + ns + "\">";
	for (const std::string &s : strings)
		sst += "<si><t>" + s + "</t></si>";
	parts.push_back({"xl/workbook.xml", workbook + "</sheets></workbook>"});
	parts.push_back({"xl/_rels/workbook.xml.rels", rels + "</Relationships>"});
	parts.push_back({"xl/sharedStrings.xml", sst + "</sst>"});
	return zipped(parts);
}

// A row of inline string cells from column A, numbered r.
inline std::string row(int r, const std::vector<std::string> &cells)
{
	std::string s = "<row r=\"" + std::to_string(r) + "\">";
	for (size_t i = 0; i < cells.size(); i++)
		if (!cells[i].empty())
			s += "<c r=\"" + std::string(1, (char)('A' + i)) + std::to_string(r) +
			     "\" t=\"inlineStr\"><is><t>" + cells[i] + "</t></is></c>";
	return s + "</row>";
}

struct PackageRead : Read {
	bool ok = false; // what the reader returned
};

// Reads bytes as a file named "in" with a package reader.
inline PackageRead readpackage(PackageReader reader, const std::string &bytes,
			       const std::string &part = "")
{
	TempFile file(bytes);
	Captured c;
	PackageRead r;
	r.ok = reader(file.path, part, c.d, [&](const Question &q) { r.questions.push_back(q); });
	r.printed = c.printed();
	r.said = c.lines();
	return r;
}

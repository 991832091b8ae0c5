// The zip packages of Word's and Excel's files that must not be read: each gives one clear
// error, no question, and a reader that says it could not read the file.
#include "package.h"

#include "../../exambank/formats/package.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string GOOD_BODY = para("1.题") + para("A.甲") + para("B.乙") + para("C.丙") +
			      para("D.丁") + para("答案：A");

// Sets the uncompressed size that the local header and the central directory claim for the
// only part of a package.
std::string claiming(std::string zip, uint32_t size)
{
	for (const auto &[signature, offset] : {std::pair{std::string("PK\3\4"), 22},
						std::pair{std::string("PK\1\2"), 24}}) {
		size_t at = zip.find(signature);
		EXPECT_NE(at, std::string::npos);
		memcpy(&zip[at + offset], &size, sizeof size);
	}
	return zip;
}

std::string document(const std::string &xml)
{
	return "<w:document xmlns:w=\"" + WORDNS + "\"><w:body>" + xml + "</w:body></w:document>";
}

TEST(Package, RefusedWithAClearError)
{
	const std::string good = docx(GOOD_BODY);
	// A part whose text is a thousand times smaller compressed, past the floor of the ratio.
	const std::string zeros(Package::RATIOFLOOR * 2, '0');
	struct Case {
		const char *name;
		std::string bytes;
		const char *mentions;
		PackageReader reader = readdocx;
	};
	const Case cases[] = {
		{"not a zip file", "1.题\nA.甲\n", "不是.docx文件:不是zip包"},
		{"cut short", good.substr(0, good.size() / 2), "不是.docx文件"},
		{"an old binary .doc, or a password",
		 std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'),
		 "旧的Word文件(.doc)或加了密码的.docx"},
		{"no document in it", zipped({{"word/styles.xml", "<x/>"}}),
		 "没有word/document.xml"},
		{"a path outside the package",
		 zipped({{"word/document.xml", document(GOOD_BODY)}, {"../../etc/cron.d/x", "x"}}),
		 "“../../etc/cron.d/x”指向包外"},
		{"an absolute path", zipped({{"word/document.xml", document(GOOD_BODY)}, {"/x", "x"}}),
		 "“/x”指向包外"},
		{"encrypted", zipped({{"word/document.xml", document(GOOD_BODY)}}, "secret"),
		 "word/document.xml加了密码"},
		{"a zip bomb", zipped({{"word/document.xml", document(para(zeros))}}),
		 "word/document.xml解压后是压缩的"},
		{"a size claimed past the bound",
		 claiming(zipped({{"word/document.xml", document(GOOD_BODY)}}), 0xF0000000u),
		 "word/document.xml解压后有3840MB,超过了1024MB的上限"},
		{"longer than it claims",
		 claiming(zipped({{"word/document.xml", document(GOOD_BODY)}}), 100),
		 "word/document.xml解压后比zip包所说的大小长"},
		{"broken XML", zipped({{"word/document.xml", document(GOOD_BODY) + "<"}}),
		 "word/document.xml第1行不是正确的XML"},
		// An entity of a DTD stands for a text that would be lost: "1.的特点是".
		{"a DTD in the document",
		 zipped({{"word/document.xml", "<!DOCTYPE w:document [<!ENTITY s \"栈\">]>" +
						       document(para("1．&s;的特点是") + GOOD_BODY)}}),
		 "word/document.xml里有DTD(<!DOCTYPE>):这不是Word、WPS或LibreOffice存的文件"},
		{"a DTD in a workbook",
		 zipped({{"xl/workbook.xml", "<!DOCTYPE workbook []><workbook/>"}}),
		 "xl/workbook.xml里有DTD(<!DOCTYPE>):这不是Excel、WPS或LibreOffice存的文件",
		 readxlsx},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		PackageRead r = readpackage(c.reader, c.bytes);
		EXPECT_FALSE(r.ok);
		EXPECT_TRUE(r.questions.empty());
		ASSERT_EQ(1u, r.said.size()) << r.printed;
		EXPECT_TRUE(r.said[0].starts_with(" 错误: ")) << r.printed;
		EXPECT_NE(r.printed.find(c.mentions), std::string::npos) << r.printed;
	}
	EXPECT_TRUE(readpackage(readdocx, good).ok);
}

// The workbook's relationships lead to its parts, and not out of the package.
TEST(Package, RelationshipOutsideThePackage)
{
	const std::string rns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
	std::string book = zipped({
		{"xl/workbook.xml", "<workbook xmlns:r=\"" + rns +
					    "\"><sheets><sheet name=\"a\" r:id=\"r1\"/></sheets></workbook>"},
		{"xl/_rels/workbook.xml.rels",
		 "<Relationships><Relationship Id=\"r1\" Target=\"../../../secret.xml\"/></Relationships>"},
	});
	PackageRead r = readpackage(readxlsx, book);
	EXPECT_FALSE(r.ok);
	EXPECT_NE(r.printed.find("xl/workbook.xml里的“../../../secret.xml”指向包外"),
		  std::string::npos)
		<< r.printed;
}

TEST(Package, OldOfficeFilesByName)
{
	for (const char *name : {"第三章.doc", "题库.XLS", "a.wps", "b.et"})
		EXPECT_NE(oldofficeadvice(name), "") << name;
	for (const char *name : {"第三章.docx", "题库.xlsx", "doc", "a.txt"})
		EXPECT_EQ(oldofficeadvice(name), "") << name;
}

} // namespace

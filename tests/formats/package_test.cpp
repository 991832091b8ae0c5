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

// What the libraries say is told in Chinese: the meaning of the error, with the library's own
// text after it only where it names the tag or entity at fault.
TEST(Package, LibraryErrorsInChinese)
{
	// Two parts of one name: the second one's name changed to the first's, in both headers.
	std::string twice = zipped({{"word/document.xml", document(GOOD_BODY)},
				    {"word/document.xmm", document(GOOD_BODY)}});
	for (size_t at; (at = twice.find("word/document.xmm")) != std::string::npos;)
		twice[at + 16] = 'l';
	std::string deep;
	for (int i = 0; i < 300; i++)
		deep += "<w:p>";
	struct Case {
		const char *name;
		std::string bytes;
		const char *says; // in the message after the part's name
	};
	const Case cases[] = {
		{"a name twice", twice, "不是.docx文件:zip包已损坏(里面有两个同名的文件)"},
		{"tags that do not match", zipped({{"word/document.xml", document("<w:p></w:r>")}}),
		 "word/document.xml第1行不是正确的XML:结束标签与开始标签不配对(Opening and ending "
		 "tag mismatch: p line 1 and r),文件已损坏"},
		{"an entity never declared", zipped({{"word/document.xml", document(para("&s;"))}}),
		 "第1行不是正确的XML:用了没有定义的实体(Entity 's' not defined),文件已损坏"},
		{"a bare &", zipped({{"word/document.xml", document(para("甲 & 乙"))}}),
		 "第1行不是正确的XML:“<”或“&”后面不是元素名或实体名(文字里的“<”应写作“&lt;”,"
		 "“&”应写作“&amp;”),文件已损坏"},
		{"nesting past the parser's limit", zipped({{"word/document.xml", document(deep)}}),
		 "第1行不是正确的XML:超出了XML解析器的上限(元素嵌套太深,或一段内容太长),文件已损坏"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		PackageRead r = readpackage(readdocx, c.bytes);
		EXPECT_FALSE(r.ok);
		ASSERT_EQ(1u, r.said.size()) << r.printed;
		EXPECT_NE(r.printed.find(c.says), std::string::npos) << r.printed;
		EXPECT_EQ(r.printed.find("XML_PARSE_HUGE"), std::string::npos) << r.printed;
	}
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

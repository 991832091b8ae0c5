// The meanings of libxml2's error codes, for those that a file a teacher has can give: a file
// that another program wrote wrongly, cut short, or edited by hand.
#include "xmlerror.h"

#include <string_view>

namespace {

// Turns a libxml2 error into one line in the messages' language. The error's code is looked up in
// a fixed table, and the first line of the library's own message is cut out as a view, to be put
// after the meaning or to stand in for a missing one. Nothing is kept between calls.
struct Meaning {
	int code;
	const char *text;
	// When false, libxml2's words are left out even if there are some.
	bool named; // libxml2's text names the tag, entity or character, which helps to find it
};

// Rows are matched by code alone and the first match wins, so their order is free as long as no
// code stands twice. Different codes may share a text.
const Meaning MEANINGS[] = {
	{XML_ERR_INTERNAL_ERROR, "超出了XML解析器的上限(元素嵌套太深,或一段内容太长)", false},
	{XML_ERR_NO_MEMORY, "内存不足,或一段文字超出了XML解析器的上限", false},
	{XML_ERR_DOCUMENT_START, "文件开头不是XML", false},
	{XML_ERR_DOCUMENT_EMPTY, "文件是空的", false},
	{XML_ERR_DOCUMENT_END, "根元素结束之后还有内容", false},
	{XML_ERR_INVALID_HEX_CHARREF, "字符引用(&#x…;)不对", false},
	{XML_ERR_INVALID_DEC_CHARREF, "字符引用(&#…;)不对", false},
	{XML_ERR_INVALID_CHARREF, "字符引用表示的是XML不允许的字符", true},
	{XML_ERR_INVALID_CHAR, "有XML不允许的字符", true},
	{XML_ERR_ENTITYREF_NO_NAME, "“&”后面没有实体名(文字里的“&”应写作“&amp;”)", false},
	{XML_ERR_ENTITYREF_SEMICOL_MISSING, "实体引用缺少结尾的“;”(文字里的“&”应写作“&amp;”)",
	 false},
	{XML_ERR_UNDECLARED_ENTITY, "用了没有定义的实体", true},
	{XML_ERR_UNKNOWN_ENCODING, "声明的编码不认识", true},
	{XML_ERR_UNSUPPORTED_ENCODING, "声明的编码不认识", true},
	{XML_ERR_STRING_NOT_STARTED, "缺少引号", false},
	{XML_ERR_STRING_NOT_CLOSED, "引号没有结束", false},
	{XML_ERR_LT_IN_ATTRIBUTE, "属性值里有没有转义的“<”", false},
	{XML_ERR_ATTRIBUTE_NOT_STARTED, "属性值没有加引号", false},
	{XML_ERR_ATTRIBUTE_NOT_FINISHED, "属性值的引号没有结束", false},
	{XML_ERR_ATTRIBUTE_WITHOUT_VALUE, "属性没有值", true},
	{XML_ERR_ATTRIBUTE_REDEFINED, "一个元素的同一个属性出现了两次", true},
	{XML_ERR_LITERAL_NOT_STARTED, "缺少引号", false},
	{XML_ERR_LITERAL_NOT_FINISHED, "引号没有结束", false},
	{XML_ERR_COMMENT_NOT_FINISHED, "注释(<!--)没有结束", false},
	{XML_ERR_PI_NOT_STARTED, "处理指令(<?)不对", false},
	{XML_ERR_PI_NOT_FINISHED, "处理指令(<?)没有结束", false},
	{XML_ERR_XMLDECL_NOT_STARTED, "XML声明(<?xml)不对", false},
	{XML_ERR_XMLDECL_NOT_FINISHED, "XML声明(<?xml)没有结束", false},
	{XML_ERR_DOCTYPE_NOT_FINISHED, "DTD(<!DOCTYPE)没有结束", false},
	{XML_ERR_MISPLACED_CDATA_END, "文字里有“]]>”,它只能结束CDATA段", false},
	{XML_ERR_CDATA_NOT_FINISHED, "CDATA段(<![CDATA[)没有结束", false},
	{XML_ERR_RESERVED_XML_NAME, "XML声明(<?xml)不在文件开头", false},
	{XML_ERR_SPACE_REQUIRED, "这里缺少空格", false},
	{XML_ERR_NAME_REQUIRED,
	 "“<”或“&”后面不是元素名或实体名(文字里的“<”应写作“&lt;”,“&”应写作“&amp;”)", false},
	{XML_ERR_GT_REQUIRED, "标签没有结束的“>”", true},
	{XML_ERR_LTSLASH_REQUIRED, "缺少结束标签", true},
	{XML_ERR_EQUAL_REQUIRED, "属性名后缺少“=”", false},
	{XML_ERR_TAG_NAME_MISMATCH, "结束标签与开始标签不配对", true},
	{XML_ERR_TAG_NOT_FINISHED, "文件在元素结束之前就结束了", true},
	{XML_ERR_VERSION_MISSING, "XML声明缺少版本", false},
	{XML_ERR_INVALID_ENCODING, "不是所声明的编码", false},
	{XML_ERR_NOT_WELL_BALANCED, "元素没有正确地嵌套", false},
	{XML_ERR_EXTRA_CONTENT, "根元素结束之后还有内容", false},
	{XML_ERR_ENTITY_LOOP, "实体引用了它自己", true},
	{XML_ERR_NAME_TOO_LONG, "名字太长,超出了XML解析器的上限", false},
	{XML_NS_ERR_UNDEFINED_NAMESPACE, "用了没有声明的命名空间前缀", true},
};

// libxml2's text, its first line without the blanks at its end.
std::string_view librarytext(const xmlError *e)
{
	// A string_view must not be made from a null pointer, so a missing message becomes an empty
	// text. The view points into e's own message and is good only as long as that is.
	std::string_view text = e->message ? e->message : "";
	// Without a line break find gives npos, and substr then keeps the whole text.
	text = text.substr(0, text.find('\n'));
	// back() on an empty view is undefined, so emptiness is tested first; a text of blanks alone
	// ends up empty.
	while (!text.empty() && text.back() == ' ')
		text.remove_suffix(1);
	return text;
}

} // namespace

// e must not be null. The result is a copy that may outlive e.
std::string xmlerrortext(const xmlError *e)
{
	std::string_view text = librarytext(e);
	// For XML_ERR_UNDECLARED_ENTITY with "Entity 'nbsp' not defined\n" this gives
	// "用了没有定义的实体(Entity 'nbsp' not defined)". With an empty library text the brackets are left out
	// too. The inner parentheses build a std::string first, since two char pointers cannot be
	// added.
	for (const Meaning &m : MEANINGS)
		if (m.code == e->code)
			return m.named && !text.empty() ? m.text + ("(" + std::string(text) + ")")
							: std::string(m.text);
	// Empty when the code has no row and libxml2 gave no message.
	return std::string(text);
}

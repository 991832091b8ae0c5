// The zip packages of Word's and Excel's files. Nothing is ever extracted to disk: each part is
// inflated as libxml2 asks for it. The size that the package claims for a part is held to the
// bounds before it is read, and what comes out of it to that size, so that no claim is trusted.
#include "package.h"

#include "xmlerror.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The first bytes of an OLE2 compound file: the old binary .doc and .xls, and also a .docx or
// .xlsx that Office saved with a password, which it wraps in one.
const unsigned char OLE2[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// The program and the file kinds of an Office file kind.
struct Kind {
	const char *kind;
	const char *program;
	const char *old;
};
const Kind KINDS[] = {{"docx", "Word", ".doc"}, {"xlsx", "Excel", ".xls"}};

const Kind &kindof(const char *kind)
{
	return strcmp(kind, "docx") == 0 ? KINDS[0] : KINDS[1];
}

// Whether a name in the package would lead outside it, were it extracted: an absolute path, a
// drive, a backslash that Windows takes for a separator, or a ".." among its parts.
bool outside(std::string_view name)
{
	if (name.starts_with('/') || name.find('\\') != std::string_view::npos ||
	    (name.size() >= 2 && name[1] == ':'))
		return true;
	for (size_t start = 0; start <= name.size();) {
		size_t end = std::min(name.find('/', start), name.size());
		if (name.substr(start, end - start) == "..")
			return true;
		start = end + 1;
	}
	return false;
}

// What libzip's errors mean, in the messages' language, by their code; system, for those that
// a failed system call gives, whose own error then follows.
const struct {
	int code;
	const char *text;
	bool system;
} ZIPERRORS[] = {
	{ZIP_ER_MULTIDISK, "是分卷的zip包,读不了", false},
	{ZIP_ER_SEEK, "读取失败:", true},
	{ZIP_ER_READ, "读取失败:", true},
	{ZIP_ER_OPEN, "读取失败:", true},
	{ZIP_ER_TELL, "读取失败:", true},
	{ZIP_ER_CRC, "zip包已损坏(校验和不符)", false},
	{ZIP_ER_NOENT, "zip包已损坏(目录里的文件不在包里)", false},
	{ZIP_ER_EXISTS, "zip包已损坏(里面有两个同名的文件)", false},
	{ZIP_ER_ZLIB, "zip包已损坏(解压时出错)", false},
	{ZIP_ER_COMPRESSED_DATA, "zip包已损坏(解压时出错)", false},
	{ZIP_ER_MEMORY, "内存不足", false},
	{ZIP_ER_COMPNOTSUPP, "zip包用了读不了的压缩方法", false},
	{ZIP_ER_EOF, "zip包已损坏(文件不完整)", false},
	{ZIP_ER_NOZIP, "不是zip包,或文件不完整", false},
	{ZIP_ER_INCONS, "zip包已损坏(目录与内容不符)", false},
	{ZIP_ER_NOPASSWD, "加了密码", false},
	{ZIP_ER_WRONGPASSWD, "加了密码", false},
	{ZIP_ER_ENCRNOTSUPP, "加了密码", false},
};

std::string ziperror(zip_error_t *e)
{
	int code = zip_error_code_zip(e);
	for (const auto &z : ZIPERRORS)
		if (z.code == code)
			return z.system ? z.text + std::string(errortext(zip_error_code_system(e)))
					: z.text;
	// Errors of writing or of the library's own use, which reading a package does not give.
	return "zip包读不了(libzip:" + std::string(zip_error_strerror(e)) + ")";
}

} // namespace

std::string oldofficeadvice(std::string_view path)
{
	static const char *const advice[][2] = {
		{".doc", "这是旧的Word文件(.doc),读不了:请在Word或WPS里把它另存为.docx再导入"},
		{".xls", "这是旧的Excel文件(.xls),读不了:请在Excel或WPS里把它另存为.xlsx再导入"},
		{".wps", "这是WPS文字的文件(.wps),读不了:请在WPS里把它另存为.docx再导入"},
		{".et", "这是WPS表格的文件(.et),读不了:请在WPS里把它另存为.xlsx再导入"},
	};
	for (const auto &[extension, text] : advice) {
		size_t n = strlen(extension);
		if (path.size() > n && strncasecmp(path.data() + path.size() - n, extension, n) == 0)
			return text;
	}
	return "";
}

Package::~Package()
{
	if (zip != nullptr)
		zip_discard(zip);
}

void Package::fail(const std::string &text)
{
	d.error(0, text);
}

bool Package::open(const std::string &path)
{
	int fd = path == "-" ? dup(0) : ::open(path.c_str(), O_RDONLY);
	if (fd < 0) {
		fail("不能打开:" + std::string(errortext(errno)));
		return false;
	}
	const Kind &k = kindof(kind);
	unsigned char start[sizeof OLE2];
	ssize_t n = pread(fd, start, sizeof start, 0);
	if (n < 0) {
		fail(errno == ESPIPE ? std::string("标准输入是管道,读不了") + kind +
					       ":请给出文件名"
				     : "读取失败:" + std::string(errortext(errno)));
		::close(fd);
		return false;
	}
	if (n == (ssize_t)sizeof start && memcmp(start, OLE2, sizeof OLE2) == 0) {
		fail(std::string("这是旧的") + k.program + "文件(" + k.old + ")或加了密码的." +
		     kind + "文件,读不了:请在" + k.program + "或WPS里去掉密码,另存为." + kind +
		     "再导入");
		::close(fd);
		return false;
	}
	int error = 0;
	zip = zip_fdopen(fd, ZIP_RDONLY | ZIP_CHECKCONS, &error);
	if (zip == nullptr) {
		::close(fd);
		zip_error_t e;
		zip_error_init_with_code(&e, error);
		fail("不是." + std::string(kind) + "文件:" + ziperror(&e));
		zip_error_fini(&e);
		return false;
	}
	zip_int64_t count = zip_get_num_entries(zip, 0);
	for (zip_int64_t i = 0; i < count; i++) {
		const char *name = zip_get_name(zip, i, ZIP_FL_ENC_RAW);
		if (name != nullptr && outside(name)) {
			fail("zip包里的“" + std::string(name) + "”指向包外:这不是" + k.program +
			     "存的文件");
			return false;
		}
	}
	return true;
}

bool Package::has(const std::string &name) const
{
	return zip_name_locate(zip, name.c_str(), ZIP_FL_ENC_RAW) >= 0;
}

bool Package::resolve(const std::string &source, std::string_view target, std::string &part)
{
	std::string path;
	if (target.starts_with('/'))
		target.remove_prefix(1);
	else
		path = source.substr(0, source.rfind('/') + 1);
	path += target;
	// Each "." dropped, each ".." taking the part before it away.
	part.clear();
	for (size_t start = 0; start <= path.size();) {
		size_t end = std::min(path.find('/', start), path.size());
		std::string_view piece = std::string_view(path).substr(start, end - start);
		start = end + 1;
		if (piece.empty() || piece == ".")
			continue;
		if (piece == "..") {
			if (part.empty()) {
				fail(source + "里的“" + std::string(target) + "”指向包外");
				return false;
			}
			size_t slash = part.rfind('/');
			part.resize(slash == std::string::npos ? 0 : slash);
			continue;
		}
		if (!part.empty())
			part += '/';
		part += piece;
	}
	return true;
}

Part::Part(Package &p, const std::string &name) : p(p), partname(name)
{
	zip_stat_t st;
	zip_int64_t index = zip_name_locate(p.zip, name.c_str(), ZIP_FL_ENC_RAW);
	if (index < 0 || zip_stat_index(p.zip, index, 0, &st) != 0) {
		p.fail("zip包里没有" + name + ":这不是" + kindof(p.kind).program + "存的." +
		       p.kind + "文件");
		return;
	}
	if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
		fail("加了密码,读不了");
		return;
	}
	size = (int64_t)st.size;
	compressed = (int64_t)st.comp_size;
	if (size > Package::PARTMAX) {
		fail("解压后有" + std::to_string(size >> 20) + "MB,超过了" +
		     std::to_string(Package::PARTMAX >> 20) + "MB的上限");
		return;
	}
	if (size > Package::RATIOFLOOR && size / Package::RATIOMAX > compressed) {
		fail("解压后是压缩的" + std::to_string(size / std::max<int64_t>(compressed, 1)) +
		     "倍,像是zip炸弹");
		return;
	}
	file = zip_fopen_index(p.zip, index, 0);
	if (file == nullptr) {
		fail(ziperror(zip_get_error(p.zip)));
		return;
	}
	reader = xmlReaderForIO(read, close, this, name.c_str(), "UTF-8",
				XML_PARSE_NONET | XML_PARSE_COMPACT);
	if (reader == nullptr) {
		fail("内存不足,无法读取XML");
		return;
	}
	xmlTextReaderSetStructuredErrorHandler(reader, xmlerror, this);
}

Part::~Part()
{
	if (reader != nullptr)
		xmlFreeTextReader(reader);
	else if (file != nullptr)
		zip_fclose(file);
}

void Part::fail(const std::string &text)
{
	if (!failed)
		p.d.error(0, "zip包里的" + partname + text);
	failed = true;
}

// Inflates the next piece of the part for libxml2.
int Part::read(void *context, char *buf, int len)
{
	Part &part = *(Part *)context;
	if (part.failed)
		return -1;
	zip_int64_t n = zip_fread(part.file, buf, (zip_uint64_t)len);
	if (n < 0) {
		part.fail(ziperror(zip_file_get_error(part.file)));
		return -1;
	}
	// The claimed size was held to the bounds before, so what comes out is held to it.
	part.given += n;
	if (part.given > part.size)
		part.fail("解压后比zip包所说的大小长:包已损坏");
	return part.failed ? -1 : (int)n;
}

int Part::close(void *context)
{
	Part &part = *(Part *)context;
	int status = zip_fclose(part.file);
	part.file = nullptr;
	return status == 0 ? 0 : -1;
}

void Part::xmlerror(void *context, xmlErrorPtr e)
{
	Part &part = *(Part *)context;
	if (e->level == XML_ERR_WARNING || part.failed)
		return;
	part.fail("第" + std::to_string(e->line) + "行不是正确的XML:" + xmlerrortext(e) +
		  ",文件已损坏");
}

bool Part::next()
{
	if (!ok())
		return false;
	int status = xmlTextReaderRead(reader);
	if (status < 0 && !failed)
		fail("不是正确的XML:文件已损坏");
	if (status != 1)
		return false;
	type = xmlTextReaderNodeType(reader);
	if (type == XML_READER_TYPE_DOCUMENT_TYPE) {
		// No program that saves these files writes a DTD, and the texts of the entities it
		// declares would be lost from the text that is read.
		fail(std::string("里有DTD(<!DOCTYPE>):这不是") + kindof(p.kind).program +
		     "、WPS或LibreOffice存的文件");
		return false;
	}
	const xmlChar *local = nullptr;
	if (type == XML_READER_TYPE_ELEMENT || type == XML_READER_TYPE_END_ELEMENT)
		local = xmlTextReaderConstLocalName(reader);
	name0 = local ? (const char *)local : "";
	return true;
}

bool Part::istext() const
{
	return type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
	       type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE || type == XML_READER_TYPE_WHITESPACE;
}

std::string_view Part::text() const
{
	const xmlChar *value = xmlTextReaderConstValue(reader);
	return value ? std::string_view((const char *)value) : std::string_view();
}

std::string Part::attribute(const char *local) const
{
	std::string value;
	if (xmlTextReaderMoveToFirstAttribute(reader) != 1)
		return value;
	do {
		if (strcmp((const char *)xmlTextReaderConstLocalName(reader), local) == 0) {
			const xmlChar *v = xmlTextReaderConstValue(reader);
			value = v ? (const char *)v : "";
			break;
		}
	} while (xmlTextReaderMoveToNextAttribute(reader) == 1);
	xmlTextReaderMoveToElement(reader);
	return value;
}

long Part::attributenumber(const char *local, long otherwise) const
{
	std::string value = attribute(local);
	char *end;
	long n = strtol(value.c_str(), &end, 10);
	return value.empty() || *end != '\0' ? otherwise : n;
}

void Part::skip()
{
	if (type != XML_READER_TYPE_ELEMENT || empty())
		return;
	int depth = xmlTextReaderDepth(reader);
	while (next() && !(type == XML_READER_TYPE_END_ELEMENT && xmlTextReaderDepth(reader) == depth))
		;
}

/*
 * Reads a bank file as question and option lines and reports where they break the form a question
 * needs. checkcommand picks the files and gives each its own Diagnostics; checkfile opens one, and
 * checkbank feeds its records to a BankCheck until the reader ends. BankCheck splits lines into
 * fields for the free check functions, which keep no state and leave their findings in
 * Diagnostics. Whether its error count rose decides the status, so a new error call changes the
 * exit status and a new warning does not.
 */
#include "check.h"

#include "../bank/blanks.h"
#include "../bank/format.h"
#include "../bank/leftovers.h"
#include "../bank/lines.h"
#include "commands.h"
#include "formats/question.h"
#include "options.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

// A character without its own case is named as a newline, so a further separator needs a case
// here.
const char *separatorname(char c)
{
	switch (c) {
	case ' ':
		return "空格";
	case '\v':
		return "垂直制表符";
	case '\f':
		return "换页符";
	case '\r':
		return "回车符";
	default:
		return "换行符";
	}
}

} // namespace

// The tests do not exclude each other, so one field can give several diagnostics.
void checkfield(const LineField &field, const std::string &name, int size, long line,
		Diagnostics &d)
{
	if (field.stored == 0 || showsnothing(field.text))
		d.error(line, name + "为空");
	if (field.edges)
		d.warning(line, name + "首尾有空白:考试读入时会去掉");
	if (field.blankends)
		d.warning(line, name + "首尾有不换行空格或全角空格:考试会显示它们,导入时会去掉,"
				       "exambank fix会去掉它们");
	if (field.split)
		d.error(line, name + "中有" + separatorname(field.split) +
				      ":考试在这里把它分开,其后的部分会被当作下一个题目、选项或答案");
	if (field.nul)
		d.error(line, name + "中有NUL字节:考试读入时会丢掉它");
	if (field.control >= 0) {
		// A 64-bit long needs at most 16 hex digits, so with "U+" and the final NUL 19 bytes are
		// enough.
		char code[24];
		snprintf(code, sizeof code, "U+%04lX", field.control);
		d.error(line, name + "中有控制字符" + code);
	}
	if (long c = notxml(field.text); c >= 0) {
		char code[24];
		snprintf(code, sizeof code, "U+%04lX", c);
		d.warning(line, name + "中有字符" + code + ":导出为xlsx或Moodle XML时写不进去");
	}
	// A field of size 10 keeps 9 bytes: a length of 9 passes and 10 is an error.
	if (size > 0 && field.length() > (size_t)size - 1)
		d.error(line, name + "长" + std::to_string(field.length()) + "字节:考试只保留" +
				      std::to_string(size - 1) + "字节");
}

char widthletter(std::string_view answer)
{
	// Ａ to Ｄ are EF BC A1 to EF BC A4; ａ to ｄ are EF BD 81 to EF BD 84.
	if (answer.size() != 3 || !answer.starts_with("\xEF"))
		return 0;
	// Plain char may be signed, and a byte such as 0xBC would then be negative and equal none of
	// the constants below.
	unsigned char c1 = answer[1], c2 = answer[2];
	// EF BC A3 gives 'A' + 0xA3 - 0xA1, which is 'C'.
	if (c1 == 0xBC && c2 >= 0xA1 && c2 <= 0xA4)
		return (char)('A' + c2 - 0xA1);
	if (c1 == 0xBD && c2 >= 0x81 && c2 <= 0x84)
		return (char)('A' + c2 - 0x81);
	return 0;
}

void checkanswer(const LineField &field, long line, Diagnostics &d)
{
	// Size 0 turns the length check off, as the tests below judge the length themselves.
	checkfield(field, "答案", 0, line, d);
	const std::string &a = field.text;
	// The particular mistakes come before the general one, which would also match them: "b" is
	// told to become "B", and a three-byte full-width letter gets its own message. An answer that
	// shows nothing is left out at the end, since checkfield has reported it as empty.
	if (a.size() == 1 && a[0] >= 'a' && a[0] <= 'd')
		d.error(line, std::string("答案是小写字母") + a[0] +
				      ":考试会把大写的答案判为错,应写作" + (char)(a[0] - 'a' + 'A'));
	else if (char letter = widthletter(a))
		d.error(line, "答案是全角字母" + a + ":考试会把它判为错,应写作" + letter +
				      ",exambank fix会改正它");
	else if (!showsnothing(a) && (a.size() != 1 || a[0] < 'A' || a[0] > 'D'))
		d.error(line, "答案应是A、B、C、D中的一个字母,这里是“" + a + "”");
}

std::string optionname(size_t i)
{
	// Index 3 gives "选项D" and index 4 gives "第5个选项".
	return i < 4 ? std::string("选项") + (char)('A' + i) : "第" + std::to_string(i + 1) + "个选项";
}

bool checkundecoded(const std::vector<LineField> &fields, long line, Diagnostics &d)
{
	// The first field that fails ends the search, so a line is reported once however many of its
	// fields fail.
	for (const LineField &f : fields)
		if (!f.decodes) {
			d.error(line, "这一行既不是UTF-8也不是GBK(GB18030)编码");
			return true;
		}
	return false;
}

void checkcount(long records, long line, Diagnostics &d)
{
	// Equality, not greater-than, keeps this to one report per file however many records follow.
	if (records == BANKSIZE + 1)
		d.error(line, "这是第" + std::to_string(records) + "道题:考试只读入前" +
				      std::to_string(BANKSIZE) + "道,这道题和其后的题都不会显示");
}

void checklong(const BankLine &line, Diagnostics &d)
{
	d.error(line.number, "这一行长" + std::to_string(line.length) + "字节,放不进一道题");
}

void checkincomplete(const BankLine &question, Diagnostics &d)
{
	d.error(question.number, "最后一道题不完整:题目行后没有选项行");
}

namespace {

// An empty field of a line with a tab too many, which the loader skips: named by its place,
// as it is no field that the exam shows.
void emptyfield(size_t i, size_t fields, long line, Diagnostics &d)
{
	// "Q", tab, "B", tab splits into three fields; the empty one has index 2, and 2 + 1 == 3 marks
	// it as the end of the line.
	if (i + 1 == fields)
		d.error(line, "行尾多了一个制表符");
	else
		d.error(line, "第" + std::to_string(i) + "和第" + std::to_string(i + 1) +
				      "个制表符相连,中间是空的");
}

const char CRLF[] = "行尾是CR LF:考试照样能读,exambank fix会把它改为LF";


// The whole check of one bank: what it has seen so far of the file's records.
class BankCheck {
public:
	BankCheck(LineReader &reader, Diagnostics &d) : reader(reader), d(d) {}
	void record(const BankLine &question, const BankLine *options);
	void finish();
	long records = 0;

private:
	void blanklines(long first, long count);
	void lineend(const BankLine &line);
	void questionline(const BankLine &line);
	void optionsline(const BankLine &line);
	void duplicate(const LineField &question, long line);
	LineReader &reader;
	Diagnostics &d;
	// Both kinds of line are split into this one vector, so text needed after its line must be
	// copied out, as duplicate does.
	std::vector<LineField> fields;
	std::vector<std::pair<std::string, long>> questions; // of the records the exam loads
	// Set at the first CR LF on a record's line, so that the file gets that warning once.
	bool crlfwarned = false;
	// Set when a line fails to decode; finish then does not call the file GB18030.
	bool undecoded = false;
};

} // namespace

void BankCheck::blanklines(long first, long count)
{
	if (count > 0)
		d.warning(first, count == 1 ? std::string("空行") : std::to_string(count) + "个空行");
}

void BankCheck::lineend(const BankLine &line)
{
	blanklines(line.number - line.blanks, line.blanks);
	if (line.crlf && !crlfwarned) {
		d.warning(line.number, CRLF);
		crlfwarned = true;
	}
}

// A repeated question is not stored again, so a third copy also names the line of the first. At
// most BANKSIZE texts are kept, which bounds the scan.
void BankCheck::duplicate(const LineField &question, long line)
{
	if (records > BANKSIZE || question.stored == 0)
		return;
	for (const auto &[text, first] : questions)
		if (text == question.text) {
			d.warning(line, "这道题与第" + std::to_string(first) + "行的题目相同");
			return;
		}
	questions.emplace_back(question.text, line);
}

void BankCheck::questionline(const BankLine &line)
{
	// An overlong line is not split, so its question takes no part in the search for duplicates.
	if (line.length > LINEKEEP)
		return checklong(line, d);
	if (!reader.gb18030() && startsbom(line))
		d.warning(line.number, "文件以BOM(U+FEFF)开头:考试会把它读作第一道题的题目的开头,"
				       "exambank fix会去掉它");
	splitline(line, reader.gb18030(), fields);
	// This relies on splitline leaving at least one field, even for a line without a tab; with
	// none the subtraction would wrap.
	size_t tabs = fields.size() - 1;
	if (tabs != 1)
		d.error(line.number,
			tabs == 0 ? std::string("题目行应是题目、一个制表符和答案,这一行没有制表符")
				  : "题目行应是题目、一个制表符和答案,这一行有" + std::to_string(tabs) +
					    "个制表符:考试把第一个制表符后的内容读作答案");
	// The loader takes the answer from the next field that is not empty, so a tab too many
	// leaves an empty field that is neither the question nor the answer.
	size_t answer = fields.size() - 1;
	// For "Q", tab, "B", tab the search steps back from the empty field 2 to 1. It stops at 1 even
	// if that is empty, so a missing answer is reported as an answer.
	while (answer > 1 && fields[answer].stored == 0)
		answer--;
	for (size_t i = 0; i < fields.size(); i++) {
		// Without a tab answer is 0, the question's own index; testing tabs keeps the question
		// from being checked as an answer.
		if (tabs > 0 && i == answer)
			checkanswer(fields[i], line.number, d);
		else if (i > 0 && fields[i].stored == 0)
			emptyfield(i, fields.size(), line.number, d);
		else
			checkfield(fields[i], "题目", QUESTIONSIZE, line.number, d);
	}
	undecoded |= checkundecoded(fields, line.number, d);
	duplicate(fields[0], line.number);
}

void BankCheck::optionsline(const BankLine &line)
{
	if (line.length > LINEKEEP)
		return checklong(line, d);
	splitline(line, reader.gb18030(), fields);
	if (fields.size() != 4)
		d.error(line.number, "选项行应是四个以制表符分开的选项,这一行有" +
					     std::to_string(fields.size()) + "个");
	for (size_t i = 0; i < fields.size(); i++) {
		// Among exactly four fields an empty one is a missing option and is reported by its name.
		// With five, as in "a", "b", "", "c", "d", it is taken for a surplus tab between tabs 2
		// and 3.
		if (fields.size() != 4 && fields[i].stored == 0)
			emptyfield(i, fields.size(), line.number, d);
		else
			checkfield(fields[i], optionname(i), OPTIONSIZE, line.number, d);
	}
	undecoded |= checkundecoded(fields, line.number, d);
}

void BankCheck::record(const BankLine &question, const BankLine *options)
{
	// Counted first, because checkcount and duplicate both expect the number to include this
	// record.
	records++;
	lineend(question);
	checkcount(records, question.number, d);
	questionline(question);
	if (options == nullptr)
		return checkincomplete(question, d);
	lineend(*options);
	optionsline(*options);
}

void BankCheck::finish()
{
	// With 10 lines of which the last 3 are blank, the first blank one is 10 - 3 + 1 = 8.
	blanklines(reader.lines() - reader.blanksatend() + 1, reader.blanksatend());
	// Reached when the reader met CR LF but no record's line carried it, so there is no line to
	// name.
	if (reader.crlfs() > 0 && !crlfwarned)
		d.warning(0, CRLF);
	if (reader.gb18030() && !undecoded)
		d.warning(0, "文件不是UTF-8编码,是GBK(GB18030):考试能读它,第一次写入时会把它转换为UTF-8");
}

int checkbank(FILE *file, Diagnostics &d, long *records)
{
	// d may already hold errors from its caller, so the result compares against this count and not
	// against zero.
	int errors = d.errors();
	LineReader reader(file);
	if (!reader.start()) {
		d.error(0, std::string("读取失败:") + errortext(errno));
		return USAGE;
	}
	BankCheck check(reader, d);
	BankLine question, options;
	int found;
	while ((found = reader.nextrecord(question, options)) > 0)
		check.record(question, found == 2 ? &options : nullptr);
	// The loop ends alike at the end of the file and on a failed read. Asking here keeps finish
	// from judging a file read in part, and leaves *records untouched.
	if (reader.failed()) {
		d.error(0, std::string("读取失败:") + errortext(errno));
		return USAGE;
	}
	check.finish();
	if (records)
		*records = check.records;
	return d.errors() > errors;
}

int checkfile(const std::string &path, Diagnostics &d, long *records)
{
	FILE *file = openbank(path.c_str());
	if (file == nullptr) {
		d.error(0, std::string("不能打开:") +
				   errortext(errno));
		return USAGE;
	}
	int status = checkbank(file, d, records);
	closebank(file);
	// Leftover files give warnings only, so they leave the status as it is, and they are looked
	// for even when reading failed. The lambda captures nothing and gets d through context.
	leftovers(path.c_str(), false, [](const char *entry, int, void *context) {
		((Diagnostics *)context)->warning(0, std::string("旁边有写入时被中断而留下的临时文件") +
							     entry + ",exambank fix会删除它");
	}, &d);
	return status;
}

namespace {

const char checkusage[] = "用法: exambank check [-b N] [FILE...]\n"
				 "按行检查题库文件,报告考试读入的内容与文件看上去不同的每一处,\n"
				 "以及考试用不了的每一道题。没有FILE时检查当前文件夹里已有的\n"
				 "questionbank1.txt和questionbank2.txt。\n"
				 "\n"
				 "  -b, --bank=N  检查questionbankN.txt(N为1或2),可以给多次\n"
				 "  -h, --help    显示这段说明\n"
				 "\n"
				 "退出状态: 0 没有错误(可以有警告), 1 有错误, 2 用法错误或文件读不了。\n";

// The bank files of the current folder that exist, for a check given no file.
std::vector<std::string> folderbanks()
{
	std::vector<std::string> files;
	struct stat st;
	for (int bank = 1; bank <= 2; bank++)
		if (lstat(bankfile(bank), &st) == 0)
			files.push_back(bankfile(bank));
	return files;
}

} // namespace

int checkcommand(int argc, char *argv[])
{
	std::vector<std::string> files;
	if (int status = bankarguments(argc, argv, checkusage, files); status >= 0)
		return status;
	if (files.empty())
		files = folderbanks();
	if (files.empty()) {
		fprintf(stderr, "exambank: 当前文件夹里没有题库文件%s或%s\n", bankfile(1), bankfile(2));
		return USAGE;
	}
	int status = 0;
	for (const std::string &file : files) {
		// Made anew for each file, so counts start at zero and the destructor tells what was not
		// shown before the next file begins.
		Diagnostics d(file);
		long records = 0;
		int result = checkfile(file, d, &records);
		if (result != USAGE)
			printf("%s: %ld道题,%d个错误,%d个警告\n", file.c_str(), records, d.errors(),
			       d.warnings());
		// The worst result wins: a clean file after an unreadable one does not lower the status.
		status = std::max(status, result);
	}
	return status;
}

// exambank fix: rewrites a bank file by its line structure, so that the exam loads what a
// person sees in it. It writes only a bank that check then passes without errors.
#include "../log/banklog.h"
#include "../bank/change.h"
#include "../bank/format.h"
#include "../bank/leftovers.h"
#include "../bank/lines.h"
#include "../bank/writemessage.h"
#include "check.h"
#include "commands.h"
#include "options.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

namespace {

// What the rewrite changed, by kind.
struct Changes {
	long inner = 0;      // fields whose blanks or tabs inside became U+00A0
	long edges = 0;      // fields that lost blanks at their ends
	long lowercase = 0;  // answers made uppercase
	long fullwidth = 0;  // full-width answers made A to D
	long crlf = 0;       // CR LF line ends made LF
	long blanks = 0;     // blank lines left out
	bool newline = false; // a newline put after the last line
	bool bom = false;     // the byte order mark at the start left out
	bool converted = false; // GB18030 made UTF-8

	bool any() const
	{
		return inner || edges || lowercase || fullwidth || crlf || blanks || newline || bom || converted;
	}
};

// One fix of one file, handed to its writer.
struct Fix {
	explicit Fix(Diagnostics &d) : d(d) {}
	Diagnostics &d;
	Changes changes;
	bool missing = false; // there was no bank file
};

// Writes what it is given, remembering whether every write went well.
class Output {
public:
	explicit Output(FILE *out) : out(out) {}
	void put(std::string_view text) { ok &= fwrite(text.data(), 1, text.size(), out) == text.size(); }
	void put(char c) { ok &= putc(c, out) != EOF; }
	bool ok = true;

private:
	FILE *out;
};


// The field as fix writes it: each blank or tab inside becomes one U+00A0, as the question
// entry stores it, and the blanks at its ends go.
LineField fixfield(const LineField &field, Changes &changes)
{
	std::string text;
	bool replaced = false;
	for (char c : field.text) {
		if (c == ' ' || c == '\t') {
			text += "\xC2\xA0";
			replaced = true;
		} else {
			text += c;
		}
	}
	changes.inner += replaced;
	changes.edges += field.edges || field.blankends;
	LineField fixed;
	readfield(text, false, fixed);
	return fixed;
}

void countline(const BankLine &line, Changes &changes)
{
	changes.blanks += line.blanks;
	changes.crlf += line.crlf;
}

// The question line, read as the question up to its last tab and the answer after it.
void fixquestion(const BankLine &line, bool gb18030, Fix &fix, Output &out)
{
	if (line.length > LINEKEEP)
		return checklong(line, fix.d);
	std::string_view text = line.text;
	if (!gb18030 && startsbom(line)) {
		text.remove_prefix(BOM.size());
		fix.changes.bom = true;
	}
	size_t tab = text.rfind('\t');
	if (tab == std::string::npos)
		return fix.d.error(line.number, "读不出题目行:没有制表符,找不到答案");
	std::vector<LineField> fields(2);
	readfield(text.substr(0, tab), gb18030, fields[0]);
	readfield(text.substr(tab + 1), gb18030, fields[1]);
	if (checkundecoded(fields, line.number, fix.d))
		return;
	LineField question = fixfield(fields[0], fix.changes);
	checkfield(question, "题目", QUESTIONSIZE, line.number, fix.d);
	LineField answer = fixfield(fields[1], fix.changes);
	if (answer.text.size() == 1 && answer.text[0] >= 'a' && answer.text[0] <= 'd') {
		answer.text[0] += 'A' - 'a';
		fix.changes.lowercase++;
	} else if (char letter = widthletter(answer.text)) {
		answer.text = std::string(1, letter);
		fix.changes.fullwidth++;
	}
	checkanswer(answer, line.number, fix.d);
	out.put(question.text);
	out.put('\t');
	out.put(answer.text);
	out.put('\n');
}

// The options line, read as the four fields between its tabs.
void fixoptions(const BankLine &line, bool gb18030, Fix &fix, Output &out)
{
	if (line.length > LINEKEEP)
		return checklong(line, fix.d);
	std::vector<LineField> fields;
	splitline(line, gb18030, fields);
	if (fields.size() != 4)
		return fix.d.error(line.number, "读不出选项行:应是四个以制表符分开的选项,这一行有" +
							std::to_string(fields.size()) + "个");
	if (checkundecoded(fields, line.number, fix.d))
		return;
	for (size_t i = 0; i < fields.size(); i++) {
		LineField option = fixfield(fields[i], fix.changes);
		checkfield(option, optionname(i), OPTIONSIZE, line.number, fix.d);
		if (i > 0)
			out.put('\t');
		out.put(option.text);
	}
	out.put('\n');
	fix.changes.newline |= !line.ended;
}

// Under the bank lock: reads the bank as it is now and writes it fixed, or refuses when it
// has errors that fix cannot mend; leaves alone a bank that would not change.
int fixwriter(FILE *bank, FILE *file, void *context, Change *change)
{
	Fix &fix = *(Fix *)context;
	if (bank == nullptr) {
		fix.missing = true;
		return REFUSED;
	}
	LineReader reader(bank);
	if (!reader.start())
		return FAILED;
	Output out(file);
	BankLine question, options;
	long records = 0;
	int errors = fix.d.errors();
	for (int found; (found = reader.nextrecord(question, options)) > 0;) {
		checkcount(++records, question.number, fix.d);
		countline(question, fix.changes);
		fixquestion(question, reader.gb18030(), fix, out);
		if (found == 1) {
			checkincomplete(question, fix.d);
			break;
		}
		countline(options, fix.changes);
		fixoptions(options, reader.gb18030(), fix, out);
	}
	if (reader.failed() || !out.ok)
		return FAILED;
	if (fix.d.errors() > errors)
		return REFUSED;
	fix.changes.blanks += reader.blanksatend();
	change->converted = reader.gb18030();
	fix.changes.converted = change->converted;
	return fix.changes.any() ? CHANGED : UNCHANGED;
}

void printchanges(const std::string &name, const Changes &c)
{
	printf("%s: 已改写\n", name.c_str());
	if (c.inner)
		printf("  %ld处题目或选项里的空格或制表符改为不换行空格(U+00A0)\n", c.inner);
	if (c.edges)
		printf("  %ld个题目或选项去掉了首尾的空白\n", c.edges);
	if (c.lowercase)
		printf("  %ld个小写答案改为大写\n", c.lowercase);
	if (c.fullwidth)
		printf("  %ld个全角字母的答案改为A、B、C、D\n", c.fullwidth);
	if (c.crlf)
		printf("  %ld行的CR LF改为LF\n", c.crlf);
	if (c.blanks)
		printf("  去掉了%ld个空行\n", c.blanks);
	if (c.newline)
		printf("  最后一行后补上了换行\n");
	if (c.bom)
		printf("  去掉了文件开头的BOM(U+FEFF)\n");
	if (c.converted)
		printf("  GBK(GB18030)编码转换为UTF-8\n");
}

// Reads the records that the exam loads from the bank file name now, *count of them; none when
// it cannot be opened, which changebank then tells. Returns 0, or the error of a read that
// failed, the records then not the bank's.
int loadrecords(const std::string &name, Test records[BANKSIZE], int *count)
{
	*count = 0;
	FILE *file = openbank(name.c_str());
	if (file == nullptr)
		return 0;
	int whole;
	*count = readbank(file, records, &whole);
	int error = ferror(file) ? errno : 0;
	closebank(file);
	return error;
}

// Removes the files that changes killed midway left beside the bank.
void removeleftovers(const std::string &name, Diagnostics &d)
{
	leftovers(name.c_str(), true, [](const char *entry, int removed, void *context) {
		Diagnostics &d = *(Diagnostics *)context;
		if (removed)
			printf("%s: 删除了写入时被中断而留下的临时文件%s\n", d.file().c_str(), entry);
		else
			d.warning(0, std::string("不能删除写入时被中断而留下的临时文件") + entry + ": " +
					     errortext(errno));
	}, &d);
}

// Fixes one bank file; returns the exit status for it, and sets *changed when it changed it.
// A bank of the current folder that was rewritten is recorded in its log, as the exam loaded it
// before and loads it now.
int fixfile(const std::string &name, bool *changed)
{
	Diagnostics d(name);
	Fix fix(d);
	Change change;
	removeleftovers(name, d);
	int bank = banknumber(name.c_str());
	Test before[BANKSIZE];
	int beforecount = 0;
	if (int error = bank ? loadrecords(name, before, &beforecount) : 0) {
		d.error(0, std::string("读取失败:") + errortext(error) + ",文件没有改动");
		return USAGE;
	}
	if (changebank(name.c_str(), fixwriter, &fix, &change)) {
		*changed = true;
		printchanges(name, fix.changes);
		if (!change.synced)
			d.warning(0, NOTSYNCED);
		if (bank) {
			// The bank is rewritten by now: a read that fails here only keeps the change
			// out of the log, which the warning says.
			Test after[BANKSIZE];
			int aftercount;
			if (int error = loadrecords(name, after, &aftercount)) {
				d.warning(0, std::string("改写后读取失败:") + errortext(error) +
						     ",答题记录里没有记下这次改写");
				return 0;
			}
			logrewrite(bank, "exambank fix", before, beforecount, after, aftercount);
			warnunrecorded();
		}
		return 0;
	}
	if (change.status == UNCHANGED) {
		printf("%s: 没有要改的地方\n", name.c_str());
		return 0;
	}
	if (change.status != REFUSED) {
		char text[256];
		changemessage(&change, text, sizeof text);
		d.error(0, text);
		return USAGE;
	}
	if (fix.missing) {
		d.error(0, std::string("不能打开:") + errortext(ENOENT));
		return USAGE;
	}
	d.note(0, "有错误,文件没有改动");
	return 1;
}

const char fixusage[] = "用法: exambank fix [-b N] FILE...\n"
			       "按行改写题库文件,使考试读入的正是文件看上去的样子:题目和选项里的空格\n"
			       "和制表符改为不换行空格(U+00A0),去掉题目和选项首尾的空白,小写答案改为大写,\n"
			       "CR LF改为LF,去掉空行, GBK(GB18030)编码转换为UTF-8。只有每道题的两行都能\n"
			       "读清楚、改完再没有错误时才改写,否则报告每一处错误,什么也不写。\n"
			       "\n"
			       "  -b, --bank=N  改写questionbankN.txt(N为1或2),可以给多次\n"
			       "  -h, --help    显示这段说明\n"
			       "\n"
			       "退出状态: 0 改好了或不用改, 1 有错误(没有改写), 2 用法错误或文件读写不了。\n";

} // namespace

int fixcommand(int argc, char *argv[])
{
	std::vector<std::string> files;
	if (int status = bankarguments(argc, argv, fixusage, files); status >= 0)
		return status;
	if (files.empty())
		return usageerror("没有给出要改写的题库文件", "fix");
	int status = 0;
	bool changed = false;
	for (const std::string &file : files)
		status = std::max(status, fixfile(file, &changed));
	return std::max(status, flushstdout(changed));
}

// exambank export: a bank in another tool's format, as the exam loads it. The whole text is
// made before anything is written, so that a record the format cannot hold leaves nothing
// behind; a file is replaced whole, never left half written.
#include "commands.h"
#include "formats/formats.h"
#include "options.h"
#include "output.h"

#include "../bank/format.h"
#include "../bank/lines.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

const char USAGETEXT[] =
	"用法: exambank export [-f FORMAT] (-b N | BANKFILE) [-o OUTPUT]\n"
	"把题库写成另一种格式,默认写到标准输出。\n"
	"\n"
	"  -f, --format=FORMAT  aiken、gift、xml(Moodle XML)、text(编号的纯文本)、csv或\n"
	"                       xlsx(Excel); 不给时按OUTPUT的文件名(.gift .xml .csv .xlsx)判断\n"
	"  -b, --bank=N         导出questionbankN.txt(N为1或2)\n"
	"  -o, --output=OUTPUT  写到OUTPUT(整个替换), -为标准输出\n"
	"  -h, --help           显示这段说明\n"
	"\n"
	"题库里有这种格式不能如实写出的题时什么也不写。\n"
	"退出状态: 0 写出了, 1 有写不出的题(什么也没写), 2 用法错误或文件读写不了。\n";

// The bank's type name, which GIFT and Moodle XML give as its category: the exam's names for
// its two banks, else the file's name without ".txt".
std::string categoryof(const std::string &bank)
{
	std::string name = bank.substr(bank.rfind('/') + 1);
	if (name == bankfile(1))
		return "数据结构";
	if (name == bankfile(2))
		return "c/c++";
	if (name.size() > 4 && name.ends_with(".txt"))
		name.resize(name.size() - 4);
	return name;
}

// The line where each of the first count records of the bank open in file starts, read by its
// lines as check reads it: the loader's records are those of the lines in a bank that check
// passes. A record that the lines do not reach is named by its number. Returns 0, or the error
// of a read that failed in this second pass over the file, which then ends the export as a
// failed load would.
int recordlines(FILE *file, int count, std::vector<long> &lines)
{
	LineReader reader(file);
	BankLine question, options;
	errno = 0;
	if (fseek(file, 0, SEEK_SET) != 0 || !reader.start())
		return errno ? errno : EIO;
	while ((int)lines.size() < count && reader.nextrecord(question, options) > 0)
		lines.push_back(question.number);
	if (reader.failed())
		return errno ? errno : EIO;
	for (long n = (long)lines.size() + 1; n <= count; n++)
		lines.push_back(n);
	return 0;
}

// What the command line asks for.
struct ExportOptions {
	const ExchangeFormat *format = nullptr; // -f, or the one the output's name tells
	const char *bank = nullptr;             // -b or BANKFILE
	const char *output = nullptr;           // -o; nullptr or "-" for standard output
};

// Reads the command line into o. Returns -1 to go on, or the status to end with: 0 after
// printing usage on --help, USAGE after a usage error.
int readoptions(int argc, char *argv[], ExportOptions &o)
{
	static const option longopts[] = {
		{"format", required_argument, nullptr, 'f'},
		{"bank", required_argument, nullptr, 'b'},
		{"output", required_argument, nullptr, 'o'},
		{"help", no_argument, nullptr, 'h'},
		{},
	};
	Options opts(argc, argv, "f:b:o:h", longopts);
	for (int c; (c = opts.next()) != -1;) {
		switch (c) {
		case 'f':
			o.format = formatoption(opts.arg(), "export");
			if (o.format == nullptr)
				return USAGE;
			break;
		case 'b':
			if (bankoption(opts.arg()) == nullptr)
				return usageerror("-b后应是题库号1或2", "export");
			if (!setonce(&o.bank, bankoption(opts.arg()), "题库(-b)", "export"))
				return USAGE;
			break;
		case 'o':
			if (!setonce(&o.output, opts.arg(), "输出文件(-o)", "export"))
				return USAGE;
			break;
		case 'h':
			fputs(USAGETEXT, stdout);
			return fflush(stdout) == 0 ? 0 : USAGE;
		default:
			return USAGE;
		}
	}
	int operands = argc - opts.index();
	if ((o.bank != nullptr) + operands != 1)
		return usageerror("要用-b N或一个BANKFILE指明导出哪个题库", "export");
	if (o.bank == nullptr)
		o.bank = argv[opts.index()];
	if (o.format == nullptr && o.output != nullptr)
		o.format = exchangeformatof(o.output);
	if (o.format == nullptr)
		return usageerror("请用-f指明格式(输出文件名不是.gift .xml .csv .xlsx)", "export");
	if (o.format->write == nullptr)
		return usageerror(std::string(o.format->name) + "格式只能导入,不能导出", "export");
	// A zip package on a terminal would only garble it.
	bool tostdout = o.output == nullptr || strcmp(o.output, "-") == 0;
	if (o.format->readpackage != nullptr && tostdout && isatty(STDOUT_FILENO))
		return usageerror(std::string(o.format->name) +
					  "是zip文件,不能写到终端:请用-o指明输出文件",
				  "export");
	return -1;
}

} // namespace

int exportcommand(int argc, char *argv[])
{
	ExportOptions o;
	if (int status = readoptions(argc, argv, o); status >= 0)
		return status;
	const char *bank = o.bank, *output = o.output;
	const ExchangeFormat *format = o.format;
	if (replacesinput(output, {{bank, "这个题库"}}, "导出的内容"))
		return USAGE;
	Diagnostics d(bank);
	FILE *file = openbank(bank);
	if (file == nullptr) {
		d.error(0, std::string("不能打开:") + errortext(errno));
		return USAGE;
	}
	Test records[BANKSIZE];
	int whole;
	int count = readbank(file, records, &whole);
	int error = ferror(file) ? errno : 0;
	std::vector<long> lines;
	if (!error)
		error = recordlines(file, count, lines);
	closebank(file);
	if (error) {
		d.error(0, std::string("读取失败:") + errortext(error) + ",什么也没有写出");
		return USAGE;
	}
	d.recordlines(std::move(lines));
	// A byte order mark at the start of the file is the loader's first bytes, no text.
	if (count > 0 && std::string_view(records[0].question).starts_with(BOM))
		memmove(records[0].question, records[0].question + BOM.size(),
			strlen(records[0].question) - BOM.size() + 1);
	if (!whole)
		d.warning(0, "考试只读入这个题库的" + std::to_string(count) +
				     "道题,多出的或坏的部分不导出;exambank check会指出它们");
	std::string text;
	if (!format->write(records, count, categoryof(bank), text, d)) {
		fprintf(stderr, "exambank: 什么也没有写出\n");
		return 1;
	}
	return writeoutput(output, text, "输出文件");
}

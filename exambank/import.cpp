// exambank import: the questions of files in other tools' formats, added to the end of a bank.
// Every input is read whole, so that every error in it is listed; the bank is written only
// when there is none, in one change under the bank lock. Only the questions that can go into
// the bank are kept while reading; the others are counted.
#include "commands.h"
#include "formats/formats.h"
#include "options.h"

#include "../log/banklog.h"
#include "../bank/blanks.h"
#include "../bank/change.h"
#include "../bank/format.h"
#include "../bank/shown.h"
#include "../bank/writemessage.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace {

const char USAGETEXT[] =
	"用法: exambank import [-f FORMAT] (-b N | -o BANKFILE) [-c CATEGORY] [-n COUNT]\n"
	"                       [--sheet NAME] [--dry-run] [INPUT...]\n"
	"  或: exambank import --list-categories [-f FORMAT] [INPUT...]\n"
	"把INPUT中的单选题加到题库文件的末尾,题库文件不存在时建立它。\n"
	"没有INPUT或INPUT为-时读标准输入。选项可以写在INPUT前后,--之后的都是INPUT。\n"
	"\n"
	"  -f, --format=FORMAT      aiken、gift、xml(Moodle XML)、text(编号的纯文本)、csv、\n"
	"                           docx(Word)或xlsx(Excel);不给时按文件名(.gift .xml .csv\n"
	"                           .docx .xlsx)判断,.txt文件和标准输入\n"
	"                           按内容判断是text还是aiken\n"
	"  -b, --bank=N             写入questionbankN.txt(N为1或2)\n"
	"  -o, --output=BANKFILE    写入这个题库文件\n"
	"  -c, --category=CATEGORY  只导入分类名中含有CATEGORY的题(gift、xml)\n"
	"  -n, --count=COUNT        只导入前COUNT道题\n"
	"      --sheet=NAME         从xlsx的工作表NAME导入,不给时从第一个工作表\n"
	"      --dry-run            照常读入和报告,列出会导入的题(按考试显示的样子编号),\n"
	"                           什么也不写\n"
	"      --list-categories    列出输入(gift、xml)里的分类和各分类的题数,什么也不写\n"
	"  -h, --help               显示这段说明\n"
	"\n"
	"输入有错误时列出每一个错误,什么也不写入;题库里已有的题跳过。\n"
	"退出状态: 0 导入了(可以有警告), 1 输入有错误或放不下(什么也没写), 2 用法错误或文件读写不了。\n";


// The categories of an input, by name, with the number of questions in each.
using Categories = std::map<std::string, long>;

// What the command line asks for.
struct ImportOptions {
	const ExchangeFormat *format = nullptr; // -f; nullptr: each input's name or content tells
	const char *bank = nullptr;             // -b or -o
	const char *category = nullptr;         // -c
	long limit = -1;                        // -n; -1 for no limit
	std::string sheet;                      // --sheet
	bool dryrun = false;                    // --dry-run
	bool listing = false;                   // --list-categories: the questions are only counted
	std::vector<std::string> inputs;        // "-" for standard input
};

// A question to be written, and where it was read.
struct Kept {
	Test record;
	std::string where; // FILE:LINE
};

// What an import holds while it reads: the bank as it is, the questions that will go into it,
// and the counts of the rest by why they were left out.
struct Import {
	explicit Import(const ImportOptions &options) : options(options) {}
	const ImportOptions &options;
	Test bank[BANKSIZE];
	int banked = 0;         // records in the bank now
	std::vector<Kept> kept; // at most the bank's room
	// The questionhash of each record in the bank and of each kept, apart from the records
	// so that a search through them reads little memory.
	size_t bankhashes[BANKSIZE];
	size_t kepthashes[BANKSIZE];
	long taken = 0;         // questions that would be imported, kept or not
	long inbank = 0;        // equal to one in the bank
	long repeated = 0;      // equal to one before it in the inputs
	long outside = 0;       // not in the categories of -c
	long beyond = 0;        // after the first -n
	long justadded = 0;     // kept, but another copy added them to the bank meanwhile
	std::vector<Test> written; // put after the bank
	int warned = 0;         // warnings of this command's own, not of the readers
	long read = 0;          // questions that the readers handed over, whatever became of them
	Categories categories;  // with -c or listing: the questions handed over, by category
};

// Category names counted at most: far more than a course has, so that memory stays bounded
// whatever the input holds; the questions of any more are counted under OTHERS.
enum { CATEGORIESMAX = 1000 };
const char OTHERS[] = "(其他分类)";


// Whether two records ask the same: the same question and options, whatever the answer.
bool samequestion(const Test &a, const Test &b)
{
	return strcmp(a.question, b.question) == 0 && strcmp(a.optiona, b.optiona) == 0 &&
	       strcmp(a.optionb, b.optionb) == 0 && strcmp(a.optionc, b.optionc) == 0 &&
	       strcmp(a.optiond, b.optiond) == 0;
}

// A hash of the question of a record. Every question read is looked for among the bank's and
// those kept, and most differ from each of them in their question.
size_t questionhash(const Test &t)
{
	return std::hash<std::string_view>()(t.question);
}

// What a warning about a question equal to another adds when their answers differ.
std::string otheranswer(const Test &earlier, const Test &record)
{
	if (earlier.answer == record.answer)
		return "";
	return std::string("(那道题的答案是") + earlier.answer + ",这道是" + record.answer + ")";
}

// Takes one question that a reader gives, or counts why it is left out. The questions past
// the bank's room are only counted, so two equal ones among them are both counted.
void take(Import &im, const Question &q, Diagnostics &d)
{
	im.read++;
	if (im.options.listing || im.options.category != nullptr) {
		auto known = im.categories.find(q.category);
		if (known != im.categories.end())
			known->second++;
		else
			im.categories[im.categories.size() < CATEGORIESMAX ? q.category : OTHERS]++;
	}
	if (im.options.listing)
		return;
	const char *category = im.options.category;
	if (category != nullptr && q.category.find(category) == std::string::npos) {
		im.outside++;
		return;
	}
	if (im.options.limit >= 0 && im.taken >= im.options.limit) {
		im.beyond++;
		return;
	}
	size_t hash = questionhash(q.record);
	for (int i = 0; i < im.banked; i++) {
		if (im.bankhashes[i] == hash && samequestion(im.bank[i], q.record)) {
			d.warning(q.line, "这道题与题库里的第" + std::to_string(i + 1) + "题相同" +
						  otheranswer(im.bank[i], q.record) + ",跳过");
			im.inbank++;
			im.warned++;
			return;
		}
	}
	for (size_t i = 0; i < im.kept.size(); i++) {
		const Kept &k = im.kept[i];
		if (im.kepthashes[i] == hash && samequestion(k.record, q.record)) {
			d.warning(q.line, "这道题与" + k.where + "的题相同" +
						  otheranswer(k.record, q.record) + ",跳过");
			im.repeated++;
			im.warned++;
			return;
		}
	}
	im.taken++;
	if ((int)im.kept.size() < BANKSIZE - im.banked) {
		im.kepthashes[im.kept.size()] = hash;
		im.kept.push_back({q.record, d.file() + ":" + std::to_string(q.line)});
	}
}

// Whether s is one letter alone, half or full width, in either case.
bool oneletter(std::string_view s)
{
	s = trimblanks(s);
	if (s.size() == 1)
		return isalpha((unsigned char)s[0]);
	unsigned char last = s.size() == 3 ? s[2] : 0;
	return (s.starts_with("\xEF\xBC") && last >= 0xA1 && last <= 0xBA) || // Ａ to Ｚ
	       (s.starts_with("\xEF\xBD") && last >= 0x81 && last <= 0x9A);   // ａ to ｚ
}

// Tells the text format from Aiken by the first answer line: Aiken's "ANSWER:" followed by a
// letter alone, against any answer line of the text format (答案：B, 标准答案：AB, 【答案】对),
// whose reader then says of each question it skips why. Returns nullptr when no line tells.
const ExchangeFormat *tell(Input &in)
{
	std::string line;
	while (in.getline(line)) {
		std::string_view l = trimblanks(line);
		if (l.starts_with("ANSWER:") && oneletter(l.substr(strlen("ANSWER:"))))
			return exchangeformat("aiken");
		if (textanswerline(l))
			return exchangeformat("text");
	}
	return nullptr;
}

// Whether a file's format is told by its content rather than its name.
bool toldbycontent(const std::string &path)
{
	return path == "-" ||
	       (path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".txt") == 0);
}

// Reads the bank as it is now, to leave out the questions it holds. A bank not made yet holds
// none.
bool loadbank(const char *name, Import &im, Diagnostics &d)
{
	FILE *file = openbank(name);
	if (file == nullptr) {
		if (errno == ENOENT)
			return true;
		struct stat st;
		if (errno == EINVAL && stat(name, &st) == 0) // what openbank says of a FIFO or device
			d.error(0, std::string(filekind(st.st_mode)) + ",不能作题库,什么也没有写入");
		else
			d.error(0, std::string("读取失败:") + errortext(errno));
		return false;
	}
	int whole;
	im.banked = readbank(file, im.bank, &whole);
	int error = ferror(file) ? errno : 0;
	closebank(file);
	if (error) {
		d.error(0, std::string("读取失败:") + errortext(error) + ",什么也没有写入");
		return false;
	}
	for (int i = 0; i < im.banked; i++)
		im.bankhashes[i] = questionhash(im.bank[i]);
	return true;
}

// Reads one input with its format, the one given or the one its name or content tells.
// Returns 0, or USAGE when it cannot be read or its format cannot be told.
int readinput(const std::string &path, const ExchangeFormat *format, Import &im,
	      long *errors, int *readerwarnings)
{
	Diagnostics d(path == "-" ? "标准输入" : path);
	if (format == nullptr)
		format = exchangeformatof(path);
	int warned = im.warned;
	long read = im.read;
	auto taken = [&](const Question &q) { take(im, q, d); };
	if (format != nullptr && format->readpackage != nullptr) {
		if (!format->readpackage(path, im.options.sheet, d, taken))
			return USAGE;
	} else {
		Input in;
		if (!in.open(path, d)) {
			*errors += d.errors();
			return in.badencoding() ? 0 : USAGE;
		}
		if (in.gb18030())
			d.note(0, "不是UTF-8编码,按GBK(GB18030)读");
		if (format == nullptr) {
			format = tell(in);
			if (in.readfailed())
				return USAGE;
			if (format == nullptr)
				return usageerror("看不出" + d.file() +
							  "是text还是aiken格式(没有答案行),请用-f指明",
						  "import");
			if (!in.restart())
				return USAGE;
		}
		format->read(in, d, taken);
		if (in.readfailed())
			return USAGE;
	}
	if (im.read == read && d.errors() == 0)
		d.note(0, d.warnings() > 0 ? "没有一道题可以导入:读到的题都跳过了,原因见上面的警告"
					   : "没有读到任何题");
	*errors += d.errors();
	*readerwarnings += d.warnings() - (im.warned - warned);
	return 0;
}

// Says how many questions went into the bank, and why the others that were read did not.
void summarize(const Import &im, const char *bank, int readerwarnings, bool dryrun)
{
	std::string why;
	auto reason = [&](long n, const std::string &what) {
		if (n > 0)
			why += (why.empty() ? "" : ",") + what + std::to_string(n) + "道";
	};
	reason(im.inbank, "题库里已有");
	reason(im.repeated, "输入里重复");
	if (im.options.category != nullptr)
		reason(im.outside, std::string("不在含“") + im.options.category + "”的分类里");
	reason(im.beyond, "在-n的数量之后");
	reason(im.justadded, "另一个程序刚加入题库的");
	long skipped = im.inbank + im.repeated + im.outside + im.beyond + im.justadded;
	printf("%s: %s%zu道题", bank, dryrun ? "会导入" : "导入了",
	       dryrun ? im.kept.size() : im.written.size());
	if (skipped > 0)
		printf(",跳过%ld道(%s)", skipped, why.c_str());
	if (readerwarnings > 0)
		printf(",读取时有%d个警告(跳过或改动的题)", readerwarnings);
	printf("\n");
}

// Under the bank lock: the questions kept go after the bank as it is now, which another copy
// may have changed since it was read. Those that it holds now are left out, and they and the
// room are checked against it.
int importwriter(FILE *bank, FILE *out, void *context, Change *change)
{
	Import &im = *(Import *)context;
	Test now[BANKSIZE];
	int count = 0, whole;
	if (bank && readnow(bank, now, &count, &whole, change) != CHANGED)
		return READFAILED;
	std::vector<Test> &records = im.written;
	records.clear();
	im.justadded = 0;
	for (const Kept &k : im.kept) {
		bool there = false;
		for (int i = 0; i < count && !there; i++)
			there = samequestion(now[i], k.record);
		if (there)
			im.justadded++;
		else
			records.push_back(k.record);
	}
	if (records.empty())
		return UNCHANGED;
	if (count + records.size() > BANKSIZE) {
		change->room = BANKSIZE - count;
		records.clear();
		return FULL;
	}
	return writeappended(bank, out, records.data(), (int)records.size(), change);
}

// Writes the questions kept at the end of the bank. Returns the exit status.
int writebank(const char *bank, Import &im, Diagnostics &d)
{
	Change change{};
	if (!changebank(bank, importwriter, &im, &change) && change.status != UNCHANGED) {
		char text[256];
		changemessage(&change, text, sizeof text);
		d.error(0, std::string(text) + ",什么也没有写入");
		return change.status == FULL ? 1 : USAGE;
	}
	if (change.converted)
		d.note(0, CONVERTED);
	if (!change.synced)
		d.warning(0, NOTSYNCED);
	if (int number = banknumber(bank); number && !im.written.empty()) {
		logrecords("insert", number, "exambank import", im.written.data(),
			   (int)im.written.size());
		warnunrecorded();
	}
	return 0;
}

// Shows the questions that an import would add, numbered as they would stand in the bank, as
// the exam shows them, each with its answer.
void preview(const Import &im)
{
	for (size_t i = 0; i < im.kept.size(); i++) {
		char text[SHOWNSIZE];
		showrecord(text, sizeof text, im.banked + (int)i + 1, &im.kept[i].record);
		printf("%s答案:%c    (%s)\n\n", text, im.kept[i].record.answer, im.kept[i].where.c_str());
	}
}

bool count(const char *arg, long *n)
{
	char *end;
	errno = 0;
	*n = strtol(arg, &end, 10);
	return *arg >= '0' && *arg <= '9' && *end == '\0' && errno == 0 && *n > 0;
}

// Prints each category and its questions, a line each, to out.
void listcategories(const Categories &categories, FILE *out)
{
	for (const auto &[name, count] : categories)
		fprintf(out, "  %s: %ld道题\n", name.empty() ? "(没有分类)" : name.c_str(), count);
}

// Reports that -c category matched no question of the input and lists the categories it has,
// so that the next try can name one. Returns 1, the exit status of input that gives nothing.
int nocategory(const char *category, const Categories &held)
{
	if (held.empty()) {
		fprintf(stderr, "exambank: 没有分类名含“%s”的题:输入里没有可导入的题\n", category);
		return 1;
	}
	fprintf(stderr, "exambank: 没有分类名含“%s”的题;输入里的分类有:\n", category);
	listcategories(held, stderr);
	return 1;
}

// Reads the inputs and lists their categories with the questions in each. Returns the exit
// status.
int listinputs(const std::vector<std::string> &inputs, const ExchangeFormat *format,
	       Import &im)
{
	long errors = 0;
	int readerwarnings = 0;
	for (const std::string &path : inputs)
		if (readinput(path, format, im, &errors, &readerwarnings) != 0)
			return USAGE;
	listcategories(im.categories, stdout);
	if (fflush(stdout) != 0)
		return USAGE;
	return errors > 0 ? 1 : 0;
}

// Reads the command line into o. Returns -1 to go on, or the status to end with: 0 after
// printing usage on --help, USAGE after a usage error.
int readoptions(int argc, char *argv[], ImportOptions &o)
{
	static const option longopts[] = {
		{"format", required_argument, nullptr, 'f'},
		{"bank", required_argument, nullptr, 'b'},
		{"output", required_argument, nullptr, 'o'},
		{"category", required_argument, nullptr, 'c'},
		{"count", required_argument, nullptr, 'n'},
		{"sheet", required_argument, nullptr, 's'},
		{"dry-run", no_argument, nullptr, 'D'},
		{"list-categories", no_argument, nullptr, 'L'},
		{"help", no_argument, nullptr, 'h'},
		{},
	};
	Options opts(argc, argv, "f:b:o:c:n:s:h", longopts);
	for (int c; (c = opts.next()) != -1;) {
		switch (c) {
		case 'f':
			o.format = formatoption(opts.arg(), "import");
			if (o.format == nullptr)
				return USAGE;
			break;
		case 'b':
		case 'o': {
			const char *named = c == 'o' ? opts.arg() : bankoption(opts.arg());
			if (named == nullptr)
				return usageerror("-b后应是题库号1或2", "import");
			if (!setonce(&o.bank, named, "题库(-b或-o)", "import"))
				return USAGE;
			break;
		}
		case 'c':
			o.category = opts.arg();
			break;
		case 'n':
			if (!count(opts.arg(), &o.limit))
				return usageerror("-n后应是一个正整数", "import");
			break;
		case 's':
			o.sheet = opts.arg();
			break;
		case 'D':
			o.dryrun = true;
			break;
		case 'L':
			o.listing = true;
			break;
		case 'h':
			fputs(USAGETEXT, stdout);
			return fflush(stdout) == 0 ? 0 : USAGE;
		default:
			return USAGE;
		}
	}
	if (o.bank == nullptr && !o.listing)
		return usageerror("要用-b N或-o BANKFILE指明写入哪个题库", "import");
	o.inputs.assign(argv + opts.index(), argv + argc);
	if (o.inputs.empty())
		o.inputs.push_back("-");
	return -1;
}

// Checks that each input can be read as the options ask before any is read: a file, of a
// format that is given or told, which has what -c, --list-categories and --sheet need. Returns
// 0, or USAGE after reporting why not.
int checkinputs(const ImportOptions &o)
{
	for (const std::string &path : o.inputs) {
		struct stat st;
		if (path != "-" && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
			Diagnostics(path).error(0, "是文件夹,不是文件:请给出其中要导入的文件");
			return USAGE;
		}
		const ExchangeFormat *f = o.format ? o.format : exchangeformatof(path);
		std::string advice = oldofficeadvice(path);
		if (f == nullptr && !advice.empty()) {
			fprintf(stderr, "%s: 错误: %s\n", path.c_str(), advice.c_str());
			return USAGE;
		}
		if (f == nullptr && !toldbycontent(path))
			return usageerror("看不出" + path + "的格式,请用-f指明", "import");
		if ((o.category != nullptr || o.listing) && (f == nullptr || !f->categories))
			return usageerror(std::string(o.listing ? "--list-categories" : "-c") +
						  "只能用于有分类的格式(gift、xml)",
					  "import");
		if (!o.sheet.empty() && f != exchangeformat("xlsx"))
			return usageerror("--sheet只能用于xlsx", "import");
	}
	return 0;
}

} // namespace

int importcommand(int argc, char *argv[])
{
	ImportOptions o;
	if (int status = readoptions(argc, argv, o); status >= 0)
		return status;
	if (int status = checkinputs(o))
		return status;
	Import im(o);
	if (o.listing)
		return listinputs(o.inputs, o.format, im);

	const char *bank = o.bank;
	Diagnostics bankd(bank);
	if (!loadbank(bank, im, bankd))
		return USAGE;
	int status = 0, readerwarnings = 0;
	long errors = 0;
	for (const std::string &path : o.inputs)
		status |= readinput(path, o.format, im, &errors, &readerwarnings);
	if (status != 0) {
		fprintf(stderr, "exambank: 什么也没有写入%s\n", bank);
		return USAGE;
	}
	if (errors > 0) {
		fprintf(stderr, "exambank: 输入有%ld个错误,什么也没有写入%s\n", errors, bank);
		return 1;
	}
	if (o.category != nullptr && im.read == im.outside)
		return nocategory(o.category, im.categories);
	int room = BANKSIZE - im.banked;
	if (im.taken > room) {
		bankd.error(0, "题库里已有" + std::to_string(im.banked) + "道题,还能放" +
				       std::to_string(room) + "道,要导入的有" +
				       std::to_string(im.taken) +
				       "道:放不下,什么也没有写入(-n可以只导入前几道)");
		return 1;
	}
	if (o.dryrun)
		preview(im);
	else if (!im.kept.empty())
		if (int failed = writebank(bank, im, bankd))
			return failed;
	summarize(im, bank, readerwarnings, o.dryrun);
	return flushstdout(!im.written.empty());
}

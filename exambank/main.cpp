// exambank: the teachers' tool for the exam's bank files. Runs one command on its arguments.
#include "commands.h"
#include "options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

const char usage[] =
	"用法: exambank COMMAND [OPTIONS] [FILE...]\n"
	"单项选择题考试系统的题库工具。\n"
	"\n"
	"命令:\n"
	"  check   按行检查题库文件,报告考试读入时与文件看上去不同的每一处\n"
	"  fix     按行改写题库文件,使考试读入的正是文件看上去的样子\n"
	"  init    把示例题库复制到当前文件夹里还没有题库文件的地方\n"
	"  import  把其他格式的试题导入题库\n"
	"  export  把题库导出为其他格式\n"
	"  record  在当前文件夹建立答题记录examresults.txt\n"
	"  report  按答题记录报告全班得分、每道题的难度与区分度和每个学生的答题\n"
	"\n"
	"  -h, --help     显示这段说明; exambank COMMAND --help 显示命令的说明\n"
	"  -V, --version  显示版本\n"
	"\n"
	"退出状态: 0 一切正常(可以有警告), 1 输入有错误(什么也没写), 2 用法错误或文件读写不了。\n";

struct Command {
	const char *name;
	int (*run)(int argc, char *argv[]);
};

// Names match whole and in case: "Check" or "imp" finds none.
const Command commands[] = {
	{"check", checkcommand},   {"fix", fixcommand},       {"init", initcommand},
	{"import", importcommand}, {"export", exportcommand}, {"record", recordcommand},
	{"report", reportcommand},
};

int run(int argc, char *argv[])
{
	// A missing command is an error, so the usage goes to stderr with status 2; --help prints it
	// to stdout with 0.
	if (argc < 2) {
		fputs(usage, stderr);
		return USAGE;
	}
	std::string_view first = argv[1];
	if (first == "-h" || first == "--help") {
		fputs(usage, stdout);
		return 0;
	}
	if (first == "-V" || first == "--version") {
		printf("exambank %s\n", EXAM_VERSION);
		return 0;
	}
	// The command's name becomes its argv[0]: for "exambank check a.txt", check gets argc 2 and
	// argv {"check", "a.txt"}.
	for (const Command &command : commands)
		if (first == command.name)
			return command.run(argc - 1, argv + 1);
	// A lone "-" has size 1, so it is reported as an unknown command, not an option.
	if (first.size() > 1 && first[0] == '-')
		return usageerror("不认识的选项" + std::string(first));
	return usageerror("没有" + std::string(first) + "这个命令");
}

} // namespace

int main(int argc, char *argv[])
{
	// A separate statement, as std::max's arguments have no fixed evaluation order; status 1 with
	// a failed flush ends as 2.
	int status = run(argc, argv);
	// What a command printed is only out once it is flushed; a full disk shows here.
	return std::max(status, flushstdout(false));
}

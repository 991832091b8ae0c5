#include "maintenance.h"

#include "../bank/bank.h"
#include "../log/banklog.h"
#include "../bank/change.h"
#include "../console/console.h"

namespace {

// Deletes one question, chosen by its number, by replacing the bank file; returns what to tell
// the user. A bank that was not loaded whole is never rewritten, as that would lose the rest.
const char *deletequestion(int bank, const Test records[], int count, int whole)
{
	if (count == 0)
		return "题库中没有可删除的试题\n\n按任意键返回主界面";
	if (!whole)
		return "题库文件未能全部读入,不能删除试题\n\n按任意键返回主界面";
	printline("输入需要删除的题号:");
	int number;
	if (!readnumber(&number) || number < 1 || number > count)
		return "没有这个题号的试题\n\n按任意键返回主界面";
	// Rewritten only if no other copy changed the bank since it was listed.
	Change change;
	if (!reportchange(replacebank(bankfile(bank), records, count, number - 1, &change), &change))
		return "删除失败,题库未改动\n\n按任意键返回主界面";
	logrecords("delete", bank, "exam", &records[number - 1], 1);
	tellunrecorded();
	return "删除成功\n\n按任意键返回主界面";
}

} // namespace

void showtest(int mode, int bank)
{
	Test records[BANKSIZE];
	int whole;
	int count = loadbank(records, &whole);
	for (int i = 0; i < count; i++)
		readfile(i, records[i]);
	if (!whole)
		printline("题库文件中还有未能显示的内容");
	if (mode == 1)
		printline("按任意键返回主界面");
	else
		printline(deletequestion(bank, records, count, whole));
	waitkey();
	clearscreen();
}

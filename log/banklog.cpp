/*
 * Writes bank changes to the attempt log: both writers open it, give up when it is not recording,
 * start lines with the same fields and sync only after the last append.
 */
#include "banklog.h"

#include "logline.h"
#include "resultlog.h"

#include <cstring>
#include <ctime>

int banknumber(const char *name)
{
	if (strncmp(name, "./", 2) == 0)
		name += 2;
	for (int bank = 1; bank <= 2; bank++)
		if (strcmp(name, bankfile(bank)) == 0)
			return bank;
	return 0;
}

namespace {

// Starts a line of a bank change with its time, user, host, bank and program.
void startchange(LogLine *line, const char *kind, int bank, const char *program)
{
	logstart(line, kind);
	logtime(line, time(nullptr));
	logtext(line, username());
	logtext(line, hostname());
	lognumber(line, bank);
	logtext(line, program);
}

} // namespace

void logrecords(const char *kind, int bank, const char *program, const Test records[], int count)
{
	openresultlog();
	if (!recording())
		return;
	for (int i = 0; i < count; i++) {
		const Test *t = &records[i];
		LogLine line;
		char id[9];
		questionid(t, id);
		startchange(&line, kind, bank, program);
		logtext(&line, id);
		logtext(&line, t->question);
		logtext(&line, t->optiona);
		logtext(&line, t->optionb);
		logtext(&line, t->optionc);
		logtext(&line, t->optiond);
		// The answer is one char with no terminator, so its length is passed instead of using
		// logtext.
		logbytes(&line, &t->answer, 1);
		// A failed append closes the log, so later records could not be written either.
		if (!appendresult(&line))
			return;
	}
	syncresults();
}

void logrewrite(int bank, const char *program, const Test before[], int beforecount,
		const Test after[], int aftercount)
{
	openresultlog();
	if (!recording())
		return;
	LogLine line;
	char id[9];
	startchange(&line, "rewrite", bank, program);
	bankid(before, beforecount, id);
	logtext(&line, id);
	// The first id is already copied into line, so the buffer can be reused.
	bankid(after, aftercount, id);
	logtext(&line, id);
	if (appendresult(&line))
		syncresults();
}

#include "console.h"

#include "../bank/errortext.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <poll.h>
#include <strings.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Input is buffered here rather than in stdio so that discarding knows exactly what was typed
// and not yet read, and a key can be read from the terminal beside the line buffer.
unsigned char inbuf[4096];
size_t inpos, inlen;
// No read has entered the current line yet, so no rest of it is pending: the last byte taken
// ended a line, and no number read has stopped in the line since.
bool atlinestart = true;

// The system works in UTF-8. On a terminal whose locale has another character set, text goes
// out converted to it and typed input comes in converted from it.
iconv_t toterminal = (iconv_t)-1;
iconv_t fromterminal = (iconv_t)-1;

// A key wait puts the terminal in rawterm and back in savedterm. keywait is set while a key
// wait needs the terminal raw; rawmode while this process has it raw. They differ while the
// process is stopped and after a continue in the background, where the terminal is the
// shell's. The handlers read them; the waiting code changes them with the handlers held off.
struct termios savedterm, rawterm;
volatile sig_atomic_t keywait, rawmode;
sigset_t handled; // the signals with a handler here
bool outputreported; // a failed write of standard output was reported

bool interminal(void)
{
	static int tty = -1;
	if (tty < 0)
		tty = isatty(STDIN_FILENO);
	return tty;
}

bool outterminal(void)
{
	static int tty = -1;
	if (tty < 0)
		tty = isatty(STDOUT_FILENO);
	return tty;
}

// Whether the name of the locale that sets the character set already says that it is UTF-8 or
// the C locale's ASCII. Loading a locale costs more than all the rest of start-up, so it is
// loaded only when its name leaves the character set open.
bool namedutf8orc(void)
{
	const char *name = getenv("LC_ALL");
	if (name == nullptr || *name == '\0')
		name = getenv("LC_CTYPE");
	if (name == nullptr || *name == '\0')
		name = getenv("LANG");
	if (name == nullptr || *name == '\0' || strcmp(name, "C") == 0 || strcmp(name, "POSIX") == 0)
		return true;
	const char *codeset = strchr(name, '.');
	return codeset && (strncasecmp(codeset, ".UTF-8", 6) == 0 || strncasecmp(codeset, ".utf8", 5) == 0);
}

// Sets the console up, once, before its first output or input. Standard output is fully
// buffered even on a terminal and flushed before every read, so a prompt shows only when its
// read is ready: a key typed at it never finds the terminal still echoing. Output that could
// not be written ends the program with status 1, at the next read or at the exit. The
// terminal's character set is looked up; parsing stays byte-wise in the C locale.
void checkoutputatexit(void);

void setupconsole(void)
{
	static bool done;
	if (done)
		return;
	done = true;
	setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
	atexit(checkoutputatexit);
	if (namedutf8orc() || setlocale(LC_CTYPE, "") == nullptr)
		return;
	const char *codeset = nl_langinfo(CODESET);
	if (strcmp(codeset, "UTF-8") != 0 && strcmp(codeset, "ANSI_X3.4-1968") != 0) {
		char to[64];
		snprintf(to, sizeof to, "%s//TRANSLIT", codeset);
		toterminal = iconv_open(to, "UTF-8");
		fromterminal = iconv_open("UTF-8", codeset);
	}
	setlocale(LC_CTYPE, "C");
}

bool converting(void)
{
	setupconsole();
	return toterminal != (iconv_t)-1 && fromterminal != (iconv_t)-1;
}

// Writes len bytes of text converted for the terminal; a byte that is no character shows as '?'.
void putconverted(const char *text, size_t len)
{
	char *in = (char *)text;
	while (len > 0) {
		char out[1024];
		char *o = out;
		size_t room = sizeof out;
		size_t done = iconv(toterminal, &in, &len, &o, &room);
		fwrite(out, 1, o - out, stdout);
		if (done == (size_t)-1 && errno != E2BIG) {
			putchar('?');
			in++;
			len--;
		}
	}
}

// In the handlers and with the handlers held off: the terminal as it was before the key wait.
void restoreterminal(void)
{
	if (rawmode) {
		tcsetattr(STDIN_FILENO, TCSANOW, &savedterm);
		rawmode = 0;
	}
}

// The terminal raw again for the key wait, if one is on and the process is in the foreground:
// from the background, a change of the terminal would stop the process and then take the
// terminal from the shell.
void resumerawmode(void)
{
	if (keywait && tcgetpgrp(STDIN_FILENO) == getpgrp()) {
		rawmode = 1;
		tcsetattr(STDIN_FILENO, TCSANOW, &rawterm);
	}
}

void unblock(int sig)
{
	sigset_t set;
	sigemptyset(&set);
	sigaddset(&set, sig);
	sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// A signal whose default ends the process: the terminal is restored, then the signal does
// what it would have done, so the parent sees the process ended by it.
void onending(int sig)
{
	restoreterminal();
	signal(sig, SIG_DFL);
	unblock(sig);
	raise(sig);
}

// Ctrl-Z: the terminal is restored, then the process stops. When it goes on, or at once when
// the kernel discards the stop (a process group without a shell to continue it), the key
// wait has the terminal raw again.
void onstop(int sig)
{
	int saved = errno;
	restoreterminal();
	struct sigaction handler, dfl = {};
	dfl.sa_handler = SIG_DFL;
	sigaction(sig, &dfl, &handler);
	unblock(sig);
	raise(sig);
	sigprocmask(SIG_BLOCK, &handled, nullptr); // undone as the handler returns
	sigaction(sig, &handler, nullptr);
	resumerawmode();
	errno = saved;
}

// Continued after any stop: the shell may have set the terminal its way meanwhile.
void oncontinue(int)
{
	int saved = errno;
	resumerawmode();
	errno = saved;
}

// The handler for sig, or nullptr for a signal that is left alone: it does nothing by default,
// or it cannot be caught. Every other signal's default ends the process, or stops it, or
// continues it.
void (*handlerfor(int sig))(int)
{
	switch (sig) {
	case SIGTSTP:
		return onstop;
	case SIGCONT:
		return oncontinue;
	case SIGKILL: case SIGSTOP: case SIGTTIN: case SIGTTOU: case SIGCHLD: case SIGURG:
	case SIGWINCH:
		return nullptr;
	default:
		return onending;
	}
}

// No signal may leave the terminal raw: one that ends the process restores it first, and
// Ctrl-Z restores it until the process goes on. A signal that was ignored at the start stays
// ignored, and one that already had a handler keeps it. The handlers hold each other off and
// restart the calls they interrupt, so that no write fails for them.
void catchsignals(void)
{
	static bool done;
	if (done)
		return;
	done = true;
	sigemptyset(&handled);
	for (int sig = 1; sig < NSIG; sig++) {
		struct sigaction old;
		if (handlerfor(sig) != nullptr && sigaction(sig, nullptr, &old) == 0 &&
		    !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL)
			sigaddset(&handled, sig);
	}
	for (int sig = 1; sig < NSIG; sig++) {
		if (sigismember(&handled, sig) != 1)
			continue;
		struct sigaction sa = {};
		sa.sa_handler = handlerfor(sig);
		sa.sa_mask = handled;
		sa.sa_flags = SA_RESTART;
		sigaction(sig, &sa, nullptr);
	}
}

// Starts the key wait's hold on the terminal, or ends it, with the handlers held off so that
// they never see it half changed. Ending it when no key wait is on does nothing.
void setkeywait(bool on)
{
	if (!on && !keywait && !rawmode)
		return;
	sigset_t old;
	sigprocmask(SIG_BLOCK, &handled, &old);
	if (on) {
		keywait = 1;
		rawmode = 1;
		tcsetattr(STDIN_FILENO, TCSANOW, &rawterm);
	} else {
		keywait = 0;
		restoreterminal();
	}
	sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Tells, once, that standard output could not be written; err is why, when known.
void reportoutput(int err)
{
	if (outputreported)
		return;
	outputreported = true;
	if (err)
		fprintf(stderr, "输出未能写入(%s),程序退出\n", errortext(err));
	else
		fputs("输出未能写入,程序退出\n", stderr);
}

// Standard output written out, or the program ended with status 1 when some of it could not
// be: nobody reads what it asks, and a script must not be run on blind.
void flushoutput(void)
{
	errno = 0;
	if (fflush(stdout) == 0 && !ferror(stdout))
		return;
	int err = errno;
	setkeywait(false);
	reportoutput(err);
	exit(1);
}

// At the exit, output still buffered is written; a write that failed, then or earlier, makes
// the status 1 whatever it was going to be. Registered at the first output, before the
// program's own exit handlers, this runs after them; _exit then skips what was registered
// before it, stdio's closing among it, which the flush of every stream here stands in for.
void checkoutputatexit(void)
{
	errno = 0;
	if (fflush(stdout) == 0 && !ferror(stdout))
		return;
	if (!outputreported) {
		reportoutput(errno);
		fflush(nullptr);
		_exit(1);
	}
}

} // namespace

[[noreturn]] static void endofinput(void)
{
	setkeywait(false);
	fflush(stdout);
	fputs("\n输入已结束,程序退出\n", stderr);
	exit(1);
}

namespace {

ssize_t readinput(void *buf, size_t size)
{
	ssize_t n;
	do
		n = read(STDIN_FILENO, buf, size);
	while (n < 0 && errno == EINTR);
	return n;
}

// Typed bytes not yet converted: the start of a character that the next read completes.
char raw[sizeof inbuf / 2]; // grows by half at most in UTF-8
size_t held;

// Reads typed input converted to UTF-8 into inbuf, carrying the start of a character that the
// next read completes; a byte that is no character comes in as '?'.
ssize_t readconverted(void)
{
	for (;;) {
		ssize_t n = readinput(raw + held, sizeof raw - held);
		if (n <= 0)
			return n;
		char *in = raw, *o = (char *)inbuf;
		size_t left = held + n, room = sizeof inbuf;
		while (iconv(fromterminal, &in, &left, &o, &room) == (size_t)-1 && errno == EILSEQ) {
			*o++ = '?';
			room--;
			in++;
			left--;
		}
		memmove(raw, in, left);
		held = left;
		if (o > (char *)inbuf)
			return o - (char *)inbuf;
	}
}

int peekbyte(void)
{
	if (inpos == inlen) {
		flushoutput();
		ssize_t n = converting() ? readconverted() : readinput(inbuf, sizeof inbuf);
		if (n <= 0)
			endofinput();
		inpos = 0;
		inlen = n;
	}
	return inbuf[inpos];
}

int takebyte(void)
{
	int c = peekbyte();
	inpos++;
	atlinestart = c == '\n';
	return c;
}

void skiprestofline(void)
{
	while (!atlinestart)
		takebyte();
}

} // namespace

void printline(const char *text)
{
	if (!converting()) {
		puts(text);
		return;
	}
	putconverted(text, strlen(text));
	putchar('\n');
}

void printprompt(const char *format, ...)
{
	va_list ap;
	va_start(ap, format);
	if (!converting()) {
		vprintf(format, ap);
	} else {
		char text[2048]; // longer than any screen line, a whole record included
		int len = vsnprintf(text, sizeof text, format, ap);
		if (len > 0)
			putconverted(text, len < (int)sizeof text ? len : sizeof text - 1);
	}
	va_end(ap);
}

void clearscreen(void)
{
	setupconsole();
	fputs(outterminal() ? "\033[H\033[2J" : "\f", stdout);
}

// On a terminal, all that was typed goes, the rest of the current line with it, and nothing
// is read: a line ended by Ctrl-D has no newline to wait for.
void discardinput(void)
{
	if (!interminal()) {
		skiprestofline();
		return;
	}
	inpos = inlen;
	held = 0;
	atlinestart = true;
	tcflush(STDIN_FILENO, TCIFLUSH);
}

namespace {

// Takes the bytes that follow the first byte of a key: the rest of a character, or an escape
// sequence, which arrive at once. Waits briefly for each, so a lone ESC returns soon. In
// UTF-8 the first byte tells how many follow; in another character set they are all taken.
void takerestofkey(int first)
{
	bool utf8 = !converting();
	int more = !utf8 ? 0 : first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : first >= 0xC0 ? 1 : 0;
	bool escape = first == 0x1b || (!utf8 && first >= 0x80);
	unsigned char c;
	struct pollfd p = {STDIN_FILENO, POLLIN, 0};
	int ready;
	while ((more > 0 || escape) &&
	       ((ready = poll(&p, 1, 50)) > 0 || (ready < 0 && errno == EINTR))) {
		if (ready > 0 && readinput(&c, 1) != 1)
			break;
		if (ready > 0)
			more--;
	}
}

int waitterminalkey(void)
{
	catchsignals();
	if (tcgetattr(STDIN_FILENO, &savedterm) != 0)
		endofinput();
	rawterm = savedterm;
	rawterm.c_lflag &= ~(ICANON | ECHO);
	rawterm.c_cc[VMIN] = 1;
	rawterm.c_cc[VTIME] = 0;
	setkeywait(true);
	// Only now is the prompt shown, so a key typed in answer to it finds the terminal raw.
	flushoutput();
	unsigned char c;
	if (readinput(&c, 1) != 1)
		endofinput();
	takerestofkey(c);
	setkeywait(false);
	return c;
}

} // namespace

int waitkey(void)
{
	if (interminal())
		return waitterminalkey();
	skiprestofline();
	int c = takebyte();
	skiprestofline();
	return c;
}

int readchar(void)
{
	return takebyte();
}

namespace {

// Skips whitespace, then takes an optionally signed decimal integer, as scanf("%d") does.
// A number that does not fit an int is no number at all, never a wrapped value, so a wrong
// entry cannot pass a range check by overflowing.
int readdigits(int *value)
{
	while (isspace(peekbyte()))
		takebyte();
	bool negative = false;
	if (peekbyte() == '+' || peekbyte() == '-')
		negative = takebyte() == '-';
	if (!isdigit(peekbyte()))
		return 0;
	long long n = 0;
	bool fits = true;
	while (isdigit(peekbyte())) {
		n = n * 10 + (takebyte() - '0');
		if (n > (long long)INT_MAX + 1) {
			fits = false;
			n = 0;
		}
	}
	if (negative)
		n = -n;
	if (!fits || n > INT_MAX)
		return 0;
	*value = (int)n;
	return 1;
}

} // namespace

// The read enters the line it stops in, even when it took none of it, so the discard that
// follows drops that line: a line that is no number is dropped once, on a terminal or from a
// script, and never read again.
int readnumber(int *value)
{
	int read = readdigits(value);
	atlinestart = false;
	return read;
}

// The number kept from an earlier try is what the exam has always done, as scanf("%d") keeps
// its target when no number comes: after 3 was refused, a line of letters is refused as 3
// again. It is kept on purpose; screens and scripts written for the exam rely on it.
int asknumber(const char *prompt, const char *wrong, int (*accept)(int number, int limit),
	      int limit)
{
	int number;
	bool read = false; // a number was read at this prompt
	for (;;) {
		if (prompt != nullptr)
			printline(prompt);
		read |= readnumber(&number) == 1;
		discardinput();
		if (!read)
			printline(wrong);
		else if (accept(number, limit))
			return number;
	}
}

int readline(char *line, int size)
{
	int len = 0;
	int c;
	while ((c = takebyte()) != '\n') {
		if (len < size - 1)
			line[len] = (char)c;
		if (len < size)
			len++;
	}
	line[len < size ? len : size - 1] = '\0';
	return len < size ? len : -1;
}

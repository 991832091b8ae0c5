#include "console.h"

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

// Input is buffered here rather than in stdio so that discarding knows exactly what was typed
// and not yet read, and a key can be read from the terminal beside the line buffer.
static unsigned char inbuf[4096];
static size_t inpos, inlen;
static bool atlinestart = true; // the last byte taken ended a line, so no rest is pending

// The system works in UTF-8. On a terminal whose locale has another character set, text goes
// out converted to it and typed input comes in converted from it.
static iconv_t toterminal = (iconv_t)-1;
static iconv_t fromterminal = (iconv_t)-1;

static struct termios savedterm;
static volatile sig_atomic_t rawmode;

static bool interminal(void)
{
	static int tty = -1;
	if (tty < 0)
		tty = isatty(STDIN_FILENO);
	return tty;
}

static bool outterminal(void)
{
	static int tty = -1;
	if (tty < 0)
		tty = isatty(STDOUT_FILENO);
	return tty;
}

// Whether the name of the locale that sets the character set already says that it is UTF-8 or
// the C locale's ASCII. Loading a locale costs more than all the rest of start-up, so it is
// loaded only when its name leaves the character set open.
static bool namedutf8orc(void)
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
// read is ready: a key typed at it never finds the terminal still echoing. The terminal's
// character set is looked up; parsing stays byte-wise in the C locale.
static void setupconsole(void)
{
	static bool done;
	if (done)
		return;
	done = true;
	setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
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

static bool converting(void)
{
	setupconsole();
	return toterminal != (iconv_t)-1 && fromterminal != (iconv_t)-1;
}

// Writes len bytes of text converted for the terminal; a byte that is no character shows as '?'.
static void putconverted(const char *text, size_t len)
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

static void restoreterminal(void)
{
	if (rawmode) {
		tcsetattr(STDIN_FILENO, TCSANOW, &savedterm);
		rawmode = 0;
	}
}

static void onsignal(int sig)
{
	restoreterminal();
	signal(sig, SIG_DFL);
	raise(sig);
}

// A signal that ends the process while a key is awaited must not leave the terminal raw.
static void catchsignals(void)
{
	static bool done;
	if (done)
		return;
	done = true;
	const int sigs[] = {SIGINT, SIGTERM, SIGHUP};
	for (int sig : sigs) {
		struct sigaction old, sa = {};
		sigaction(sig, nullptr, &old);
		if (old.sa_handler == SIG_IGN)
			continue;
		sa.sa_handler = onsignal;
		sigemptyset(&sa.sa_mask);
		sigaction(sig, &sa, nullptr);
	}
}

[[noreturn]] static void endofinput(void)
{
	restoreterminal();
	fflush(stdout);
	fputs("\n输入已结束,程序退出\n", stderr);
	exit(1);
}

static ssize_t readinput(void *buf, size_t size)
{
	ssize_t n;
	do
		n = read(STDIN_FILENO, buf, size);
	while (n < 0 && errno == EINTR);
	return n;
}

// Reads typed input converted to UTF-8 into inbuf, carrying the start of a character that the
// next read completes; a byte that is no character comes in as '?'.
static ssize_t readconverted(void)
{
	static char raw[sizeof inbuf / 2]; // grows by half at most in UTF-8
	static size_t held;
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

static int peekbyte(void)
{
	if (inpos == inlen) {
		fflush(stdout);
		ssize_t n = converting() ? readconverted() : readinput(inbuf, sizeof inbuf);
		if (n <= 0)
			endofinput();
		inpos = 0;
		inlen = n;
	}
	return inbuf[inpos];
}

static int takebyte(void)
{
	int c = peekbyte();
	inpos++;
	atlinestart = c == '\n';
	return c;
}

static void skiprestofline(void)
{
	while (!atlinestart)
		takebyte();
}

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

void discardinput(void)
{
	skiprestofline();
	if (interminal()) {
		inpos = inlen;
		tcflush(STDIN_FILENO, TCIFLUSH);
	}
}

// Takes the bytes that follow the first byte of a key: the rest of a character, or an escape
// sequence, which arrive at once. Waits briefly for each, so a lone ESC returns soon. In
// UTF-8 the first byte tells how many follow; in another character set they are all taken.
static void takerestofkey(int first)
{
	bool utf8 = !converting();
	int more = !utf8 ? 0 : first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : first >= 0xC0 ? 1 : 0;
	bool escape = first == 0x1b || (!utf8 && first >= 0x80);
	unsigned char c;
	struct pollfd p = {STDIN_FILENO, POLLIN, 0};
	while ((more > 0 || escape) && poll(&p, 1, 50) > 0 && readinput(&c, 1) == 1)
		more--;
}

static int waitterminalkey(void)
{
	catchsignals();
	struct termios raw;
	if (tcgetattr(STDIN_FILENO, &savedterm) != 0)
		endofinput();
	raw = savedterm;
	raw.c_lflag &= ~(ICANON | ECHO);
	raw.c_cc[VMIN] = 1;
	raw.c_cc[VTIME] = 0;
	rawmode = 1;
	tcsetattr(STDIN_FILENO, TCSANOW, &raw);
	// Only now is the prompt shown, so a key typed in answer to it finds the terminal raw.
	fflush(stdout);
	unsigned char c;
	if (readinput(&c, 1) != 1)
		endofinput();
	takerestofkey(c);
	restoreterminal();
	return c;
}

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

// A number that does not fit an int is no number at all, never a wrapped value, so a wrong
// entry cannot pass a range check by overflowing.
int readnumber(int *value)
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

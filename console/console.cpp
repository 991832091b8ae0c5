#include "console.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// Input is buffered here rather than in stdio so that discarding knows exactly what was typed
// and not yet read, and a key can be read from the terminal beside the line buffer.
static unsigned char inbuf[4096];
static size_t inpos, inlen;
static bool atlinestart = true; // the last byte taken ended a line, so no rest is pending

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

static int peekbyte(void)
{
	if (inpos == inlen) {
		fflush(stdout);
		ssize_t n = readinput(inbuf, sizeof inbuf);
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
	puts(text);
}

void printprompt(const char *format, ...)
{
	va_list ap;
	va_start(ap, format);
	vprintf(format, ap);
	va_end(ap);
}

void clearscreen(void)
{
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

// Takes the bytes that follow the first byte of a key: the rest of a UTF-8 character, or an
// escape sequence, which arrives at once. Waits briefly for each, so a lone ESC returns soon.
static void takerestofkey(int first)
{
	int more = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : first >= 0xC0 ? 1 : 0;
	bool escape = first == 0x1b;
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
